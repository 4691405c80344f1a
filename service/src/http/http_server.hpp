#pragma once
// Serves the routes over HTTP/1.1 on 127.0.0.1. One thread runs an Asio event loop over every connection and
// reads whole requests with a deadline; a few workers run the routes. An idle or slow client costs a socket, never a
// worker, so it cannot hold up anyone else, and the server stops at once whatever its clients do.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "http_message.hpp"
#include "result.hpp"
#include "routes.hpp"

namespace velarin {

struct ServerLimits {
    std::chrono::milliseconds request_time{5000};  // from a request's first byte to its last
    std::chrono::milliseconds idle_time{5000};     // a kept-alive connection with no request
    std::chrono::milliseconds write_time{10000};   // for the client to take an answer
    std::size_t connections = 512;
    std::size_t workers = 4;
};

class HttpServer {
public:
    explicit HttpServer(Router& router, ServerLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0: a free port); the port taken.
    Result<int> listen(int port);
    // Serves until stop() is called, then closes every connection.
    void serve();
    // May be called from any thread, and before serve().
    void stop();

private:
    struct Connection;
    struct Job {
        std::uint64_t connection = 0;
        HttpRequest request;
        RoutePlan plan;
    };
    struct Done {
        std::uint64_t connection = 0;
        HttpResponse response;
        bool head = false;
        bool keep_alive = true;
    };

    void work();
    void accept_next();
    void on_read(Connection& connection, std::size_t count, const std::error_code& error);
    void on_written(Connection& connection, std::size_t count, const std::error_code& error);
    void send_pending(Connection& connection);
    void take_requests(Connection& connection);
    void answer(Connection& connection, const HttpResponse& response, bool head, bool keep_alive);
    void submit(Connection& connection, HttpRequest request, RoutePlan plan);
    void collect_done();
    // Acts on the deadlines that passed; true when an answer was given meanwhile (check again at once).
    bool check_deadlines(std::optional<std::chrono::steady_clock::time_point>& next);
    // Run after every event: the deadlines, and the timer set to the next one.
    void after_event();
    void update_interest(Connection& connection);
    void close_connection(std::uint64_t id);

    Router& router_;
    ServerLimits limits_;
    asio::io_context loop_{1};
    asio::ip::tcp::acceptor listener_{loop_};
    asio::steady_timer deadline_{loop_};
    std::atomic<bool> stopping_{false};
    bool accept_pending_ = false;
    bool accepting_ = true;
    std::uint64_t next_id_ = 1;
    std::unordered_map<std::uint64_t, std::shared_ptr<Connection>> connections_;

    std::mutex jobs_mutex_;
    // A plain flag, not the workers' stop tokens: ending a wait on a stop token can hang in the Windows build's
    // runtime (a wake-up lost in its semaphore).
    std::condition_variable jobs_changed_;
    bool jobs_closed_ = false;
    std::deque<Job> jobs_;
    std::deque<Done> done_;
    std::vector<std::jthread> workers_;
};

}  // namespace velarin
