// The Windows tracking service under Wine: it starts with its data and scenario in folders of any script, imports a
// folder of hands, finds the table window that another process shows by its title, answers /window-matches with
// that window's handle and client rectangle, and ends when its standard input closes. (Wine 8 sends no window
// events for another process's windows, so the hooks that follow moves and new windows cannot be seen at work here.)
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "loopback_http.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr wchar_t kTitle[] = L"Alpha II - $0.50/$1 USD - No Limit Hold'em - Logged In as Dee";

fs::path own_folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path();
}

// Ann and Bob post, the others (Dee, the hero, among them) and Ann fold: Bob wins the blinds at "Alpha II".
std::string folded_hand(int number, const std::vector<std::string>& others = {"Dee"}) {
    std::string text = "PokerStars Hand #" + std::to_string(number) +
                       ":  Hold'em No Limit ($0.50/$1 USD) - 2024/05/01 20:00:00 ET\n"
                       "Table 'Alpha II' 6-max Seat #1 is the button\n"
                       "Seat 1: Ann ($100 in chips)\nSeat 2: Bob ($100 in chips)\n";
    for (std::size_t i = 0; i < others.size(); ++i) {
        text += "Seat " + std::to_string(i + 3) + ": " + others[i] + " ($100 in chips)\n";
    }
    text += "Ann: posts small blind $0.50\nBob: posts big blind $1\n*** HOLE CARDS ***\nDealt to Dee [Ah Kd]\n";
    for (const std::string& name : others) text += name + ": folds\n";
    return text +
           "Ann: folds\nUncalled bet ($0.50) returned to Bob\nBob collected $1 from pot\n"
           "*** SUMMARY ***\nTotal pot $0 | Rake $0\n\n\n";
}

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// A child process with its standard streams in pipes; standard error is gathered by a thread.
class ServiceProcess {
public:
    explicit ServiceProcess(const fs::path& executable) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE input_read = nullptr, output_write = nullptr, errors_write = nullptr;
        CreatePipe(&input_read, &input_, &inherit, 0);
        CreatePipe(&output_, &output_write, &inherit, 0);
        CreatePipe(&errors_, &errors_write, &inherit, 0);
        SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errors_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input_read;
        startup.hStdOutput = output_write;
        startup.hStdError = errors_write;
        std::wstring command = L"\"" + executable.wstring() + L"\"";
        started_ = CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                  executable.parent_path().c_str(), &startup, &process_) != 0;
        CloseHandle(input_read);
        CloseHandle(output_write);
        CloseHandle(errors_write);
        reader_ = std::thread([this] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(errors_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                std::lock_guard lock(mutex_);
                errors_text_.append(buffer, got);
            }
        });
    }
    ~ServiceProcess() {
        close_input();
        if (started_ && WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0) {
            TerminateProcess(process_.hProcess, 1);
        }
        reader_.join();
        if (started_) {
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
        CloseHandle(output_);
        CloseHandle(errors_);
    }
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    bool started() const { return started_; }
    // The first line of standard output.
    std::string first_line() {
        std::string line;
        char byte = 0;
        DWORD got = 0;
        while (ReadFile(output_, &byte, 1, &got, nullptr) && got == 1 && byte != '\n') {
            if (byte != '\r') line += byte;
        }
        return line;
    }
    std::string errors() {
        std::lock_guard lock(mutex_);
        return errors_text_;
    }
    // The port from the log's "listening on 127.0.0.1:PORT".
    int port() {
        const std::string log = errors();
        const std::string marker = "listening on 127.0.0.1:";
        const auto at = log.find(marker);
        return at == std::string::npos ? 0 : std::stoi(log.substr(at + marker.size()));
    }
    void close_input() {
        if (input_) CloseHandle(input_);
        input_ = nullptr;
    }
    std::optional<DWORD> wait_exit(std::chrono::milliseconds limit) {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) return {};
        DWORD code = 0;
        GetExitCodeProcess(process_.hProcess, &code);
        return code;
    }

private:
    HANDLE input_ = nullptr;
    HANDLE output_ = nullptr;
    HANDLE errors_ = nullptr;
    PROCESS_INFORMATION process_{};
    bool started_ = false;
    std::thread reader_;
    std::mutex mutex_;
    std::string errors_text_;
};

// A table window of another process, as a poker client shows it.
class ForeignTable {
public:
    ForeignTable() {
        const fs::path program = own_folder() / "table_owner.exe";
        std::wstring command = L"\"" + program.wstring() + L"\" " + kTitle;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_)) {
            return;
        }
        // A fresh Wine prefix on a busy machine may take long to show the first window of a process.
        for (int i = 0; i < 1200 && !window_; ++i) {
            window_ = FindWindowW(L"VelarinForeignTable", kTitle);
            if (!window_) std::this_thread::sleep_for(50ms);
        }
    }
    ~ForeignTable() {
        if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }
    ForeignTable(const ForeignTable&) = delete;
    ForeignTable& operator=(const ForeignTable&) = delete;

    HWND window() const { return window_; }
    // The client area on the screen: what the service must answer.
    Json client_rectangle() const {
        RECT client{};
        POINT origin{0, 0};
        GetClientRect(window_, &client);
        ClientToScreen(window_, &origin);
        return {{"left", origin.x}, {"top", origin.y}, {"width", client.right}, {"height", client.bottom}};
    }

private:
    PROCESS_INFORMATION process_{};
    HWND window_ = nullptr;
};

class WindowsService : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = fs::path(temp) / ("velarin-service-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "hands");
        // Folders that no ANSI code page holds whole: the service reads its environment in Unicode.
        data_ = folder_ / u8"données Ζωή";
        scenario_ = folder_ / u8"scénario Ζωή.json";
        std::ofstream(scenario_) << R"({"tables": []})";
        SetEnvironmentVariableW(L"VELARIN_SERVICE_PORT", L"0");
        SetEnvironmentVariableW(L"VELARIN_SERVICE_DATA", data_.c_str());
        SetEnvironmentVariableW(L"VELARIN_SERVICE_SCENARIO", scenario_.c_str());
        executable_ = own_folder().parent_path().parent_path() / "desktop-service" / "velarin-hud-service.exe";
        ASSERT_TRUE(fs::exists(executable_)) << executable_.string();
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    fs::path data_;
    fs::path scenario_;
    fs::path executable_;
};

// The first match of /window-matches that the condition accepts, within the limit (null when none came).
Json await_match(int port, const std::function<bool(const Json&)>& condition, std::chrono::seconds limit = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto [status, body] = request(port, "GET", "/window-matches");
        const Json answer = Json::parse(body, nullptr, false);
        if (status == 200 && answer.contains("matches")) {
            for (const Json& match : answer["matches"]) {
                if (condition(match)) return match;
            }
        }
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

TEST_F(WindowsService, ImportsHandsMatchesAForeignTableWindowAndEndsWhenItsInputCloses) {
    ForeignTable table;
    ASSERT_NE(table.window(), nullptr) << "table_owner.exe showed no window";
    ServiceProcess service(executable_);
    ASSERT_TRUE(service.started());
    ASSERT_EQ(service.first_line(), "VELARIN_READY") << service.errors();
    const int port = service.port();
    ASSERT_GT(port, 0) << service.errors();
    EXPECT_TRUE(fs::exists(data_ / "hud-service.sqlite3")) << service.errors();
    EXPECT_NE(service.errors().find("scenario " + utf8(scenario_) + ", data " + utf8(data_)), std::string::npos)
        << service.errors();

    // A window whose table has no hand yet is not matched; the hands of a folder set afterwards make it so, and
    // what is appended to them later follows.
    EXPECT_EQ(Json::parse(request(port, "GET", "/window-matches").second)["matches"].size(), 0u);
    std::ofstream(folder_ / "hands" / "HH20241201 Alpha II.txt", std::ios::binary) << folded_hand(1);
    const auto [status, body] =
        request(port, "PUT", "/sources/pokerstars", Json{{"path", utf8(folder_ / "hands")}}.dump());
    ASSERT_EQ(status, 200) << body;

    const auto handle = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(table.window()));
    const auto is_table = [&](const Json& match) { return match["window"]["handle"] == handle; };
    Json match = await_match(port, is_table);
    ASSERT_FALSE(match.is_null()) << service.errors();
    EXPECT_EQ(match["table"]["table_identifier"], "Alpha II");
    EXPECT_EQ(match["table"]["hero_seat"], 3);
    EXPECT_EQ(match["window"]["executable"], "table_owner.exe");
    const Json rectangle = table.client_rectangle();
    for (const char* key : {"left", "top", "width", "height"}) EXPECT_EQ(match["window"][key], rectangle[key]) << key;
    EXPECT_EQ(match["table"]["players"].size(), 3u);

    // A hand the client appends while the service watches: Eve sits down.
    std::ofstream(folder_ / "hands" / "HH20241201 Alpha II.txt", std::ios::binary | std::ios::app)
        << folded_hand(2, {"Dee", "Eve"});
    match = await_match(port, [&](const Json& m) { return is_table(m) && m["table"]["players"].size() == 4; });
    ASSERT_FALSE(match.is_null()) << "the appended hand never reached the table\n" << service.errors();
    EXPECT_EQ(match["table"]["players"][3]["name"], "Eve");

    service.close_input();
    const auto code = service.wait_exit(10s);
    ASSERT_TRUE(code.has_value()) << "still running 10 s after its input closed";
    EXPECT_EQ(*code, 0u);
    EXPECT_NE(service.errors().find("stopping: standard input closed"), std::string::npos) << service.errors();
}

}  // namespace
}  // namespace velarin
