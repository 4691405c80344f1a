#pragma once
// Serves the routes over HTTP/1.1 on 127.0.0.1. One thread waits on every connection at once and reads whole
// requests with a deadline; a few workers run the routes. An idle or slow client costs a socket, never a worker,
// so it cannot hold up anyone else, and the server stops at once whatever its clients do.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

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

    void work(const std::stop_token& stop);
    void accept_all();
    void on_readable(Connection& connection);
    void on_writable(Connection& connection);
    void take_requests(Connection& connection);
    void answer(Connection& connection, const HttpResponse& response, bool head, bool keep_alive);
    void submit(Connection& connection, HttpRequest request, RoutePlan plan);
    void collect_done();
    // Acts on the deadlines that passed; the time until the next one, in ms (-1: none).
    int check_deadlines();
    void update_interest(Connection& connection);
    void close_connection(std::uint64_t id);

    Router& router_;
    ServerLimits limits_;
    int listener_ = -1;
    int epoll_ = -1;
    int wake_ = -1;  // an eventfd: stop() and finished jobs
    std::atomic<bool> stopping_{false};
    bool accepting_ = true;
    std::uint64_t next_id_ = 1;
    std::unordered_map<std::uint64_t, std::unique_ptr<Connection>> connections_;

    std::mutex jobs_mutex_;
    std::condition_variable_any jobs_changed_;
    std::deque<Job> jobs_;
    std::deque<Done> done_;
    std::vector<std::jthread> workers_;
};

}  // namespace velarin
