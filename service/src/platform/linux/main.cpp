// velarin-hud-service on Linux: the tracking service with inotify and the X11 window finder.
#include <malloc.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "inotify_folder_watcher.hpp"
#include "service_runner.hpp"
#include "x11_window_finder.hpp"

using namespace velarin;

namespace {

std::string program_folder(const char* argv0) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) path = std::filesystem::absolute(argv0, error);
    return path.parent_path().string();
}

std::string data_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return std::string(xdg) + "/velarin/hud-service";
    const char* home = std::getenv("HOME");
    return (home && *home ? std::string(home) + "/.local/share" : std::string(".")) + "/velarin/hud-service";
}

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    // Each GET /window-matches copies its answer (about 350 KB) a few times. Above glibc's first threshold (128 KB)
    // every copy is a fresh mapping whose pages all fault in, then unmapped; from the heap, kept below 16 MB, the
    // same pages serve again. Measured: a rebuilt answer's p50 from 11.5 ms to 5.3 ms.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 16 * 1024 * 1024);
    // Blocked before any thread starts, so that only the watcher below takes them.
    static sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    ServicePlatform platform;
    platform.program_folder = program_folder(argv[0]);
    platform.data_folder = data_folder();
    platform.watch_folder = watch_folder_with_inotify;
    platform.follow_windows = follow_x11_windows;
    platform.watch_stop_requests = [](const std::function<void(const std::string&)>& stop) {
        // Stays blocked in sigwait; the process leaves without joining it.
        std::thread([stop] {
            int received = 0;
            sigwait(&stop_signals, &received);
            stop(received == SIGTERM ? "SIGTERM" : "SIGINT");
        }).detach();
    };
    const int code = run_service(std::vector<std::string>(argv + 1, argv + argc), platform);
    // Not stdin: its reader holds the stream while it waits.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}
