// The supervisor against real child processes: a scripted service copied into a private resource folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "supervisor.hpp"
#include "posix_os.hpp"

#ifndef SCRIPTED_SERVICE
#error "SCRIPTED_SERVICE must name the scripted service program"
#endif

namespace velarin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The real POSIX calls, with the resource and data folders of a private temp folder.
class FolderOs : public PosixOs {
public:
    FolderOs(fs::path resources, std::optional<fs::path> data)
        : resources_(std::move(resources)), data_(std::move(data)) {}
    Result<fs::path> resource_folder() override { return resources_; }
    std::optional<fs::path> local_data_folder() override { return data_; }

private:
    fs::path resources_;
    std::optional<fs::path> data_;
};

// Binding to port 0 (the zeroed sin_port) lets the kernel pick an unused port, and getsockname
// reads back which one. The socket is closed before returning so that a caller can bind the port
// itself; as long as nobody does, a connection to it is refused.
std::uint16_t free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A TCP listener on one address, closed when destroyed.
class Listener {
public:
    // Failure is not thrown: a test must check listening() before it relies on the port being
    // taken. SO_REUSEADDR lets bind succeed although old connections on that port are still in
    // TIME_WAIT.
    Listener(const char* ip, std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, ip, &address.sin_addr);
        listening_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
    }
    ~Listener() { ::close(fd_); }
    bool listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
};

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// gtest finds PrintTo by argument-dependent lookup in the namespace of BackendStatus, which does
// not look into the unnamed namespace; that is why the unnamed one is closed around it. Failed
// comparisons then print the JSON.
void PrintTo(const BackendStatus& status, std::ostream* out) { *out << status.to_json().dump(); }

namespace {

// Signal 0 only checks that the process exists. A child that has ended but was not waited for
// still counts, so a false result also shows that stop_service reaped it.
bool process_alive(std::uint32_t pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0; }

class SupervisorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("velarin-supervisor-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(service_folder());
        fs::copy_file(SCRIPTED_SERVICE, service_folder() / "velarin-hud-service");
        runtime_.port = free_port();
        os_.emplace(root_ / "app", root_ / "data");
    }
    void TearDown() override {
        // Comes first because the service works in this folder and may still write to it. A test
        // that has already stopped the service is fine, since a second stop does nothing.
        stop_service(&runtime_);
        fs::remove_all(root_);
    }

    fs::path service_folder() const { return root_ / "app" / "desktop-service"; }
    fs::path log_file() const { return root_ / "data" / "Velarin" / "hud" / "desktop-backend.log"; }
    std::string stopped_text() const {
        return "Le service local s’est arrêté. Relancez l’application ou consultez le journal " + log_file().string() +
               ".";
    }

    // The stream is a temporary, so the file is complete and closed when this returns, before
    // launch() can start a reader. A second call replaces the script.
    void scenario(const std::string& text) { std::ofstream(service_folder() / "scenario") << text; }

    void launch() { launch_service(*os_, runtime_); }

    BackendStatus status() { return service_status(runtime_); }

    // Waits until the status is `expected` (or the time is up) and returns the last status seen.
    BackendStatus await(const BackendStatus& expected, std::chrono::milliseconds limit = 5s) {
        // Polls every 10 ms, so a status that lasts less than that can be missed; a script must
        // hold a state that a test wants to see. Returning the last status instead of a bool lets
        // the failed comparison show what was there.
        auto deadline = std::chrono::steady_clock::now() + limit;
        BackendStatus seen = status();
        while (!(seen == expected) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            seen = status();
        }
        return seen;
    }

    // Waits until only `owners` hold the shared state: each output watcher holds it until it has ended.
    bool await_state_owners(long owners, std::chrono::milliseconds limit = 5s) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        // runtime_ is itself one owner, so 1 means that no watcher is left and 2 that exactly one
        // is.
        while (runtime_.supervisor.use_count() != owners) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }

    std::uint32_t service_id() {
        // The watcher threads share this state, so it is read under its lock. 0 stands for no
        // service held.
        std::lock_guard guard(runtime_.supervisor->lock);
        return runtime_.supervisor->service ? runtime_.supervisor->service->id : 0;
    }

    fs::path root_;
    std::optional<FolderOs> os_;
    Runtime runtime_;
};

TEST(ReadyLine, OnlyTheMarkerFollowedByBlanks) {
    struct Case {
        std::string_view line;
        bool ready;
    };
    // Blanks after the marker may be spaces, tabs, CR or LF, and the newline may be missing; a
    // vertical tab is not a blank, and nothing may come before the marker.
    const Case cases[] = {
        {"VELARIN_READY\n", true},
        {"VELARIN_READY\r\n", true},
        {"VELARIN_READY \t \n", true},
        {"VELARIN_READY", true},
        {"  VELARIN_READY\n", false},
        {"service VELARIN_READY now\n", false},
        {"velarin_ready\n", false},
        {"VELARIN_READY_\n", false},
        {"   \t\n", false},
        {"", false},
        {"VELARIN_READY\v\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_ready_line(c.line), c.ready) << c.line;
}

// The output is cut into lines; the service keeps running afterwards.
TEST_F(SupervisorTest, ReadyLineInTheServiceOutput) {
    for (const char* output : {"starting up\\nVELARIN_READY\\r\\n", "VELARIN_READY\\nVELARIN_READY\\n"}) {
        SCOPED_TRACE(output);
        // `output` holds backslash sequences that the service decodes, while the real newline
        // added here ends a script line. The first text thus arrives as two lines, the second as
        // the marker twice, which must leave the status at ready.
        scenario(std::string("out ") + output + "\nwait-stdin\n");
        launch();
        EXPECT_EQ(await(BackendStatus::ready()), BackendStatus::ready());
        stop_service(&runtime_);
        EXPECT_TRUE(fs::exists(service_folder() / "stdin-ended"));
        // Otherwise the second pass would find the file of the first and prove nothing.
        fs::remove(service_folder() / "stdin-ended");
    }
}

// An ignored signal stays ignored across exec, unlike a handled one, so the launch has to reset it
// for the child.
TEST_F(SupervisorTest, ServiceDoesNotInheritIgnoredSignals) {
    auto previous = ::signal(SIGPIPE, SIG_IGN);  // as the toolkit does in the shell
    scenario("signals\nwait-stdin\n");
    launch();
    ::signal(SIGPIPE, previous);
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(service_folder() / "signals") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    unsigned long long ignored = std::stoull(read_file(service_folder() / "signals"), nullptr, 16);
    // Bit n-1 of the mask is signal n: SIGPIPE is 13 on Linux, so bit 12, 0x1000, must be clear.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(SupervisorTest, ServiceThatEndsAfterReadyIsReportedStoppedWithTheLogPath) {
    // The 300 ms between marker and exit give the 10 ms poll about thirty chances to see ready
    // before it turns to failed.
    scenario("out VELARIN_READY\\n\nsleep 300\nexit 0\n");
    launch();
    EXPECT_EQ(await(BackendStatus::ready()), BackendStatus::ready());
    EXPECT_EQ(await(BackendStatus::failed(stopped_text())), BackendStatus::failed(stopped_text()));
}

TEST_F(SupervisorTest, ServiceThatEndsBeforeReadyFails) {
    scenario("out hello\\n\nexit 3\n");
    launch();
    EXPECT_EQ(await(BackendStatus::failed(stopped_text())), BackendStatus::failed(stopped_text()));
}

TEST_F(SupervisorTest, ClosedOutputFailsWhileTheProcessKeepsRunningUntilStop) {
    scenario("out VELARIN_READY\\n\nclose-stdout\nwait-stdin\n");
    launch();
    EXPECT_EQ(await(BackendStatus::failed(stopped_text())), BackendStatus::failed(stopped_text()));
    // The watcher takes the end of the output as the end of the service, but the failure leaves
    // the process entry in place so that stop_service can still end it.
    std::uint32_t pid = service_id();
    ASSERT_NE(pid, 0u);
    EXPECT_TRUE(process_alive(pid));
    stop_service(&runtime_);
    EXPECT_TRUE(fs::exists(service_folder() / "stdin-ended"));
    EXPECT_FALSE(process_alive(pid));
}

TEST_F(SupervisorTest, StopClosesStdinLeavesTheStatusAndSilencesTheWatcher) {
    scenario("out VELARIN_READY\\n\nwait-stdin\n");
    launch();
    ASSERT_EQ(await(BackendStatus::ready()), BackendStatus::ready());
    auto started = std::chrono::steady_clock::now();
    stop_service(&runtime_);
    EXPECT_LT(std::chrono::steady_clock::now() - started, stop_grace);  // it ended on its own
    EXPECT_TRUE(fs::exists(service_folder() / "stdin-ended"));
    ASSERT_TRUE(await_state_owners(1));  // the watcher saw the end of the output and ended
    // Checked only after the watcher has ended; earlier, a late switch to failed would go
    // unnoticed.
    EXPECT_EQ(status(), BackendStatus::ready());
}

TEST_F(SupervisorTest, ServiceIgnoringStdinIsTerminatedAfterTheGrace) {
    scenario("out VELARIN_READY\\n\nignore-stdin\n");
    launch();
    ASSERT_EQ(await(BackendStatus::ready()), BackendStatus::ready());
    std::uint32_t pid = service_id();
    const auto grace = 300ms;
    auto started = std::chrono::steady_clock::now();
    stop_service(&runtime_, grace);
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, grace);
    EXPECT_LT(took, stop_grace);  // the grace given, not the default one
    EXPECT_FALSE(process_alive(pid));
    EXPECT_EQ(status(), BackendStatus::ready());
}

TEST_F(SupervisorTest, StopTwiceAndStopWithoutServiceDoNothing) {
    stop_service(nullptr);
    stop_service(&runtime_);
    EXPECT_EQ(status(), BackendStatus::starting());
    scenario("wait-stdin\n");
    launch();
    stop_service(&runtime_);
    stop_service(&runtime_);
    EXPECT_EQ(service_id(), 0u);
}

TEST_F(SupervisorTest, PortTakenOnLoopbackRefusesToLaunchAndWritesNoLog) {
    // The kernel completes connections for a listening socket up to its backlog, so the port
    // answers although nothing accepts.
    Listener taken("127.0.0.1", runtime_.port);
    ASSERT_TRUE(taken.listening());
    scenario("out VELARIN_READY\\n\nwait-stdin\n");
    launch();
    EXPECT_EQ(status(), BackendStatus::failed("Le port local " + std::to_string(runtime_.port) +
                                              " est déjà utilisé. Fermez l’autre instance ou le service de "
                                              "développement, puis relancez l’application."));
    EXPECT_EQ(service_id(), 0u);
    // The port is probed before the log is opened, so not even the log's folder appears.
    EXPECT_FALSE(fs::exists(log_file().parent_path()));
    stop_service(&runtime_);  // nothing was launched: nothing to stop
}

TEST_F(SupervisorTest, PortTakenOnAnotherLocalAddressDoesNotCount) {
    // Linux treats the whole 127 block as local, so this bind works without setup. The launch must
    // still go ahead, since the probe looks at 127.0.0.1.
    Listener elsewhere("127.0.0.2", runtime_.port);
    ASSERT_TRUE(elsewhere.listening());
    scenario("out VELARIN_READY\\n\nwait-stdin\n");
    launch();
    EXPECT_EQ(await(BackendStatus::ready()), BackendStatus::ready());
}

TEST_F(SupervisorTest, LogHoldsOnlyTheServiceStandardError) {
    // The last err step runs after stdin has ended, that is during stop_service, so the log must
    // still take output while the service shuts down. Reading it after the stop means that both
    // lines are written.
    scenario("out noise on stdout\\nVELARIN_READY\\n\nerr first problem\\n\nwait-stdin\nerr on its way out\\n\n");
    launch();
    ASSERT_EQ(await(BackendStatus::ready()), BackendStatus::ready());
    stop_service(&runtime_);
    EXPECT_EQ(read_file(log_file()), "first problem\non its way out\n");
}

TEST_F(SupervisorTest, RelaunchAfterStopStartsOverWithANewLogAndWatcher) {
    scenario("out VELARIN_READY\\n\nerr first run\\n\nwait-stdin\nexit 0\n");
    launch();
    ASSERT_EQ(await(BackendStatus::ready()), BackendStatus::ready());
    std::uint32_t first = service_id();
    stop_service(&runtime_);

    // wait-file holds the second service before its marker, so starting is a stable state until
    // the test creates `go`.
    scenario("err second\\n\nwait-file go\nout VELARIN_READY\\n\nwait-stdin\n");
    launch();
    EXPECT_EQ(status(), BackendStatus::starting());
    EXPECT_NE(service_id(), first);
    ASSERT_TRUE(await_state_owners(2));              // the first watcher ended; the second waits for output
    EXPECT_EQ(status(), BackendStatus::starting());  // the first watcher stayed silent
    { std::ofstream go(service_folder() / "go"); }
    EXPECT_EQ(await(BackendStatus::ready()), BackendStatus::ready());
    // The text of the first run is gone because a launch empties the log and does not append.
    EXPECT_EQ(read_file(log_file()), "second\n");
}

// A missing service is named with the folder it was looked for in; the log is already created (empty).
TEST_F(SupervisorTest, MissingExecutableOrFolderNamesTheFileAndTheFolder) {
    const std::string missing_text =
        "Le service local est introuvable : aucun fichier « velarin-hud-service » dans "
        "le dossier « " +
        service_folder().string() + " ». Réinstallez l’application.";
    for (const bool whole_folder : {false, true}) {
        SCOPED_TRACE(whole_folder ? "no service folder" : "no executable");
        if (whole_folder) {
            fs::remove_all(service_folder());
        } else {
            fs::remove(service_folder() / "velarin-hud-service");
        }
        launch();
        EXPECT_EQ(status(), BackendStatus::failed(missing_text));
        EXPECT_EQ(service_id(), 0u);
        EXPECT_TRUE(fs::exists(log_file()));
        EXPECT_EQ(fs::file_size(log_file()), 0u);
    }
}

// A file that is there but cannot be started still gets the system's text.
TEST_F(SupervisorTest, ExecutableThatCannotStartFailsWithTheSystemText) {
    // With no execute bit at all, exec fails with EACCES (13), for root too.
    fs::permissions(service_folder() / "velarin-hud-service", fs::perms::owner_read | fs::perms::owner_write);
    launch();
    EXPECT_EQ(status(),
              BackendStatus::failed("Impossible de lancer le service local (Permission denied (os error 13))."));
}

TEST_F(SupervisorTest, NoDataFolderFailsWithUnknownPath) {
    FolderOs no_data(root_ / "app", std::nullopt);
    launch_service(no_data, runtime_);
    EXPECT_EQ(status(), BackendStatus::failed("unknown path"));
}

TEST_F(SupervisorTest, UncreatableLogFolderFailsWithTheSystemText) {
    fs::create_directories(root_ / "data");
    // The log goes to Velarin/hud below the data folder; a plain file in place of the first folder
    // makes creating the second fail with ENOTDIR (20).
    std::ofstream(root_ / "data" / "Velarin") << "a file where the folder should be";
    launch();
    EXPECT_EQ(status(), BackendStatus::failed("Not a directory (os error 20)"));
}

TEST(BackendStatusJson, VariantsAsThePagesReadThem) {
    EXPECT_EQ(BackendStatus::starting().to_json().dump(), R"({"state":"starting"})");
    EXPECT_EQ(BackendStatus::ready().to_json().dump(), R"({"state":"ready"})");
    // The JSON library sorts object keys, hence message before state.
    EXPECT_EQ(BackendStatus::failed("non").to_json().dump(), R"({"message":"non","state":"failed"})");
}

TEST(PortProbe, ClosedLoopbackPortIsRefusedAtOnce) {
    PosixOs os;
    const auto limit = 30s;
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(os.loopback_port_answers(free_port(), limit));
    // Half of the limit, 15 s, is far more than a refusal takes and still well short of the
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, limit / 2);  // refused, not timed out
}

}  // namespace
}  // namespace velarin
