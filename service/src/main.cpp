// velarin-hud-service: the tracking service. Prints VELARIN_READY once it serves HTTP on
// 127.0.0.1, logs to standard error, and ends when its standard input closes.
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "history_import.hpp"
#include "history_store.hpp"
#include "http_server.hpp"
#include "log.hpp"
#include "service_state.hpp"
#include "settings.hpp"
#include "stop_signal.hpp"
#include "store.hpp"
#include "window_finder.hpp"

using namespace velarin;

namespace {

std::string program_folder(const char* argv0) {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) path = std::filesystem::absolute(argv0, error);
    return path.parent_path().string();
}

// Follows the windows of the display; without a display there are simply no windows to find. `wake` becomes
// readable when the service stops.
void watch_windows(const std::string& display, ServiceState& state, StopSignal& signal, int wake) {
    while (!signal.stopped()) {
        auto finder = WindowFinder::connect(display);
        auto windows = finder ? finder->list() : std::nullopt;
        while (windows && !signal.stopped()) {
            state.set_windows(*windows);
            windows = finder->next(wake);
        }
        state.set_windows({});
        if (!signal.sleep_for(std::chrono::seconds(1))) return;
    }
}

void play_hands(const std::stop_token& stop, ServiceState& state, StopSignal& signal) {
    while (!stop.stop_requested()) {
        const std::int64_t interval = state.hand_interval_ms();
        if (!signal.sleep_for(std::chrono::milliseconds(interval > 0 ? interval : 500))) return;
        if (interval > 0) state.end_next_hand();
    }
}

}  // namespace

// An exception that reaches main ends the process through std::terminate, which reports it.
// NOLINTNEXTLINE(bugprone-exception-escape)
int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto settings = read_settings(argc, argv, program_folder(argv[0]));
    if (!settings) {
        log_line("velarin-hud-service: " + settings.error());
        return 2;
    }
    const Settings& config = settings.value();

    std::error_code error;
    std::filesystem::create_directories(config.data_folder, error);
    if (error) {
        log_line("cannot create data folder " + config.data_folder + ": " + error.message());
        return 1;
    }
    auto scenario = load_scenario_file(config.scenario_path);
    if (!scenario) {
        log_line(scenario.error());
        return 1;
    }
    const std::string database = config.data_folder + "/hud-service.sqlite3";
    auto store = Store::open(database);
    if (!store) {
        log_line(store.error());
        return 1;
    }
    // Two connections: the import writes on its own thread while the routes read. The import's commits do not wait
    // for the disk: a file's progress is stored with its hands, so a commit undone by a power cut is only read again.
    auto import_store = HistoryStore::open(database, Durability::deferred);
    if (!import_store) {
        log_line(import_store.error());
        return 1;
    }
    auto read_store = HistoryStore::open(database);
    if (!read_store) {
        log_line(read_store.error());
        return 1;
    }
    auto owned_import = std::make_unique<HistoryImport>(std::move(import_store.value()));
    HistoryImport& import = *owned_import;
    auto owned_state = std::make_unique<ServiceState>(std::move(store.value()), scenario.value(),
                                                      std::move(read_store.value()), import);
    ServiceState& state = *owned_state;
    FaultTable faults;
    StopSignal stop;

    Router router(state, faults, HttpOptions{config.origins, config.control});
    HttpServer server(router);
    auto port = server.listen(config.port);
    if (!port) {
        log_line("cannot listen on 127.0.0.1:" + std::to_string(config.port) + ": " + port.error());
        return 1;
    }
    log_line("listening on 127.0.0.1:" + std::to_string(port.value()) + (config.control ? " with control routes" : "") +
             ", scenario " + config.scenario_path + ", data " + config.data_folder);

    const int wake_windows = ::eventfd(0, EFD_CLOEXEC);
    const auto shut_down = [&](const std::string& why) {
        if (stop.stopped()) return;
        log_line("stopping: " + why);
        stop.stop();
        server.stop();
        import.stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_windows, &one, sizeof one);
    };
    // These two stay blocked in read/sigwait; the process leaves without joining them.
    std::thread stdin_watcher([&] {
        char buffer[256];
        while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {}
        shut_down("standard input closed");
    });
    std::thread signal_watcher([&] {
        int received = 0;
        sigwait(&stop_signals, &received);
        shut_down(received == SIGTERM ? "SIGTERM" : "SIGINT");
    });
    std::jthread windows([&] { watch_windows(config.display, state, stop, wake_windows); });
    std::jthread hands([&](const std::stop_token& token) { play_hands(token, state, stop); });
    std::jthread histories([&] { import.run(); });

    std::cout << "VELARIN_READY" << std::endl;
    server.serve();
    shut_down("server ended");
    // The routes that were running have finished (their writes included); close the database, then leave
    // without waiting for the watcher still blocked on stdin or signals.
    hands.request_stop();
    windows.join();
    hands.join();
    histories.join();
    // Every connection closed: the last one folds the write-ahead log back into the database.
    owned_import.reset();
    owned_state.reset();
    log_line("stopped");
    std::fflush(nullptr);
    stdin_watcher.detach();
    signal_watcher.detach();
    _exit(0);
}
