/*
 * Prepares the demo's folder, points the environment at it, starts the tables program in a job and
 * leaves a thread that tells the service where each room's hands are. A child process takes its
 * environment when it is created, so Win32Demo::start must run before the service is launched.
 * State owns the job, process, log and thread, and the thread writes to the log through a
 * reference to State. The destructor therefore stops the thread before it ends the job.
 */
#include "win32_demo.hpp"

#include <windows.h>
#include <winhttp.h>

#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "json.hpp"
#include "win32_handles.hpp"
#include "win32_text.hpp"
#include "winhttp_handle.hpp"

namespace velarin {

namespace {

namespace fs = std::filesystem;

constexpr wchar_t kTablesProgram[] = L"velarin-demo-tables.exe";
constexpr const char* kRooms[] = {"winamax", "pokerstars"};
constexpr auto kRetryEvery = std::chrono::milliseconds(100);

// Call it straight after the failing call, before another one replaces the thread's last error.
Error last_failure() { return fail(windows_os_error_text(GetLastError())); }

std::string utf8_of(const fs::path& path) { return to_utf8(path.wstring()); }

// PUT /sources/{room} on the loopback port: the answer's status, 0 when nothing answered.
DWORD put_source(std::uint16_t port, const std::string& room, const fs::path& folder) {
    const InternetHandle session(
        WinHttpOpen(L"Velarin", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return 0;
    // Resolve, connect, send and receive limits in milliseconds. A stop request is noticed between
    // attempts, so they also limit how long the destructor waits to join.
    WinHttpSetTimeouts(session.get(), 1000, 1000, 5000, 5000);
    const InternetHandle connection(WinHttpConnect(session.get(), L"127.0.0.1", port, 0));
    if (!connection) return 0;
    const std::wstring path = to_wide("/sources/" + room);
    const InternetHandle request(WinHttpOpenRequest(connection.get(), L"PUT", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                    WINHTTP_DEFAULT_ACCEPT_TYPES, 0));
    if (!request) return 0;
    std::string body = Json{{"path", utf8_of(folder)}}.dump();
    const auto size = static_cast<DWORD>(body.size());
    // The -1 lets WinHTTP measure the header text; size appears twice because the whole body goes
    // out in this one call.
    if (!WinHttpSendRequest(request.get(), L"Content-Type: application/json", static_cast<DWORD>(-1L), body.data(),
                            size, size, 0) ||
        !WinHttpReceiveResponse(request.get(), nullptr)) {
        return 0;
    }
    DWORD status = 0;
    DWORD length = sizeof status;
    // If the query fails, status stays 0 and the caller tries again as if nothing had answered.
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &length, WINHTTP_NO_HEADER_INDEX);
    return status;
}

}  // namespace

// Members are destroyed in reverse order: the thread is joined while its log is still open, and
// the job closes last.
struct Win32Demo::State {
    KernelHandle job;  // holds the demo tables: closing it ends them, also when velarin.exe itself ends abruptly
    KernelHandle tables;
    KernelHandle log;
    std::jthread sources;

    void note(const std::string& line) const {
        const std::string text = "velarin: " + line + "\r\n";
        DWORD written = 0;
        WriteFile(log.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
};

Win32Demo::Win32Demo(std::unique_ptr<State> state) : state_(std::move(state)) {}

Win32Demo::~Win32Demo() {
    state_->sources.request_stop();
    if (state_->sources.joinable()) state_->sources.join();
    // Ended before velarin.exe ends, so an installer waiting for that can replace the demo's program too.
    TerminateJobObject(state_->job.get(), 0);
    // Termination is asynchronous, so this waits for the process to be gone, for at most five
    // seconds.
    WaitForSingleObject(state_->tables.get(), 5000);
}

Result<std::unique_ptr<Win32Demo>> Win32Demo::start(const fs::path& service_folder, const fs::path& folder,
                                                    std::uint16_t port, std::chrono::milliseconds answer_limit) {
    const fs::path program = service_folder / kTablesProgram;
    std::error_code error;
    if (!fs::is_regular_file(program, error)) return std::unique_ptr<Win32Demo>();

    const fs::path hands = folder / "hands";
    for (const char* room : kRooms) {
        // create_directories returns false for a folder that already exists, so the error code
        // decides. It also creates `folder` itself, which the files below need.
        if (fs::create_directories(hands / room, error); error) {
            return fail(error.message() + " (" + utf8_of(hands / room) + ")");
        }
    }
    std::ofstream(folder / "no-tables.json") << R"({"tables": []})";
    if (!SetEnvironmentVariableW(L"VELARIN_SERVICE_DATA", (folder / "service-data").c_str()) ||
        !SetEnvironmentVariableW(L"VELARIN_SERVICE_SCENARIO", (folder / "no-tables.json").c_str())) {
        return last_failure();
    }

    auto state = std::make_unique<State>();
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Append-only access puts each write at the end, so lines from here and from the tables
    // program do not overwrite each other. CREATE_ALWAYS empties an earlier run's log.
    state->log = KernelHandle(CreateFileW((folder / "demo-tables.log").c_str(), FILE_APPEND_DATA,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!state->log) return last_failure();
    state->job = KernelHandle(CreateJobObjectW(nullptr, nullptr));
    if (!state->job) return last_failure();
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // The kill happens when the last handle to the job closes; this one is not inheritable, so the
    // tables program cannot keep its own job open.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(state->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        return last_failure();
    }

    // Only the log reaches the tables.
    InheritedHandles inherited({state->log.get()});
    if (inherited.error()) return fail(windows_os_error_text(inherited.error()));
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdError = state->log.get();
    startup.lpAttributeList = inherited.attributes();
    // Quotes keep a path under C:\Program Files in one argument, and the program is repeated as
    // argv[0]. CreateProcessW may write into this buffer, so it must be modifiable.
    std::wstring command = L"\"" + program.wstring() + L"\" \"" + (service_folder / "demo-scenario.json").wstring() +
                           L"\" \"" + hands.wstring() + L"\"";
    PROCESS_INFORMATION created{};
    // Suspended until it is in the job, so nothing of it can outlive velarin.exe.
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_SUSPENDED | EXTENDED_STARTUPINFO_PRESENT, nullptr, service_folder.c_str(),
                        &startup.StartupInfo, &created)) {
        return last_failure();
    }
    state->tables = KernelHandle(created.hProcess);
    const KernelHandle thread(created.hThread);
    if (!AssignProcessToJobObject(state->job.get(), state->tables.get())) {
        // Read before TerminateProcess can replace it. The process is outside the job here, so
        // closing the job would not end it.
        const DWORD assign_error = GetLastError();
        TerminateProcess(state->tables.get(), 1);
        return fail(windows_os_error_text(assign_error));
    }
    ResumeThread(thread.get());

    // The State keeps this address when its unique_ptr moves into the Win32Demo.
    const State& shared = *state;
    state->sources = std::jthread([&shared, hands, port, answer_limit](const std::stop_token& stop) {
        // One deadline for both rooms: with a limit of 30 s, a first answer after 20 s leaves 10 s
        // for the second room.
        const auto deadline = std::chrono::steady_clock::now() + answer_limit;
        for (const char* room : kRooms) {
            DWORD status = 0;
            while (!stop.stop_requested() && std::chrono::steady_clock::now() < deadline) {
                status = put_source(port, room, hands / room);
                // An HTTP status ends the retries, even 500; silence alone is tried again.
                if (status != 0) break;
                std::this_thread::sleep_for(kRetryEvery);
            }
            if (status != 200 && !stop.stop_requested()) {
                shared.note("could not set the " + std::string(room) + " folder of the demo" +
                            (status == 0 ? ": the service did not answer" : " (HTTP " + std::to_string(status) + ")"));
            }
        }
    });
    return std::unique_ptr<Win32Demo>(new Win32Demo(std::move(state)));
}

}  // namespace velarin
