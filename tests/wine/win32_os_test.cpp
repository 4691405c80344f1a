// The Win32 Os seam against kernel32, Winsock and the known folders as Wine provides them.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "win32_os.hpp"

namespace velarin {
namespace {

namespace fs = std::filesystem;

// Reads one byte at a time so that nothing beyond the newline is taken and the next call carries
// on from there. "READY\r\n" gives "READY". End of output and a failed read both return what was
// gathered, so "" can mean the end or an empty line. The call blocks while the child is silent.
std::string read_line(OutputReader& output) {
    std::string line;
    char byte = 0;
    for (;;) {
        auto read = output.read(&byte, 1);
        if (!read.ok() || read.value() == 0 || byte == '\n') return line;
        if (byte != '\r') line += byte;
    }
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Win32OsTest : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Process id and test name together give each test its own folder, so a log left open by
        // one cannot disturb another.
        folder_ = fs::path(temp) / ("velarin-os-" + std::to_string(GetCurrentProcessId()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        auto resources = os_.resource_folder();
        ASSERT_TRUE(resources.ok()) << resources.error();
        child_ = resources.value() / "service_child.exe";
        ASSERT_TRUE(fs::exists(child_)) << child_.string();
        // Passing nullptr deletes the variable. Without this, the "hang" set by one test would
        // reach the children of tests run later in the same process.
        SetEnvironmentVariableW(L"VELARIN_CHILD_MODE", nullptr);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    fs::path folder_;
    fs::path child_;
    Win32Os os_;
};

TEST_F(Win32OsTest, ChildRunsHiddenWithPipesAndEndsWhenItsInputCloses) {
    ASSERT_TRUE(os_.create_folders(folder_ / "Velarin" / "hud").ok());
    auto log = os_.create_log_file(folder_ / "Velarin" / "hud" / "desktop-backend.log");
    ASSERT_TRUE(log.ok()) << log.error();
    auto launched = os_.launch(child_, folder_, *log.value());
    ASSERT_TRUE(launched.ok()) << launched.error();
    ChildProcess& child = *launched.value().process;
    EXPECT_NE(child.id(), 0u);

    // Reading this line first proves that the child is up, so the running check below does not
    // race with its start.
    EXPECT_EQ(read_line(*launched.value().output), "READY");
    EXPECT_EQ(child.try_wait(), WaitOutcome::running);
    child.close_stdin();
    EXPECT_EQ(read_line(*launched.value().output), "");  // end of output: our copy of its write end is closed
    child.wait();
    EXPECT_EQ(child.try_wait(), WaitOutcome::ended);
    EXPECT_TRUE(fs::exists(folder_ / "stdin-ended")) << "the working folder is the one given";
    // Closes our handle on the log before the file is read back.
    log.value().reset();
    std::string logged = read_file(folder_ / "Velarin" / "hud" / "desktop-backend.log");
    std::erase(logged, '\r');  // the child's C runtime writes text mode
    EXPECT_EQ(logged, "log line\n");
}

TEST_F(Win32OsTest, TerminatesAChildThatIgnoresItsInput) {
    ASSERT_TRUE(os_.create_folders(folder_).ok());
    auto log = os_.create_log_file(folder_ / "log.txt");
    ASSERT_TRUE(log.ok());
    // Set before launch, because a child gets its environment at creation.
    SetEnvironmentVariableW(L"VELARIN_CHILD_MODE", L"hang");  // the environment passes unchanged
    auto launched = os_.launch(child_, folder_, *log.value());
    ASSERT_TRUE(launched.ok()) << launched.error();
    ChildProcess& child = *launched.value().process;
    EXPECT_EQ(read_line(*launched.value().output), "HANGING");
    child.close_stdin();
    // Gives a child that did react to its closed input the time to end. Without the pause, the
    // running check could pass too early and prove nothing.
    Sleep(200);
    EXPECT_EQ(child.try_wait(), WaitOutcome::running);
    child.terminate();
    // TerminateProcess only requests the end and returns at once, so wait must come before the
    // state is checked.
    child.wait();
    EXPECT_EQ(child.try_wait(), WaitOutcome::ended);
    EXPECT_EQ(read_line(*launched.value().output), "");
}

TEST_F(Win32OsTest, FailuresCarryTheSystemTextAndCode) {
    ASSERT_TRUE(os_.create_folders(folder_).ok());
    auto log = os_.create_log_file(folder_ / "log.txt");
    ASSERT_TRUE(log.ok());
    const auto missing = os_.launch(folder_ / "missing.exe", folder_, *log.value());
    ASSERT_FALSE(missing.ok());
    // Code 2 is the system's "file not found". The length check that follows makes sure that some
    // message text stands before the code.
    EXPECT_TRUE(missing.error().ends_with("(os error 2)")) << missing.error();
    EXPECT_GT(missing.error().size(), std::string("(os error 2)").size());

    // A file in the middle of the path makes the folder impossible to create. Only the form of the
    // message is checked here, not the number.
    std::ofstream(folder_ / "file") << "x";
    const auto blocked = os_.create_folders(folder_ / "file" / "below");
    ASSERT_FALSE(blocked.ok());
    EXPECT_TRUE(blocked.error().find("(os error ") != std::string::npos) << blocked.error();
    EXPECT_TRUE(os_.create_folders(folder_).ok()) << "an existing folder is fine";
}

TEST_F(Win32OsTest, LogFileIsCreatedAnew) {
    ASSERT_TRUE(os_.create_folders(folder_).ok());
    // Leaves 12 bytes that must be gone afterwards: the log is emptied on creation, not appended
    // to.
    std::ofstream(folder_ / "log.txt") << "previous run";
    auto log = os_.create_log_file(folder_ / "log.txt");
    ASSERT_TRUE(log.ok());
    log.value().reset();
    EXPECT_EQ(read_file(folder_ / "log.txt"), "");
}

TEST_F(Win32OsTest, LoopbackProbe) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname then reads
    // back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const auto port = ntohs(address.sin_port);

    // No accept is needed: the system completes connections into the listen queue. Once the
    // listener is closed, the same port must count as silent.
    EXPECT_TRUE(os_.loopback_port_answers(port, std::chrono::milliseconds(250)));
    closesocket(listener);
    EXPECT_FALSE(os_.loopback_port_answers(port, std::chrono::milliseconds(250)));
    WSACleanup();
}

TEST_F(Win32OsTest, Folders) {
    const auto data = os_.local_data_folder();
    ASSERT_TRUE(data.has_value());
    EXPECT_TRUE(fs::is_directory(*data)) << data->string();
    EXPECT_EQ(os_.executable_suffix(), ".exe");
}

TEST_F(Win32OsTest, RunsWorkOnAThreadWithTheStackAsked) {
    std::thread::id ran_on;
    const auto outcome = os_.run_on_thread_with_stack(8 * 1024 * 1024, [&] {
        // The 6 MiB array fits in the 8 MiB asked for but would overflow a default stack. volatile
        // keeps the writes to both ends from being optimised away.
        volatile char big[6 * 1024 * 1024];  // far beyond the default 1 MiB
        big[0] = 1;
        big[sizeof big - 1] = 1;
        ran_on = std::this_thread::get_id();
    });
    ASSERT_TRUE(outcome.ok()) << outcome.error();
    // ran_on is read without a lock, so the call must have waited for its thread. A default id
    // would mean that the work never ran.
    EXPECT_NE(ran_on, std::this_thread::get_id());
    EXPECT_NE(ran_on, std::thread::id());
}

}  // namespace
}  // namespace velarin
