// Connections as clients really make them: slow, idle, held by a delayed route, pipelined, in a burst or
// malformed; and the end of the service whatever they do.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "service_process.hpp"

namespace velarin::testing {
namespace {

using namespace std::chrono_literals;

// Builds the exact bytes of a request, so that a test can join several in one send. Extra headers
// must be whole lines ending in CRLF.
std::string raw_request(const std::string& method, const std::string& path, const std::string& headers = "",
                        const std::string& body = "") {
    std::string text = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers;
    // A PUT or POST states its length even when the body is empty, so "Content-Length: 0" is sent.
    if (!body.empty() || method == "PUT" || method == "POST") {
        text += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    }
    return text + "\r\n" + body;
}

// Connections that send a request one byte at a time, never finishing it on their own.
class Tricklers {
public:
    // Each connection opens with one "G" before the thread starts. The vector is complete by then,
    // so the thread walks it while nothing is being added.
    Tricklers(int port, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            connections_.push_back(std::make_unique<RawConnection>(port));
            connections_.back()->send("G");
        }
        thread_ = std::jthread([this](const std::stop_token& stop) {
            // The closing blank line is left out. The 1029 bytes, one every 200 ms, last over 200
            // seconds, longer than any wait in these tests.
            const std::string rest = "ET /health HTTP/1.1\r\nX-Slow: " + std::string(1000, 'a');
            for (std::size_t next = 0; next < rest.size() && !stop.stop_requested(); ++next) {
                for (auto& connection : connections_) connection->send(rest.substr(next, 1));
                std::this_thread::sleep_for(200ms);
            }
        });
    }
    // The thread member then joins in its own destructor; the loop sees the request after its
    // current round of sends and 200 ms pause.
    ~Tricklers() { thread_.request_stop(); }
    bool all_connected() const {
        return std::all_of(connections_.begin(), connections_.end(), [](const auto& c) { return c->connected(); });
    }
    RawConnection& first() { return *connections_.front(); }

private:
    std::vector<std::unique_ptr<RawConnection>> connections_;
    // Must stay declared after connections_: members are destroyed in reverse order, so the thread
    // has ended before the connections it sends on go away.
    std::jthread thread_;
};

// Two seconds to connect and two to read turn a held-up service into a failed request rather than
// a long wait.
std::unique_ptr<httplib::Client> impatient_client(const ServiceProcess& service) {
    auto client = service.client();
    client->set_connection_timeout(2s);
    client->set_read_timeout(2s);
    return client;
}

TEST(SlowClients, DoNotHoldUpAnyoneElse) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    Tricklers slow(service.port(), 32);
    ASSERT_TRUE(slow.all_connected());
    // Gives the service time to take up the slow connections, so that the requests below really
    // compete with them.
    std::this_thread::sleep_for(300ms);

    auto client = impatient_client(service);
    for (const char* path : {"/health", "/window-matches", "/control/faults"}) {
        auto answer = client->Get(path);
        ASSERT_TRUE(answer) << path << " was not answered while slow clients were connected";
        EXPECT_EQ(answer->status, 200) << path;
    }
    // A write has to get through as well as the reads; revision 0 is that of a note nobody has
    // changed yet.
    EXPECT_EQ(put_json(*client, "/players/p1/note", {{"text", "vite"}, {"expected_revision", 0}})->status, 200);

    // A request that takes too long to arrive is refused and its connection closed.
    const std::string refused = slow.first().read_until_closed(15s);
    // The trickled request would still be incomplete after the 15 s allowed above, so an answer
    // can only come from the service giving up on it.
    EXPECT_EQ(status_of(refused), 408) << refused;
    EXPECT_EQ(Json::parse(body_of(refused), nullptr, false)["error"], "request_timeout");
}

TEST(SlowClients, ADelayedRouteDoesNotHoldUpTheOthers) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    auto client = impatient_client(service);
    // The delay of 60 s is far beyond the client's 2 s limit, so a route stuck behind a delayed
    // one fails the test.
    ASSERT_EQ(client
                  ->Post("/control/faults", R"({"method":"GET","path":"/window-matches","delay_ms":60000})",
                         "application/json")
                  ->status,
              200);
    // More waiting requests than the service has threads.
    std::vector<std::unique_ptr<RawConnection>> waiting;
    // The connections stay in the vector and their answers are not read, which keeps the requests
    // pending until the test ends.
    for (int i = 0; i < 40; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(service.port()));
        ASSERT_TRUE(waiting.back()->send(raw_request("GET", "/window-matches")));
    }
    std::this_thread::sleep_for(300ms);
    auto health = client->Get("/health");
    ASSERT_TRUE(health) << "/health was held up by the delayed route";
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(client->Get("/table-management")->status, 200);
}

// The parameter chooses how the service is asked to stop: true sends SIGTERM, false closes its
// standard input.
class Shutdown : public ::testing::TestWithParam<bool> {};

// Keeps four connections busy in three ways, one idle after an answer, one waiting on a delayed
// route and two still sending, then asks the service to stop.
TEST_P(Shutdown, EndsPromptlyWhateverItsClientsDo) {
    const bool by_signal = GetParam();
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    auto idle = service.client();
    idle->set_keep_alive(true);
    ASSERT_EQ(idle->Get("/health")->status, 200);  // a kept-alive connection stays open
    auto control = service.client();
    // This fault names no method, just the path; its 60 s delay outlasts the whole test.
    ASSERT_EQ(control->Post("/control/faults", R"({"path":"/table-management","delay_ms":60000})", "application/json")
                  ->status,
              200);
    RawConnection delayed(service.port());
    ASSERT_TRUE(delayed.send(raw_request("GET", "/table-management")));
    Tricklers slow(service.port(), 2);
    // Lets the delayed and the slow requests reach the service before it is told to stop.
    std::this_thread::sleep_for(500ms);

    if (by_signal) {
        service.send_signal(SIGTERM);
    } else {
        service.close_stdin();
    }
    // Before, the slow clients kept it running until the supervisor's 8 s ran out.
    const auto status = service.wait_exit(3s);
    ASSERT_TRUE(status.has_value()) << "still running 3 s after being asked to stop";
    EXPECT_EQ(*status, 0);
    // Read after the exit, when the closing "stopped" line has been written too.
    const std::string log = service.standard_error();
    EXPECT_NE(log.find(by_signal ? "stopping: SIGTERM" : "stopping: standard input closed"), std::string::npos);
    EXPECT_NE(log.find("stopped"), std::string::npos);
    EXPECT_EQ(status_of(delayed.read_until_closed(2s)), 0);  // the delayed route never ran
}

// Names the two runs by their trigger, so a failure reads "Sigterm" or "StdinClosed" instead of an
// index.
INSTANTIATE_TEST_SUITE_P(Request, Shutdown, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Sigterm" : "StdinClosed"; });

TEST(Pipelining, EveryRequestOfABatchIsAnsweredInOrder) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    RawConnection connection(service.port());
    // Five requests leave in one send. The third reads the note that the second writes, so running
    // them out of order would show, and the 404 in fourth place must not end the connection.
    ASSERT_TRUE(connection.send(raw_request("GET", "/health") +
                                raw_request("PUT", "/players/p1/note", "", R"({"text":"pipe","expected_revision":0})") +
                                raw_request("GET", "/players/p1/note") + raw_request("GET", "/nowhere") +
                                raw_request("GET", "/health", "Connection: close\r\n")));
    std::vector<int> statuses;
    std::vector<std::string> bodies;
    for (int i = 0; i < 5; ++i) {
        const std::string answer = connection.read_answer(5s);
        statuses.push_back(status_of(answer));
        bodies.push_back(body_of(answer));
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200, 200, 404, 200}));
    EXPECT_EQ(Json::parse(bodies[2], nullptr, false)["text"], "pipe");
    // An empty rest also shows that no sixth answer followed.
    EXPECT_EQ(connection.read_until_closed(2s), "");  // closed after the last, as it asked
}

// Stops the process and opens 64 connections: the kernel completes their handshakes without it, as
// long as the listening socket's backlog has room.
TEST(Connections, ABurstWaitsInTheQueueWhileTheServiceIsBusy) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    service.send_signal(SIGSTOP);  // accepts nothing meanwhile; the system queues what its backlog allows
    std::vector<int> sockets;
    for (int i = 0; i < 64; ++i) {
        // Non-blocking, so that one connection which gets no place in the queue does not hold up
        // the attempts after it.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(service.port()));
        const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // EINPROGRESS is the normal answer of a non-blocking connect whose handshake is still
        // under way.
        EXPECT_TRUE(connected == 0 || errno == EINPROGRESS) << std::strerror(errno);
        sockets.push_back(fd);
    }
    // Each connection gets until a common deadline well under the client's first SYN retry (one second).
    const auto deadline = std::chrono::steady_clock::now() + 500ms;
    int established = 0;
    for (const int fd : sockets) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd descriptor{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        // A negative timeout would make poll wait without limit, hence the floor of 0 once the
        // deadline has passed. A failed connect also wakes poll, so SO_ERROR decides whether the
        // socket is really connected.
        if (::poll(&descriptor, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && !error)
            ++established;
    }
    // Resumed before the count is checked, and the check is an EXPECT, so the sockets are closed
    // and the service asked again even when it fails.
    service.send_signal(SIGCONT);
    // With a backlog of 5 the rest would wait for the client's SYN retry, a second or more.
    EXPECT_EQ(established, 64);
    for (const int fd : sockets) ::close(fd);
    // The 64 connections closed without a request must leave the service able to answer.
    EXPECT_EQ(service.client()->Get("/health")->status, 200);
}

TEST(Requests, UnreadableOnesAreRefusedWithAClearErrorAndLoseNothing) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    const std::string host = "Host: 127.0.0.1\r\n";
    // A valid start of a PUT, left open after its headers so that each case can add its own faulty
    // length.
    const std::string note = "PUT /players/p1/note HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n";
    struct Case {
        std::string bytes;
        int status;
        const char* error;
    };
    // Two equal Content-Length headers are refused although they agree and the body "{}   " really
    // has 5 bytes. Chunked bodies get 411, since a length is required.
    const Case cases[] = {
        {"BLAH\r\n\r\n", 400, "bad_request"},
        {"GET health HTTP/1.1\r\n" + host + "\r\n", 400, "bad_request"},
        {"GET /health HTTP/1.1\r\n" + host + "No colon here\r\n\r\n", 400, "bad_request"},
        {"GET /health HTTP/1.1\r\n" + host + " folded: line\r\n\r\n", 400, "bad_request"},
        {"GET /health HTTP/2.0\r\n" + host + "\r\n", 505, "http_version_not_supported"},
        {note + "Transfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\n0\r\n\r\n", 411, "length_required"},
        {note + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n{}   ", 400, "bad_request"},
        {note + "Content-Length: -1\r\n\r\n", 400, "bad_request"},
        {note + "Content-Length: 99999999999\r\n\r\n", 413, "payload_too_large"},  // answered before any body
        {"GET /health HTTP/1.1\r\n" + host + "X-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431,
         "headers_too_large"},
    };
    for (const Case& c : cases) {
        // Cut to 60 bytes because one case carries a header of 20000.
        SCOPED_TRACE(c.bytes.substr(0, 60));
        // Each case needs a connection of its own, as the service is expected to close it after
        // refusing.
        RawConnection connection(service.port());
        ASSERT_TRUE(connection.send(c.bytes));
        const std::string answer = connection.read_until_closed(5s);
        EXPECT_EQ(status_of(answer), c.status) << answer.substr(0, 200);
        const Json body = Json::parse(body_of(answer), nullptr, false);
        EXPECT_EQ(body["error"], c.error);
        EXPECT_TRUE(body["detail"].is_string());
    }
    auto client = service.client();
    // Revision 0 shows that none of the refused PUT requests changed the note.
    EXPECT_EQ(Json::parse(client->Get("/players/p1/note")->body)["revision"], 0);
    EXPECT_EQ(client->Get("/health")->status, 200);
}

TEST(Requests, ContinueAndHeadAreAnsweredAsHttpSays) {
    ServiceProcess service(ServiceOptions{test_scenario()});
    ASSERT_TRUE(service.ready());
    RawConnection connection(service.port());
    const std::string body = R"({"text":"attendu","expected_revision":0})";
    // Sends the headers alone and holds the body back, as a client does that waits for the interim
    // answer.
    ASSERT_TRUE(
        connection.send("PUT /players/p1/note HTTP/1.1\r\nHost: 127.0.0.1\r\nExpect: 100-continue\r\n"
                        "Content-Type: application/json\r\nContent-Length: " +
                        std::to_string(body.size()) + "\r\n\r\n"));
    // The 100 has to arrive before the body is sent; the final 200 is a second answer on the same
    // connection.
    EXPECT_EQ(status_of(connection.read_answer(3s)), 100);
    ASSERT_TRUE(connection.send(body));
    EXPECT_EQ(status_of(connection.read_answer(3s)), 200);

    // Reuses the connection after the PUT, and asks for its close so that the read below has an
    // end.
    ASSERT_TRUE(connection.send("HEAD /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    const std::string head = connection.read_until_closed(3s);
    EXPECT_EQ(status_of(head), 200);
    // HEAD carries the headers a GET would have, the length included, but no body after them.
    EXPECT_NE(head.find("Content-Length: "), std::string::npos);
    EXPECT_EQ(body_of(head), "");
}

}  // namespace
}  // namespace velarin::testing
