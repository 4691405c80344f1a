#include "service_runner.hpp"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <thread>

#include "history_import.hpp"
#include "history_store.hpp"
#include "http_server.hpp"
#include "log.hpp"
#include "paths.hpp"
#include "service_state.hpp"
#include "settings.hpp"
#include "store.hpp"

namespace velarin {

namespace {

void play_hands(const std::stop_token& stop, ServiceState& state, StopSignal& signal) {
    while (!stop.stop_requested()) {
        const std::int64_t interval = state.hand_interval_ms();
        if (!signal.sleep_for(std::chrono::milliseconds(interval > 0 ? interval : 500))) return;
        if (interval > 0) state.end_next_hand();
    }
}

}  // namespace

int run_service(const std::vector<std::string>& arguments, const ServicePlatform& platform) {
    auto settings = read_settings(arguments, platform.program_folder, platform.data_folder);
    if (!settings) {
        log_line("velarin-hud-service: " + settings.error());
        return 2;
    }
    const Settings& config = settings.value();

    std::error_code error;
    std::filesystem::create_directories(path_from_utf8(config.data_folder), error);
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
    auto owned_import = std::make_unique<HistoryImport>(std::move(import_store.value()), platform.watch_folder);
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

    std::mutex stopping;
    const auto shut_down = [&](const std::string& why) {
        std::lock_guard lock(stopping);
        if (stop.stopped()) return;
        log_line("stopping: " + why);
        server.stop();
        import.stop();
        stop.stop();
    };
    // Stays blocked in its read; the process leaves without joining it.
    std::thread input_watcher([&] {
        char buffer[256];
        while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {}
        shut_down("standard input closed");
    });
    platform.watch_stop_requests(shut_down);
    std::jthread windows([&] {
        platform.follow_windows(
            config.display, [&](std::vector<FoundWindow> found) { state.set_windows(std::move(found)); }, stop);
    });
    std::jthread hands([&](const std::stop_token& token) { play_hands(token, state, stop); });
    std::jthread histories([&] { import.run(); });

    std::cout << "VELARIN_READY" << std::endl;
    server.serve();
    shut_down("server ended");
    // The routes that were running have finished (their writes included); close the database, then leave
    // without waiting for the watcher still blocked on its input.
    hands.request_stop();
    windows.join();
    hands.join();
    histories.join();
    // Every connection closed: the last one folds the write-ahead log back into the database.
    owned_import.reset();
    owned_state.reset();
    log_line("stopped");
    // Not stdin: its reader holds the stream while it waits.
    std::fflush(stdout);
    std::fflush(stderr);
    input_watcher.detach();
    return 0;
}

}  // namespace velarin
