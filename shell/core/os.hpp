#pragma once
// Operating-system services the start-up and the service supervisor need. Adapters: POSIX, Win32.
// Error texts of system calls read "{system message} (os error {code})".
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "result.hpp"

namespace velarin {

// Read end of the child's standard output; closed when destroyed.
class OutputReader {
public:
    virtual ~OutputReader() = default;
    // Bytes read (0 at end of output), or an error; interrupted reads are retried inside.
    virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
};

// A file opened for writing, handed to a child as its standard error; closed when destroyed.
class LogFile {
public:
    virtual ~LogFile() = default;
};

enum class WaitOutcome { running, ended, failed };

// A launched child process; every handle and pipe end it holds is closed when destroyed.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;
    virtual std::uint32_t id() const = 0;
    virtual void close_stdin() = 0;
    virtual WaitOutcome try_wait() = 0;
    virtual void terminate() = 0;
    virtual void wait() = 0;
};

struct LaunchedChild {
    std::unique_ptr<ChildProcess> process;
    std::unique_ptr<OutputReader> output;
};

class Os {
public:
    virtual ~Os() = default;
    // Runs work on a new thread with the given stack size and waits for it; fails when the thread cannot start.
    virtual Result<void> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) = 0;

    // Creates the folder and any missing parents; an existing folder is fine.
    virtual Result<void> create_folders(const std::filesystem::path& folder) = 0;
    // Creates the file for writing, truncating an existing one.
    virtual Result<std::unique_ptr<LogFile>> create_log_file(const std::filesystem::path& file) = 0;
    // Starts the program with no arguments in working_folder, without a console, stdin and stdout piped, stderr
    // to the log file, environment unchanged. The error is the system's text alone.
    virtual Result<LaunchedChild> launch(const std::filesystem::path& program,
                                         const std::filesystem::path& working_folder, LogFile& standard_error) = 0;
    // True when a TCP connection to 127.0.0.1:port succeeds within the limit (the connection is closed at once).
    virtual bool loopback_port_answers(std::uint16_t port, std::chrono::milliseconds limit) = 0;
    // The per-user local application-data folder; nullopt when the system has none.
    virtual std::optional<std::filesystem::path> local_data_folder() = 0;
    // The folder that holds the running executable.
    virtual Result<std::filesystem::path> resource_folder() = 0;
    // Appended to program names: ".exe" on Windows, nothing elsewhere.
    virtual std::string_view executable_suffix() const = 0;
};

}  // namespace velarin
