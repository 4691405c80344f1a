/*
 * Launches a child process, follows its output from a detached thread and shuts it down again,
 * with the outcome published as one BackendStatus in the shared SupervisorState. launch_service
 * goes through its checks in order and returns at the first failure; on success it stores the
 * process record and then starts watch_output. stop_service takes that record out, which also
 * silences the watcher, because the watcher only reports while the stored id is its own. The
 * state's lock guards both the status and the record.
 */
#include "supervisor.hpp"

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace velarin {

namespace {

// Writes whatever process is stored, unlike the report in watch_output, which checks the id first.
void set_status(SupervisorState& state, BackendStatus status) {
    std::lock_guard guard(state.lock);
    state.status = std::move(status);
}

// Paths go into French texts as UTF-8 on every platform.
std::string utf8_text(const std::filesystem::path& path) {
    // u8string yields char8_t, which does not convert to std::string, so the bytes are copied one
    // by one without re-encoding.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

bool is_trailing_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Reports for its own process only: once stop took the record out, or a newer launch replaced it, it is silent.
void watch_output(const std::filesystem::path& log_file, std::shared_ptr<SupervisorState> state,
                  std::unique_ptr<OutputReader> output, std::uint32_t process_id) {
    // The id test and the write share one lock, so stop_service cannot take the record out between
    // them.
    auto report = [&](BackendStatus status) {
        std::lock_guard guard(state->lock);
        if (state->service && state->service->id == process_id) state->status = std::move(status);
    };
    std::vector<char> buffer(std::size_t{8} * 1024);
    // Carries an unfinished line from one read to the next; start and filled bound the part of the
    // buffer not yet looked at.
    std::string line;
    std::size_t start = 0;
    std::size_t filled = 0;
    for (;;) {
        if (start == filled) {
            auto read = output->read(buffer.data(), buffer.size());
            if (!read || read.value() == 0) {
                // the output ended: a last line without a newline still counts
                if (!line.empty() && is_ready_line(line)) report(BackendStatus::ready());
                break;
            }
            start = 0;
            filled = read.value();
        }
        const char* begin = buffer.data() + start;
        const char* end = buffer.data() + filled;
        const char* newline = std::find(begin, end, '\n');
        // No newline in the rest of the buffer: keep it and read on. Reads of "VELARIN_" and then
        // "READY\n" are joined and tested as one line.
        if (newline == end) {
            line.append(begin, end);
            start = filled;
            continue;
        }
        line.append(begin, newline + 1);
        start = static_cast<std::size_t>(newline + 1 - buffer.data());
        if (is_ready_line(line)) report(BackendStatus::ready());
        line.clear();
    }
    // Reached however the output ends, so a service that was ready becomes failed when it dies.
    report(BackendStatus::failed("Le service local s’est arrêté. Relancez l’application ou consultez le journal " +
                                 log_file.string() + "."));
}

}  // namespace

// Only the end is trimmed: "VELARIN_READY\r\n" matches, " VELARIN_READY" does not.
bool is_ready_line(std::string_view line) {
    while (!line.empty() && is_trailing_blank(line.back())) line.remove_suffix(1);
    return line == ready_marker;
}

Json BackendStatus::to_json() const {
    switch (state) {
        case State::starting:
            return {{"state", "starting"}};
        case State::ready:
            return {{"state", "ready"}};
        case State::failed:
            break;
    }
    return {{"state", "failed"}, {"message", message}};
}

void launch_service(Os& os, Runtime& runtime) {
    SupervisorState& state = *runtime.supervisor;
    set_status(state, BackendStatus::starting());

    // Probed first, so a busy port ends the launch before any folder or log file is created.
    if (os.loopback_port_answers(runtime.port, port_probe_limit)) {
        set_status(state, BackendStatus::failed("Le port local " + std::to_string(runtime.port) +
                                                " est déjà utilisé. Fermez l’autre instance ou le service de "
                                                "développement, puis relancez l’application."));
        return;
    }

    auto resources = os.resource_folder();
    if (!resources) return set_status(state, BackendStatus::failed(resources.error()));
    const auto service_folder = resources.value() / "desktop-service";
    const auto executable =
        service_folder / ("velarin-" + runtime.service_name + "-service" + std::string(os.executable_suffix()));

    auto data = os.local_data_folder();
    if (!data) return set_status(state, BackendStatus::failed("unknown path"));
    const auto log_folder = *data / "Velarin" / runtime.service_name;
    if (auto created = os.create_folders(log_folder); !created) {
        return set_status(state, BackendStatus::failed(created.error()));
    }
    const auto log_path = log_folder / "desktop-backend.log";
    auto log_file = os.create_log_file(log_path);
    if (!log_file) return set_status(state, BackendStatus::failed(log_file.error()));

    // The system's "not found" would not say which file was looked for, nor where.
    std::error_code status_error;
    // Only a definite "not found" stops here; other status errors go on to the launch, which
    // reports its own reason.
    if (std::filesystem::status(executable, status_error).type() == std::filesystem::file_type::not_found) {
        return set_status(state, BackendStatus::failed("Le service local est introuvable : aucun fichier « " +
                                                       utf8_text(executable.filename()) + " » dans le dossier « " +
                                                       utf8_text(service_folder) + " ». Réinstallez l’application."));
    }

    auto launched = os.launch(executable, service_folder, *log_file.value());
    if (!launched) {
        return set_status(state,
                          BackendStatus::failed("Impossible de lancer le service local (" + launched.error() + ")."));
    }
    auto output = std::move(launched.value().output);
    // Read before the process is moved into the record below.
    const std::uint32_t process_id = launched.value().process->id();
    {
        // The record must be stored before the watcher starts, or an early ready line would find
        // no matching id and be lost.
        std::lock_guard guard(state.lock);
        state.service = ServiceProcess{std::move(launched.value().process), process_id};
    }
    // The thread holds its own share of the state, which therefore outlives the Runtime if need
    // be.
    std::thread(watch_output, log_path, runtime.supervisor, std::move(output), process_id).detach();
}

void stop_service(Runtime* runtime, std::chrono::milliseconds grace) {
    if (runtime == nullptr) return;
    std::optional<ServiceProcess> service;
    {
        std::lock_guard guard(runtime->supervisor->lock);
        // Swapping with an empty optional makes a second stop find nothing, and lets the wait
        // below run without the lock.
        service.swap(runtime->supervisor->service);
    }
    if (!service) return;
    ChildProcess& process = *service->process;
    process.close_stdin();
    const auto deadline = std::chrono::steady_clock::now() + grace;
    for (;;) {
        WaitOutcome outcome = process.try_wait();
        if (outcome == WaitOutcome::ended) return;  // the record's destructor closes what is left
        // Tested after try_wait, so even a zero grace looks once; a failed wait goes straight to
        // termination.
        if (outcome == WaitOutcome::failed || std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(stop_poll_interval);
    }
    process.terminate();
    process.wait();
}

BackendStatus service_status(Runtime& runtime) {
    std::lock_guard guard(runtime.supervisor->lock);
    return runtime.supervisor->status;
}

}  // namespace velarin
