// The process contract: ready line, log on stderr only, loopback only, end on closed stdin, durable writes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "service_process.hpp"

namespace velarin::testing {
namespace {

using namespace std::chrono_literals;

// Runs the service as a real child process and judges it from outside, through HTTP answers, its
// log, its exit status and the kernel's socket table. Each test builds a ServiceProcess from
// test_scenario() and checks ready() first, because the port and the HTTP client mean nothing
// before that; two tests expect the start to be refused. The usual order is then requests,
// close_stdin(), wait_exit() and only afterwards the log. The persistence test starts two
// processes in turn on one data folder and passes the revisions of the first run to the checks on
// the second through Written.
TEST(ProcessContract, PrintsOnlyTheReadyLineOnStdoutAndLogsOnStderr) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    auto client = service.client();
    ASSERT_EQ(client->Get("/health")->status, 200);
    EXPECT_EQ(put_json(*client, "/players/p1/note", {{"text", "x"}, {"expected_revision", 0}})->status, 200);
    EXPECT_EQ(client->Get("/nowhere")->status, 404);
    service.close_stdin();
    // The exit has to come before the log is read: the "stopping" line is written during shutdown
    // and could still be absent while the process runs.
    ASSERT_EQ(service.wait_exit(8s), 0);
    EXPECT_EQ(service.standard_output(), "VELARIN_READY\n");
    const std::string log = service.standard_error();
    EXPECT_NE(log.find("listening on 127.0.0.1:"), std::string::npos);
    EXPECT_NE(log.find("PUT /players/p1/note 200"), std::string::npos);
    EXPECT_NE(log.find("stopping: standard input closed"), std::string::npos);
}

TEST(ProcessContract, EscapesControlCharactersOfPathsInTheLog) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    // The client sends this path exactly as written, so the service itself decodes it: %1b%5b31m
    // is a terminal colour sequence, %00 a NUL, %C2%9B the UTF-8 form of the control character
    // U+009B, and %0A a line feed that could start a forged log line.
    EXPECT_EQ(service.client()->Get("/players/%1b%5b31m%00%C2%9Bx%0Aforged%20line/nowhere")->status, 404);
    service.close_stdin();
    ASSERT_TRUE(service.wait_exit(8s).has_value());
    const std::string log = service.standard_error();
    EXPECT_NE(log.find("GET /players/\\x1b[31m\\x00\\u009bx\\x0aforged line/nowhere 404"), std::string::npos) << log;
    // Searching for a char and not a string literal matters for NUL, which would end a literal and
    // leave an empty search text.
    for (const char raw : {'\x1b', '\0'}) EXPECT_EQ(log.find(raw), std::string::npos);
    EXPECT_EQ(log.find("\xc2\x9b"), std::string::npos);
    EXPECT_EQ(log.find("\nforged"), std::string::npos);
}

TEST(ProcessContract, ListensOnLoopbackOnly) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    std::ifstream table("/proc/net/tcp");
    std::string line;
    char wanted[16];
    // The kernel's table writes ports as four upper-case hex digits, so port 8080 is looked for as
    // ":1F90". The colon ties the match to the whole port field.
    std::snprintf(wanted, sizeof wanted, ":%04X", service.port());
    bool found = false;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // The table's heading line is dropped here too, since its fourth word is not a state code.
        if (state != "0A" || !local.ends_with(wanted)) continue;  // 0A: listening
        found = true;
        EXPECT_EQ(local.substr(0, 8), "0100007F") << line;
    }
    EXPECT_TRUE(found);
}

TEST(ProcessContract, EndsWithinEightSecondsWhileConnectionsAreOpen) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    auto idle = service.client();
    idle->set_keep_alive(true);
    ASSERT_EQ(idle->Get("/health")->status, 200);  // leaves a kept-alive connection open
    auto control = service.client();
    // The fault holds one PUT under /players/ for 60 s, far longer than the 8 s allowed for the
    // exit, so the service cannot pass by simply letting the write finish. The GET requests that
    // poll below do not match its method and cannot use it up.
    ASSERT_EQ(control
                  ->Post("/control/faults", R"({"method":"PUT","path":"/players/*","delay_ms":60000,"times":1})",
                         "application/json")
                  ->status,
              200);
    // The held write needs its own thread and its own client, as the call blocks until an answer
    // or a broken connection. If an assertion leaves the test early, the future's destructor waits
    // for this thread; the client's 10 s read timeout keeps that wait bounded.
    auto writer = std::async(std::launch::async, [&] {
        auto client = service.client();
        return put_json(*client, "/players/p1/note", {{"text", "late"}, {"expected_revision", 0}});
    });
    // The fault is used up once the write has reached the service and is being held.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Closing stdin before the write has arrived would only test an idle service, so the loop
    // waits until the fault list is empty.
    while (control->Get("/control/faults")->body != R"({"faults":[]})") {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the delayed write never reached the service";
        std::this_thread::sleep_for(10ms);
    }
    const auto started = std::chrono::steady_clock::now();
    service.close_stdin();
    const auto status = service.wait_exit(8s);
    ASSERT_TRUE(status.has_value()) << "still running 8 s after stdin closed";
    EXPECT_EQ(*status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);
    // The process is gone by now, so its connections are closed and this returns promptly, either
    // with an answer sent during shutdown or with a result that holds none.
    const auto answer = writer.get();
    // The delayed write was not carried out, so it must not be acknowledged.
    EXPECT_TRUE(!answer || answer->status != 200);
}

TEST(ProcessContract, RefusesToStartOnABusyPort) {
    // The address is bound with port 0, which lets the kernel choose a free port; getsockname then
    // tells which one, and the service is given the same number. The socket stays open until the
    // end so that the port remains taken.
    const int blocker = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    socklen_t size = sizeof address;
    ::getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &size);

    ServiceOptions options{test_scenario()};
    options.port = ntohs(address.sin_port);
    ServiceProcess service(options);
    // A refused start does not cost the full 10 s ready timeout: when the child exits, its stdout
    // reaches end of file and the wait stops.
    EXPECT_FALSE(service.ready());
    const auto status = service.wait_exit(5s);
    ASSERT_TRUE(status.has_value());
    EXPECT_NE(*status, 0);
    EXPECT_NE(service.standard_error().find("cannot listen"), std::string::npos);
    ::close(blocker);
}

TEST(ProcessContract, RefusesAnInvalidScenarioWithAClearError) {
    Json scenario = test_scenario();
    scenario["tables"][0].erase("room");
    ServiceProcess service(ServiceOptions{scenario});
    EXPECT_FALSE(service.ready());
    // A timeout yields no value and is turned into 0, so a service that keeps running fails this
    // check just like one that exits with success.
    EXPECT_NE(service.wait_exit(5s).value_or(0), 0);
    EXPECT_NE(service.standard_error().find("tables[0]: missing \"room\""), std::string::npos);
}

// What one run writes and the next run must find again.
struct Written {
    std::int64_t note_revision = 0;
    std::int64_t favorite_revision = 0;
    std::int64_t matches_revision = 0;
    std::int64_t counter_revision = 0;
};

// Performs one write of each kind and records the revisions that the service reported, so the
// later comparison uses acknowledged values and not numbers fixed in the test.
Written write_everything(ServiceProcess& service, const std::string& folder) {
    auto client = service.client();
    Written written;
    auto note = put_json(*client, "/players/p1/note", {{"text", "Relance large"}, {"expected_revision", 0}});
    written.note_revision = Json::parse(note->body)["revision"];
    auto favorite = put_json(*client, "/hands/wm%3AT1%3A100/favorite",
                             {{"is_favorite", true},
                              {"expected_revision", 0},
                              {"expected_generation", 1},
                              {"expected_canonical_hand_id", "c-100"},
                              {"request_id", "r-1"}});
    written.favorite_revision = Json::parse(favorite->body)["revision"];
    EXPECT_EQ(put_json(*client, "/sources/winamax", {{"path", folder}})->status, 200);
    client->Post("/control/hands", R"({"table_identifier":"Table 1"})", "application/json");
    // The matches are read last, after the source and the new hand were sent, so both recorded
    // revisions describe the state that follows all the writes.
    const Json matches = Json::parse(client->Get("/window-matches")->body);
    written.matches_revision = matches["revision"];
    written.counter_revision = matches["matches"][0]["table"]["counter_revision"];
    return written;
}

void expect_found_again(ServiceProcess& service, const Written& written, const std::string& folder) {
    auto client = service.client();
    const Json note = Json::parse(client->Get("/players/p1/note")->body);
    EXPECT_EQ(note["text"], "Relance large");
    EXPECT_EQ(note["revision"], written.note_revision);
    const Json favorite = Json::parse(client->Get("/hands/wm%3AT1%3A100/favorite")->body);
    EXPECT_EQ(favorite["is_favorite"], true);
    EXPECT_EQ(favorite["revision"], written.favorite_revision);
    const Json sources = Json::parse(client->Get("/sources")->body);
    EXPECT_EQ(sources["rooms"]["winamax"]["path"], folder);
    const Json matches = Json::parse(client->Get("/window-matches")->body);
    // The matches revision may move on while the second run starts, so it must only not go back;
    // the counter revision has to be exactly the same.
    EXPECT_GE(matches["revision"].get<std::int64_t>(), written.matches_revision);
    EXPECT_EQ(matches["matches"][0]["table"]["counter_revision"], written.counter_revision);
    // The repeat of an acknowledged favourite write is still recognised.
    auto replay = put_json(*client, "/hands/wm%3AT1%3A100/favorite",
                           {{"is_favorite", true},
                            {"expected_revision", 0},
                            {"expected_generation", 1},
                            {"expected_canonical_hand_id", "c-100"},
                            {"request_id", "r-1"}});
    // The body above repeats the favourite request of write_everything field by field, including
    // request_id "r-1" and expected_revision 0. Change both together, or this is no longer a
    // repeat.
    EXPECT_EQ(Json::parse(replay->body)["replayed"], true);
}

TEST(Persistence, AcknowledgedWritesSurviveARestartAndAKill) {
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "kill -9" : "stdin closed");
        // Both folders are declared outside the inner block so that they outlive the first
        // process. Its own temporary folder is removed with it, which is why the data folder is
        // passed explicitly to both runs.
        TempFolder data, source;
        Written written;
        {
            ServiceOptions options{test_scenario()};
            options.data_folder = data.path();
            ServiceProcess first(options);
            ASSERT_TRUE(first.ready());
            written = write_everything(first, source.path().string());
            // kill_hard() also reaps the child, so the destructor at the end of this block finds
            // nothing to stop. Without the kill, that destructor closes stdin and waits for the
            // exit. Either way the first process has ended before the second opens the data
            // folder.
            if (kill) first.kill_hard();
        }
        ServiceOptions options{test_scenario()};
        options.data_folder = data.path();
        ServiceProcess second(options);
        ASSERT_TRUE(second.ready());
        expect_found_again(second, written, source.path().string());
    }
}

}  // namespace
}  // namespace velarin::testing
