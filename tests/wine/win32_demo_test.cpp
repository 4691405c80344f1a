// The Windows service as velarin.exe runs it, under Wine: the supervisor over the Win32 Os seam starts the real
// velarin-hud-service.exe from desktop-service\ and stops it; the demo that the installation ships starts the real
// velarin-demo-tables.exe, whose hands the service imports from the demo folder and whose windows it then finds.
// (Wine 8 sends no window events for another process's windows, so the tables open before the service starts.)
#include <winsock2.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_http.hpp"
#include "supervisor.hpp"
#include "win32_demo.hpp"
#include "win32_os.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The first parent_path drops the executable's name and the other two climb two folders:
// build\a\b\test.exe gives build. Moving the test to another depth breaks this.
fs::path build_folder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path().parent_path().parent_path();
}

// Binary mode keeps the bytes as written, so UTF-8 paths in a log can be searched for. A missing
// file gives "", which lets failure messages call this freely.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// path::string() would go through the ANSI code page and could not hold the Greek folder name used
// below. u8string() keeps it whole, and its char8_t units are copied one by one into the
// std::string that logs and JSON are compared with.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

// Binding to port 0 lets the system pick a free port. The acceptor closes on return, so the
// service can bind that port itself.
std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

// The installed layout as the test sees it: velarin.exe's folder is the build folder, the user's local data a
// folder of the test's own.
class InstalledOs final : public Win32Os {
public:
    explicit InstalledOs(fs::path data) : data_(std::move(data)) {}
    Result<fs::path> resource_folder() override { return build_folder(); }
    // Sends the service's log and data into the test's folder, not the user's profile. Apart from
    // the two folders, everything is inherited, so processes and ports are the real ones.
    std::optional<fs::path> local_data_folder() override { return data_; }

private:
    fs::path data_;
};

// The visible windows of the demo tables, by title.
std::map<std::string, HWND> demo_windows() {
    std::map<std::string, HWND> found;
    // A lambda without captures converts to the callback type, so the map travels as the LPARAM.
    // EnumWindows returns only after the last callback, which keeps the pointer to the local map
    // valid. Two tables with the same title would leave a single entry.
    EnumWindows(
        [](HWND window, LPARAM into) -> BOOL {
            wchar_t class_name[64] = {};
            GetClassNameW(window, class_name, 64);
            // Returning TRUE skips this window and goes on; FALSE would end the enumeration.
            if (std::wstring_view(class_name) != L"VelarinDemoTable" || !IsWindowVisible(window)) return TRUE;
            wchar_t title[256] = {};
            const int length = GetWindowTextW(window, title, 256);
            (*reinterpret_cast<std::map<std::string, HWND>*>(into))[utf8(fs::path(std::wstring(title, length)))] =
                window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Polls every 100 ms and tests once more after the deadline, so a condition that came true during
// the last sleep still counts. The condition runs many times and must bear repetition; a slow one
// can overrun the limit.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return condition();
}

class WindowsDemo : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps concurrent runs apart, and the removal clears what an earlier
        // process with the same id may have left.
        folder_ = fs::path(temp) / ("velarin-demo-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(folder_);
        // The user's local data as under a user name that no ANSI code page holds whole.
        data_ = folder_ / u8"Zoé Ζωή";
        fs::create_directories(data_);
        // InstalledOs needs the data folder in its constructor, and that is known only now, hence
        // the optional.
        os_.emplace(data_);
        port_ = free_port();
        runtime_.port = port_;
        // The port is told twice: the supervisor reads it from runtime_, while the service process
        // inherits it through the environment. Both must agree or the status never becomes ready.
        SetEnvironmentVariableW(L"VELARIN_SERVICE_PORT", std::to_wstring(port_).c_str());
        service_folder_ = build_folder() / "desktop-service";
        ASSERT_TRUE(fs::exists(service_folder_ / "velarin-hud-service.exe"));
        ASSERT_TRUE(fs::exists(service_folder_ / "velarin-demo-tables.exe"));
    }
    // Runs after a failed assertion too, so no service outlives its test. It may be the second
    // stop, since two tests stop the service themselves. The service goes before the folder
    // because Windows may refuse to delete files still open; the error code keeps a leftover from
    // throwing.
    void TearDown() override {
        stop_service(&runtime_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Waits for the state to leave starting, not for ready, so that a failed start ends the wait
    // at once instead of using up the 60 seconds. The second comparison then tells ready from
    // failure.
    bool service_ready() {
        return eventually([&] { return service_status(runtime_).state != BackendStatus::State::starting; }, 60s) &&
               service_status(runtime_) == BackendStatus::ready();
    }
    std::string service_log() { return read_file(data_ / "Velarin" / "hud" / "desktop-backend.log"); }

    fs::path folder_;
    fs::path data_;
    fs::path service_folder_;
    std::uint16_t port_ = 0;
    std::optional<InstalledOs> os_;
    Runtime runtime_;
};

TEST_F(WindowsDemo, TheSupervisorStartsTheServiceFromItsFolderAndStopsIt) {
    // A process receives its environment when it is created, so these variables and the scenario
    // file must be in place before launch_service.
    SetEnvironmentVariableW(L"VELARIN_SERVICE_DATA", (folder_ / "service-data").c_str());
    std::ofstream(folder_ / "no-tables.json") << R"({"tables": []})";
    SetEnvironmentVariableW(L"VELARIN_SERVICE_SCENARIO", (folder_ / "no-tables.json").c_str());
    launch_service(*os_, runtime_);
    ASSERT_TRUE(service_ready()) << service_status(runtime_).message << "\n" << service_log();
    const auto [status, body] = request(port_, "GET", "/health");
    EXPECT_EQ(status, 200) << body;

    // The log text tells how the service ended: it noticed its closed input and shut down by
    // itself, which a terminated process could not have written.
    stop_service(&runtime_);
    EXPECT_FALSE(os_->loopback_port_answers(port_, 250ms)) << "the service still answers once stopped";
    const std::string log = service_log();
    EXPECT_NE(log.find("stopping: standard input closed"), std::string::npos) << log;
    EXPECT_NE(log.find("stopped"), std::string::npos) << log;
}

TEST_F(WindowsDemo, TheServiceImportsTheDemoHandsAndFindsTheDemoTablesWindows) {
    const fs::path demo_folder = data_ / "Velarin" / "demo";
    auto demo = Win32Demo::start(service_folder_, demo_folder, port_, 60s);
    ASSERT_TRUE(demo.ok()) << demo.error();
    ASSERT_NE(demo.value(), nullptr);
    // All seven tables open with the titles of their clients.
    ASSERT_TRUE(eventually([] { return demo_windows().size() == 7; }, 60s)) << demo_windows().size();
    // Taken once, as the reference for the rest of the test: the service must report as many
    // windows, with these titles and handles.
    const std::map<std::string, HWND> windows = demo_windows();
    EXPECT_TRUE(windows.contains("Halley II - $0.05/$0.10 USD - No Limit Hold'em - Logged In as Hero"));
    EXPECT_TRUE(windows.contains("Winamax Nice 05 / Holdem no limit / 0,01€ - 0,02€"));

    launch_service(*os_, runtime_);
    ASSERT_TRUE(service_ready()) << service_status(runtime_).message << "\n" << service_log();
    // The service keeps the demo's data, and its rooms' sources become the demo's folders.
    EXPECT_NE(service_log().find(utf8(demo_folder / "service-data")), std::string::npos) << service_log();
    nlohmann::json sources;
    ASSERT_TRUE(eventually(
        [&] {
            // With exceptions turned off, a body that is not JSON becomes a discarded value, which
            // is no object, so the poll tries again. A room missing from the reply reads as null
            // and likewise means not yet.
            sources = nlohmann::json::parse(request(port_, "GET", "/sources").second, nullptr, false);
            return sources.is_object() && sources["rooms"]["winamax"]["path"].is_string() &&
                   sources["rooms"]["pokerstars"]["path"].is_string();
        },
        30s))
        << sources.dump() << "\n"
        << read_file(demo_folder / "demo-tables.log");
    // The demo folder lies under the accented and Greek name, so equality here also shows that the
    // path passed through the service undamaged.
    EXPECT_EQ(sources["rooms"]["winamax"]["path"], utf8(demo_folder / "hands" / "winamax"));
    EXPECT_EQ(sources["rooms"]["pokerstars"]["path"], utf8(demo_folder / "hands" / "pokerstars"));

    // Once each table has played a hand, every window is matched, with its handle and client rectangle.
    nlohmann::json matches;
    const bool all_matched = eventually(
        [&] {
            matches = nlohmann::json::parse(request(port_, "GET", "/window-matches").second, nullptr, false);
            return matches.is_object() && matches["matches"].size() == windows.size();
        },
        60s);
    ASSERT_TRUE(all_matched) << matches.dump(1) << "\n" << service_log();
    for (const nlohmann::json& match : matches["matches"]) {
        const std::string title = match["window"]["title"];
        ASSERT_TRUE(windows.contains(title)) << title;
        HWND window = windows.at(title);
        // The handle crosses as a JSON number, hence the casts from pointer to integer. An equal
        // value proves the match is this very window and not just one with the same title.
        EXPECT_EQ(match["window"]["handle"], static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(window)));
        EXPECT_EQ(match["window"]["executable"], "velarin-demo-tables.exe");
        // GetClientRect always puts left and top at 0, so right and bottom are the width and
        // height, here 500 and 360. The position needs ClientToScreen, which turns the client
        // corner (0, 0) into screen coordinates.
        RECT client{};
        POINT origin{0, 0};
        GetClientRect(window, &client);
        ClientToScreen(window, &origin);
        EXPECT_EQ(match["window"]["left"], origin.x) << title;
        EXPECT_EQ(match["window"]["top"], origin.y) << title;
        EXPECT_EQ(match["window"]["width"], 500) << title;
        EXPECT_EQ(match["window"]["height"], 360) << title;
        EXPECT_EQ(client.right, 500) << title;
        EXPECT_EQ(client.bottom, 360) << title;
    }

    stop_service(&runtime_);
    // Destroying the demo object has to close the tables. Their windows belong to another process,
    // so they are given up to 10 seconds to vanish.
    demo.value().reset();
    EXPECT_TRUE(eventually([] { return demo_windows().empty(); }, 10s)) << "the demo tables outlived the demo";
}

// No service is launched here, so nothing listens on the port. The 1 second limit makes the demo
// give up early, and the test then waits for a log line for each of the two rooms.
TEST_F(WindowsDemo, SourcesThatTheServiceNeverTakesAreWrittenInTheDemoLog) {
    const fs::path demo_folder = folder_ / "demo";
    auto demo = Win32Demo::start(service_folder_, demo_folder, port_, 1s);
    ASSERT_TRUE(demo.ok()) << demo.error();
    const auto both_told = [&] {
        const std::string log = read_file(demo_folder / "demo-tables.log");
        return log.find("could not set the winamax folder of the demo: the service did not answer") !=
                   std::string::npos &&
               log.find("could not set the pokerstars folder of the demo: the service did not answer") !=
                   std::string::npos;
    };
    EXPECT_TRUE(eventually(both_told, 20s)) << read_file(demo_folder / "demo-tables.log");
}

TEST_F(WindowsDemo, NoDemoWithoutItsTablesAndAFolderThatCannotBeMadeIsRefused) {
    // folder_ holds no tables executable. That is a success with a null pointer, not an error, so
    // callers must check for null as well as ok().
    auto none = Win32Demo::start(folder_, folder_ / "demo", port_, 1s);
    ASSERT_TRUE(none.ok()) << none.error();
    EXPECT_EQ(none.value(), nullptr);
    EXPECT_FALSE(fs::exists(folder_ / "demo")) << "nothing is prepared for a demo that is not shipped";

    // The temporary stream closes at the end of the statement, so the file is on disk before start
    // is called. A file where a folder is needed must give an error that names the path, and no
    // table may have opened by then.
    std::ofstream(folder_ / "blocked") << "a file where the demo's folder goes";
    auto blocked = Win32Demo::start(service_folder_, folder_ / "blocked", port_, 1s);
    ASSERT_FALSE(blocked.ok());
    EXPECT_NE(blocked.error().find("blocked"), std::string::npos) << blocked.error();
    EXPECT_TRUE(demo_windows().empty());
}

}  // namespace
}  // namespace velarin
