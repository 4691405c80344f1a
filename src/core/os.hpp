#pragma once
// Operating-system services the service supervisor needs. Adapters: POSIX, Win32.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/result.hpp"

namespace velarin {

// Read end of the child's standard output; closed when destroyed.
class OutputReader {
public:
    virtual ~OutputReader() = default;
    // Bytes read (0 at end of output), or an error; interrupted reads are retried inside.
    virtual Result<std::size_t> read(char* buffer, std::size_t capacity) = 0;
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
    // Starts the program with no arguments in working_folder, hidden, stdin and stdout piped, stderr to the
    // log file (opened by the caller), environment unchanged.
    virtual Result<LaunchedChild> launch(const std::filesystem::path& program,
                                         const std::filesystem::path& working_folder,
                                         const std::filesystem::path& log_file) = 0;
    virtual bool loopback_port_answers(std::uint16_t port, std::chrono::milliseconds limit) = 0;
    // The per-user local application-data folder; nullopt when the system has none.
    virtual std::optional<std::filesystem::path> local_data_folder() = 0;
    // The folder that holds the running executable.
    virtual Result<std::filesystem::path> resource_folder() = 0;
};

}  // namespace velarin
