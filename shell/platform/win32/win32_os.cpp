/*
 * Provides the operating system services the program needs: child processes with piped streams,
 * folders and log files, a thread with a chosen stack, a loopback port probe and well-known paths.
 * launch ties most of the helper types together: make_pipe builds the pipes for stdin and stdout,
 * the child inherits one end of each plus a copy of the log handle, and the parent's ends move
 * into Win32Child and PipeReader. Calls that return a Result turn the thread's last error into
 * text as soon as a system call fails.
 */
#include "win32_os.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win32_handles.hpp"
#include "win32_text.hpp"

namespace velarin {

namespace {

// Has to run straight after the failing call, before another call replaces the thread's error
// code. In a return statement it is evaluated before the local handles are destroyed.
Error last_os_failure() { return fail(windows_os_error_text(GetLastError())); }

class Win32LogFile final : public LogFile {
public:
    explicit Win32LogFile(KernelHandle file) : file_(std::move(file)) {}
    HANDLE handle() const { return file_.get(); }

private:
    KernelHandle file_;
};

class PipeReader final : public OutputReader {
public:
    explicit PipeReader(KernelHandle pipe) : pipe_(std::move(pipe)) {}
    Result<std::size_t> read(char* buffer, std::size_t capacity) override {
        DWORD count = 0;
        // ReadFile counts in a DWORD, so the request is capped at 1 GiB. Without the cap a
        // capacity of exactly 4 GiB would convert to 0. Callers must accept a short count in any
        // case.
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
        if (ReadFile(pipe_.get(), buffer, wanted, &count, nullptr)) return static_cast<std::size_t>(count);
        const DWORD error = GetLastError();
        if (error == ERROR_BROKEN_PIPE) return std::size_t{0};  // the child closed its end
        return fail(windows_os_error_text(error));
    }

private:
    KernelHandle pipe_;
};

// Holds the process handle and the parent's end of the child's stdin. Destroying the object does
// not end the process; terminate has to be called for that.
class Win32Child final : public ChildProcess {
public:
    Win32Child(KernelHandle process, DWORD id, KernelHandle stdin_write)
        : process_(std::move(process)), id_(id), stdin_(std::move(stdin_write)) {}
    std::uint32_t id() const override { return id_; }
    // launch keeps no second copy of this write end, so dropping it lets the child read the end of
    // its input.
    void close_stdin() override { stdin_.reset(); }
    WaitOutcome try_wait() override {
        // A timeout of zero only polls: the process handle is signalled once the process has
        // ended.
        switch (WaitForSingleObject(process_.get(), 0)) {
            case WAIT_OBJECT_0:
                return WaitOutcome::ended;
            case WAIT_TIMEOUT:
                return WaitOutcome::running;
            default:
                return WaitOutcome::failed;
        }
    }
    // The call only starts the termination and may return while the process still exists, so
    // follow it with wait when the end must be certain. The exit code becomes 1.
    void terminate() override { TerminateProcess(process_.get(), 1); }
    void wait() override { WaitForSingleObject(process_.get(), INFINITE); }

private:
    KernelHandle process_;
    DWORD id_;
    KernelHandle stdin_;
};

// A pipe whose child end alone can be inherited.
struct Pipe {
    KernelHandle read;
    KernelHandle write;
};

// child_reads says which end the child gets: true for its stdin, false for its stdout. Both ends
// are created inheritable and the parent's end then loses the flag. A child that inherited the
// write end of its own stdin would not see that input end.
Result<Pipe> make_pipe(bool child_reads) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 0)) return last_os_failure();
    Pipe pipe{KernelHandle(read), KernelHandle(write)};
    if (!SetHandleInformation(child_reads ? pipe.write.get() : pipe.read.get(), HANDLE_FLAG_INHERIT, 0))
        return last_os_failure();
    return pipe;
}

// Keeps a program path with spaces as one argument. Quotes inside the text are not escaped, which
// suffices for paths because Windows file names cannot contain them.
std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

// WSACleanup must balance a successful WSAStartup only, so ready_ decides whether the destructor
// calls it.
class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        ready_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        if (ready_) WSACleanup();
    }
    bool ready() const { return ready_; }

private:
    bool ready_ = false;
};

}  // namespace

Result<void> Win32Os::run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
    auto thread_main = [](void* argument) -> DWORD {
        (*static_cast<std::function<void()>*>(argument))();
        return 0;
    };
    // The thread gets the address of the parameter work, which stays valid because this function
    // waits for the thread to finish. The reservation flag makes stack_bytes the reserved size;
    // without it the number would set the initially committed size.
    KernelHandle thread(
        CreateThread(nullptr, stack_bytes, thread_main, &work, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread) return last_os_failure();
    WaitForSingleObject(thread.get(), INFINITE);
    return {};
}

Result<void> Win32Os::create_folders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    // For C:\a\b the parts build up C:, C:\, C:\a and C:\a\b. The first two have no file name and
    // are skipped, so folders are created from the outermost inwards.
    for (const auto& part : folder) {
        partial /= part;
        if (!partial.has_filename()) continue;  // a root such as "C:\"
        if (CreateDirectoryW(partial.c_str(), nullptr)) continue;
        const DWORD error = GetLastError();
        // The error was saved first because this call can overwrite it. The attributes are needed
        // because a plain file of the same name also yields ERROR_ALREADY_EXISTS.
        const DWORD attributes = GetFileAttributesW(partial.c_str());
        const bool is_folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        if (error != ERROR_ALREADY_EXISTS || !is_folder) return fail(windows_os_error_text(error));
    }
    return {};
}

Result<std::unique_ptr<LogFile>> Win32Os::create_log_file(const std::filesystem::path& file) {
    // An existing file is emptied. The share flags let other handles read, write, rename or delete
    // the file while it is open.
    KernelHandle handle(CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) return last_os_failure();
    return std::unique_ptr<LogFile>(std::make_unique<Win32LogFile>(std::move(handle)));
}

Result<LaunchedChild> Win32Os::launch(const std::filesystem::path& program, const std::filesystem::path& working_folder,
                                      LogFile& standard_error) {
    auto input = make_pipe(true);
    if (!input) return fail(input.error());
    auto output = make_pipe(false);
    if (!output) return fail(output.error());
    // The log handle is inherited through a duplicate, so concurrent launches never share an inheritable original.
    HANDLE log_copy = nullptr;
    // The cast is unchecked, so standard_error has to be an object made by create_log_file.
    if (!DuplicateHandle(GetCurrentProcess(), static_cast<Win32LogFile&>(standard_error).handle(), GetCurrentProcess(),
                         &log_copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
        return last_os_failure();
    KernelHandle log(log_copy);

    // Only these three handles reach the child.
    InheritedHandles inherited({input.value().read.get(), output.value().write.get(), log.get()});
    if (inherited.error()) return fail(windows_os_error_text(inherited.error()));

    STARTUPINFOEXW startup{};
    // The size must be that of the extended structure, matching EXTENDED_STARTUPINFO_PRESENT
    // below, or the attribute list with the inherited handles would not be taken up.
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.value().read.get();
    startup.StartupInfo.hStdOutput = output.value().write.get();
    startup.StartupInfo.hStdError = log.get();
    startup.lpAttributeList = inherited.attributes();
    // CreateProcessW may write into the command line, so it needs a mutable buffer of its own.
    std::wstring command_line = quoted(program.wstring());
    PROCESS_INFORMATION created{};
    const BOOL started = CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT | CREATE_UNICODE_ENVIRONMENT,
                                        nullptr, working_folder.c_str(), &startup.StartupInfo, &created);
    if (!started) return last_os_failure();
    CloseHandle(created.hThread);
    // The child holds its own ends now; ours would keep its input open and hide the end of its output.
    return LaunchedChild{std::make_unique<Win32Child>(KernelHandle(created.hProcess), created.dwProcessId,
                                                      std::move(input.value().write)),
                         std::make_unique<PipeReader>(std::move(output.value().read))};
}

bool Win32Os::loopback_port_answers(std::uint16_t port, std::chrono::milliseconds limit) {
    // Initialised once, on the first probe, and kept until the process exits.
    static WinsockSession winsock;
    if (!winsock.ready()) return false;
    SOCKET socket_handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_handle == INVALID_SOCKET) return false;
    u_long non_blocking = 1;
    // A blocking connect would ignore the limit. In this mode it returns WSAEWOULDBLOCK at once
    // and select does the timed waiting.
    ioctlsocket(socket_handle, FIONBIO, &non_blocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = connect(socket_handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (!answered && WSAGetLastError() == WSAEWOULDBLOCK) {
        fd_set writable, failed;
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        FD_SET(socket_handle, &writable);
        // Winsock reports a refused connection through this third set. Without it select would sit
        // out the whole limit for a closed port.
        FD_SET(socket_handle, &failed);
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
        // A limit of 1500 ms is 1,500,000 microseconds and splits into 1 second and 500,000
        // microseconds.
        timeval timeout{static_cast<long>(micros / 1'000'000), static_cast<long>(micros % 1'000'000)};
        if (select(0, nullptr, &writable, &failed, &timeout) > 0 && FD_ISSET(socket_handle, &writable)) {
            int error = 0;
            int length = sizeof error;
            answered = getsockopt(socket_handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) == 0 &&
                       error == 0;
        }
    }
    closesocket(socket_handle);
    return answered;
}

std::optional<std::filesystem::path> Win32Os::local_data_folder() {
    PWSTR folder = nullptr;
    std::optional<std::filesystem::path> found;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) && folder)
        found = std::filesystem::path(folder);
    // The buffer has to be freed whether or not the lookup succeeded, and CoTaskMemFree accepts
    // null.
    CoTaskMemFree(folder);
    return found;
}

Result<std::filesystem::path> Win32Os::resource_folder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) return last_os_failure();
        // A length equal to the buffer size means the path was cut, so only a smaller one is
        // complete. The buffer grows from 260 to 520 to 1040 units and so on until the path fits.
        // The result is the folder that holds the executable.
        if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length)).parent_path();
        buffer.resize(buffer.size() * 2);  // the path was cut
    }
}

}  // namespace velarin
