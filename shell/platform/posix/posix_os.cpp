/*
 * Implements the operating system services of the shell with POSIX and Linux calls: folders and
 * log files, threads with a chosen stack size, the child process, a port probe and the standard
 * paths. launch() ties most of the helper classes together: it joins a child to two pipes and a
 * PosixLogFile, then returns a PosixChild holding the stdin end and a PipeReader holding the
 * output end. Fd owns the descriptors, so early returns close them. Failures carry the system's
 * error text.
 */
#include "posix_os.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

// POSIX leaves this declaration to the program; launch() passes the variable on so that the child
// inherits the environment.
extern char** environ;

namespace velarin {

namespace {

// A file descriptor closed when destroyed.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        // release() empties the source before reset() looks at fd_, so moving an object onto
        // itself keeps its descriptor open.
        reset(other.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// Takes the code as an argument because the pthread and posix_spawn calls return theirs instead of
// setting errno.
Error system_failure(int code) { return fail(system_error_text(code)); }

class PosixLogFile final : public LogFile {
public:
    explicit PosixLogFile(Fd fd) : fd_(std::move(fd)) {}
    int fd() const { return fd_.get(); }

private:
    Fd fd_;
};

class PipeReader final : public OutputReader {
public:
    explicit PipeReader(Fd fd) : fd_(std::move(fd)) {}
    Result<std::size_t> read(char* buffer, std::size_t capacity) override {
        for (;;) {
            ssize_t count = ::read(fd_.get(), buffer, capacity);
            // A count of 0 is the end of the output, reached once no process holds the pipe's
            // write end any more.
            if (count >= 0) return static_cast<std::size_t>(count);
            if (errno != EINTR) return system_failure(errno);
        }
    }

private:
    Fd fd_;
};

// Once the child has been reaped, the kernel may give its process id to another process. reaped_
// therefore bars later signals and waits.
class PosixChild final : public ChildProcess {
public:
    PosixChild(pid_t pid, Fd stdin_write) : pid_(pid), stdin_(std::move(stdin_write)) {}
    ~PosixChild() override {
        // A child that is still running keeps running (the supervisor stops it first); reap it if it has ended.
        if (!reaped_) ::waitpid(pid_, nullptr, WNOHANG);
    }
    std::uint32_t id() const override { return static_cast<std::uint32_t>(pid_); }
    void close_stdin() override { stdin_.reset(); }
    WaitOutcome try_wait() override {
        if (reaped_) return WaitOutcome::ended;
        int status = 0;
        pid_t result;
        do {
            result = ::waitpid(pid_, &status, WNOHANG);
        } while (result < 0 && errno == EINTR);
        if (result < 0) return WaitOutcome::failed;
        if (result == 0) return WaitOutcome::running;
        reaped_ = true;
        return WaitOutcome::ended;
    }
    void terminate() override {
        // SIGKILL ends the child but does not reap it; wait() or try_wait() still has to collect
        // it.
        if (!reaped_) ::kill(pid_, SIGKILL);
    }
    void wait() override {
        if (reaped_) return;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        reaped_ = true;
    }

private:
    pid_t pid_;
    Fd stdin_;
    bool reaped_ = false;
};

struct ThreadWork {
    std::function<void()> work;
};

void* run_thread_work(void* argument) {
    static_cast<ThreadWork*>(argument)->work();
    return nullptr;
}

}  // namespace

std::string system_error_text(int code) {
    // In the C locale, code 2 gives "No such file or directory (os error 2)".
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

Result<void> PosixOs::run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return fail("pthread_attr_init");
    // The new thread uses this object on the caller's stack, which holds because pthread_join
    // below does not let the function return before the work ends.
    ThreadWork payload{std::move(work)};
    pthread_t thread;
    int failed = pthread_attr_setstacksize(&attributes, stack_bytes);
    if (failed == 0) failed = pthread_create(&thread, &attributes, run_thread_work, &payload);
    pthread_attr_destroy(&attributes);
    if (failed != 0) return system_failure(failed);
    pthread_join(thread, nullptr);
    return {};
}

Result<void> PosixOs::create_folders(const std::filesystem::path& folder) {
    std::error_code error;
    // A folder that already exists is not an error here.
    std::filesystem::create_directories(folder, error);
    if (error) return system_failure(error.value());
    return {};
}

Result<std::unique_ptr<LogFile>> PosixOs::create_log_file(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return system_failure(errno);
    return std::unique_ptr<LogFile>(std::make_unique<PosixLogFile>(Fd(fd)));
}

Result<LaunchedChild> PosixOs::launch(const std::filesystem::path& program, const std::filesystem::path& working_folder,
                                      LogFile& standard_error) {
    int input[2];
    int output[2];
    // Close-on-exec keeps these ends out of other children started meanwhile. A stray copy of the
    // write end would keep the child's stdin open after close_stdin().
    if (::pipe2(input, O_CLOEXEC) != 0) return system_failure(errno);
    Fd input_read(input[0]), input_write(input[1]);
    if (::pipe2(output, O_CLOEXEC) != 0) return system_failure(errno);
    Fd output_read(output[0]), output_write(output[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the targets; every other descriptor of ours stays closed in the child
    posix_spawn_file_actions_adddup2(&actions, input_read.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output_write.get(), STDOUT_FILENO);
    // The cast requires a log file that came from create_log_file().
    posix_spawn_file_actions_adddup2(&actions, static_cast<PosixLogFile&>(standard_error).fd(), STDERR_FILENO);
    // File actions run before the program is executed, so a relative program path would be looked
    // up from the working folder.
    posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str());

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGQUIT);
    // the shell's toolkit ignores SIGPIPE and SIGQUIT; the service starts with the default dispositions
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t unblocked;
    // A child inherits the signal mask of the calling thread; the empty set makes it start with
    // nothing blocked.
    sigemptyset(&unblocked);
    posix_spawnattr_setsigmask(&attributes, &unblocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string path = program.string();
    char* arguments[] = {path.data(), nullptr};
    pid_t pid = 0;
    int failed = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0) return system_failure(failed);

    // The child's ends, input_read and output_write, close here on return. If output_write stayed
    // open, the PipeReader would never see the end of the output.
    LaunchedChild child;
    child.process = std::make_unique<PosixChild>(pid, std::move(input_write));
    child.output = std::make_unique<PipeReader>(std::move(output_read));
    return child;
}

bool PosixOs::loopback_port_answers(std::uint16_t port, std::chrono::milliseconds limit) {
    // Non-blocking, so that connect returns at once and poll can apply the limit.
    Fd socket_fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket_fd.get() < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket_fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno != EINPROGRESS) return false;
    pollfd waiting{socket_fd.get(), POLLOUT, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, static_cast<int>(limit.count()));
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    // A refused connection also makes the socket writable, so poll alone proves nothing; SO_ERROR
    // tells whether the connection was made.
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    return error == 0;
}

std::optional<std::filesystem::path> PosixOs::local_data_folder() {
    // XDG: a relative XDG_DATA_HOME is invalid and ignored
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && data[0] == '/') {
        return std::filesystem::path(data);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        // HOME=/home/user gives /home/user/.local/share. Without a usable variable the caller gets
        // no folder.
        return std::filesystem::path(home) / ".local" / "share";
    }
    return std::nullopt;
}

Result<std::filesystem::path> PosixOs::resource_folder() {
    std::error_code error;
    // The kernel's link names the real file, whatever the working folder or the link used to start
    // it. For /opt/velarin-1.2.0/velarin the result is /opt/velarin-1.2.0.
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return system_failure(error.value());
    return executable.parent_path();
}

}  // namespace velarin
