/*
 * Runs the connections on one loop thread and hands routes to worker threads. Bytes read go
 * through take_requests, which answers at once or submits a job; a worker runs it and posts back
 * to the loop, where collect_done queues the answer and send_pending writes it. The mutex guards
 * the two queues and the closing flag; connections belong to the loop thread, so workers carry a
 * connection's id and never touch the connection. listen() must succeed before serve(), which
 * blocks until stop().
 */
#include "http_server.hpp"

#include <array>
#include <optional>

#include <asio/post.hpp>

namespace velarin {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes read ahead of the request being served (pipelining), and answers not yet taken, before the connection
// stops being read.
constexpr std::size_t kMaxPendingInput = kMaxHeaderBytes + kMaxBodyBytes + std::size_t{16} * 1024;
// Once `out` reaches this size no further pipelined request is taken until it has drained. It is a
// threshold, not a cap: one answer may go beyond it.
constexpr std::size_t kMaxPendingOutput = std::size_t{1024} * 1024;
// Bytes handed to one write; the rest of `out` may grow meanwhile. Large enough for a window-matches answer of 12
// full tables (about 350 KB) to go in two writes: each write moves the rest of `out` to its front.
constexpr std::size_t kWriteChunk = std::size_t{256} * 1024;

bool out_of_descriptors(const std::error_code& error) {
    return error == std::errc::too_many_files_open || error == std::errc::too_many_files_open_in_system;
}

}  // namespace

// State of one client, used on the loop thread alone and therefore without a lock. A pending read
// or write holds a shared pointer to it, so it can outlive its entry in connections_.
struct HttpServer::Connection {
    explicit Connection(asio::ip::tcp::socket s) : socket(std::move(s)) {}

    std::uint64_t id = 0;
    asio::ip::tcp::socket socket;
    std::array<char, std::size_t{16} * 1024> buffer{};
    std::string sending;  // the bytes of the write under way, the head of `out`
    // These two flags allow at most one read and one write under way; a second write could
    // interleave its bytes with the first.
    bool reading = false;
    bool writing = false;
    std::string address;
    std::string in;
    // Bytes stay here until a write reports them sent, so an empty `out` means that nothing is
    // left to deliver.
    std::string out;
    bool busy = false;         // a request is waiting for its delay or with a worker
    bool close_after = false;  // close once `out` is sent
    bool peer_closed = false;  // the client sent everything it will send
    bool continue_sent = false;
    Clock::time_point request_started{};  // first byte of the request being read
    Clock::time_point idle_since{};
    // Set when `out` goes from empty to filled, not at each write: a client taking a few bytes at
    // a time does not extend its deadline.
    Clock::time_point writing_since{};
    std::optional<Clock::time_point> delayed_until;
    // Set and cleared together with delayed_until. Because the job lives in the connection,
    // closing the connection drops it before it runs.
    std::optional<Job> delayed;
};

HttpServer::HttpServer(Router& router, ServerLimits limits) : router_(router), limits_(limits) {}

HttpServer::~HttpServer() = default;

Result<int> HttpServer::listen(int port) {
    // Binding to the loopback address keeps the server out of reach of other machines.
    const asio::ip::tcp::endpoint endpoint(asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port));
    std::error_code error;
    listener_.open(endpoint.protocol(), error);
#ifndef _WIN32
    // Connections closed by this side wait in TIME_WAIT; they must not keep the next copy from binding the port.
    // (Windows binds over TIME_WAIT anyway, and there the option would let another program take the port.)
    if (!error) listener_.set_option(asio::socket_base::reuse_address(true), error);
#endif
    if (!error) listener_.bind(endpoint, error);
    if (!error) listener_.listen(asio::socket_base::max_listen_connections, error);
    if (error) return fail(error.message());
    // Asks the socket for its port, since with port 0 the system has chosen one.
    const auto bound = listener_.local_endpoint(error);
    if (error) return fail(error.message());
    return static_cast<int>(bound.port());
}

void HttpServer::stop() {
    // The flag is set before the posted call, so handlers that still run ahead of it do nothing.
    // Called before serve(), the posted handler waits in the loop and makes run() return at once.
    stopping_ = true;
    asio::post(loop_, [this] { loop_.stop(); });
}

void HttpServer::serve() {
    for (std::size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
    accept_next();
    after_event();
    loop_.run();
    // Routes already running finish (a write that started is completed); queued and delayed ones never start.
    {
        // Closing under the mutex keeps a worker from missing the wake-up between testing its
        // condition and going to sleep.
        std::lock_guard lock(jobs_mutex_);
        jobs_.clear();
        jobs_closed_ = true;
    }
    jobs_changed_.notify_all();
    // Destroying the threads joins them, so after this line done_ holds its last entries and no
    // worker posts any more.
    workers_.clear();
    // The operations under way end; their handlers only count the bytes that left.
    std::error_code ignored;
    listener_.close(ignored);
    deadline_.cancel();
    for (auto& [id, connection] : connections_) connection->socket.cancel(ignored);
    // A stopped loop runs nothing until it is restarted. This must precede the final send: the
    // handlers erase from `out` what was already written, which would otherwise go out twice.
    loop_.restart();
    loop_.poll();
    collect_done();
    for (auto& [id, connection] : connections_) {
        if (connection->out.empty()) continue;
        // One non-blocking attempt per connection: a client that does not read cannot hold up the
        // shutdown, and what its socket buffer does not take is lost.
        connection->socket.non_blocking(true, ignored);
        connection->socket.send(asio::buffer(connection->out), 0, ignored);
    }
    connections_.clear();
}

void HttpServer::work() {
    while (true) {
        Job job;
        {
            std::unique_lock lock(jobs_mutex_);
            jobs_changed_.wait(lock, [&] { return jobs_closed_ || !jobs_.empty(); });
            // Closing is tested before the queue, so jobs still waiting are abandoned.
            if (jobs_closed_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // The route runs without the lock, so the other workers can take and finish jobs
        // meanwhile.
        Done done{job.connection, router_.run(job.request, job.plan), job.request.method == "HEAD",
                  job.request.keeps_alive()};
        {
            std::lock_guard lock(jobs_mutex_);
            done_.push_back(std::move(done));
        }
        // Moves the answer to the loop thread. One call may collect the answers of several
        // workers, and the later ones then find nothing. When stopping, serve() collects instead.
        asio::post(loop_, [this] {
            if (stopping_) return;
            collect_done();
            after_event();
        });
    }
}

void HttpServer::accept_next() {
    // accept_pending_ keeps a single accept under way, as this is also called from
    // close_connection.
    if (!accepting_ || accept_pending_ || stopping_) return;
    accept_pending_ = true;
    listener_.async_accept([this](const std::error_code& error, asio::ip::tcp::socket socket) {
        accept_pending_ = false;
        if (stopping_ || error == asio::error::operation_aborted) return;
        if (out_of_descriptors(error)) {
            // Wait for a connection to end rather than spin on the listener.
            accepting_ = false;
            return;
        }
        // Over the limit the socket is simply destroyed when the handler returns, which closes it
        // without an answer, and accepting goes on.
        if (!error && connections_.size() < limits_.connections) {
            auto connection = std::make_shared<Connection>(std::move(socket));
            // Ids are counted up and not reused, so a late answer for a closed connection cannot
            // reach a newer one.
            connection->id = next_id_++;
            std::error_code ignored;
            // An answer's last segment is sent at once, not held until the client acknowledges the ones before
            // (which it may delay by 40 ms).
            connection->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
            connection->address = connection->socket.remote_endpoint(ignored).address().to_string();
            connection->idle_since = Clock::now();
            const auto id = connection->id;
            connections_.emplace(id, connection);
            update_interest(*connection);
        }
        accept_next();
        after_event();
    });
}

void HttpServer::on_read(Connection& connection, std::size_t count, const std::error_code& error) {
    const std::uint64_t id = connection.id;
    if (!error) {
        // The clock starts with the first byte and is not reset by later ones, so sending slowly
        // does not buy more time.
        if (connection.in.empty()) connection.request_started = Clock::now();
        connection.in.append(connection.buffer.data(), count);
    } else if (error == asio::error::eof) {
        // End of input does not end the connection: requests already received are still answered.
        connection.peer_closed = true;
    } else {
        return close_connection(id);
    }
    take_requests(connection);
    // take_requests may have closed the connection, so the id, copied beforehand, is looked up
    // before going on.
    if (!connections_.contains(id)) return;
    // A client that has said everything and waits for nothing more is done.
    if (connection.peer_closed && !connection.busy && connection.out.empty()) return close_connection(id);
    update_interest(connection);
}

void HttpServer::on_written(Connection& connection, std::size_t count, const std::error_code& error) {
    if (error) return close_connection(connection.id);
    // The write may have taken less than it was offered; whatever remains goes into the next one.
    connection.out.erase(0, count);
    send_pending(connection);
}

void HttpServer::send_pending(Connection& connection) {
    const std::uint64_t id = connection.id;
    if (connection.out.empty()) {
        if (connection.close_after || (connection.peer_closed && !connection.busy)) return close_connection(id);
        // The idle time counts from the last byte sent, not from the request.
        connection.idle_since = Clock::now();
        // Requests that were read ahead while this one was being served would otherwise wait for
        // another read to wake them.
        take_requests(connection);
        if (!connections_.contains(id)) return;
    }
    update_interest(connection);
}

void HttpServer::take_requests(Connection& connection) {
    // While a request is busy no other is taken, which keeps pipelined answers in the order of
    // their requests.
    while (!connection.busy && !connection.close_after && connection.out.size() < kMaxPendingOutput &&
           !connection.in.empty()) {
        Parsed parsed = parse_request(connection.in);
        if (parsed.kind == Parsed::Kind::incomplete) {
            // The same headers are parsed again on each read until the body is complete; the flag
            // keeps the interim answer from being repeated.
            if (parsed.expects_continue && !connection.continue_sent) {
                connection.continue_sent = true;
                if (connection.out.empty()) connection.writing_since = Clock::now();
                connection.out += "HTTP/1.1 100 Continue\r\n\r\n";
            }
            if (connection.peer_closed) connection.close_after = true;  // it will never be whole
            break;
        }
        HttpRequest& request = parsed.request;
        request.remote_address = connection.address;
        request.received = connection.request_started;
        if (parsed.kind == Parsed::Kind::refused) {
            // Where the next request begins is unknown after a refusal, so the remaining input is
            // dropped and the connection closes.
            connection.in.clear();
            answer(connection, router_.refusal(request, parsed.status, parsed.code, parsed.detail), false, false);
            break;
        }
        connection.in.erase(0, parsed.used);
        connection.continue_sent = false;
        if (!connection.in.empty()) connection.request_started = Clock::now();
        // Runs on the loop thread and gives either a finished response or a plan for a worker.
        // Finished ones let the loop continue, so several answers may gather in `out`.
        auto screened = router_.screen(request);
        if (auto* response = std::get_if<HttpResponse>(&screened)) {
            answer(connection, *response, request.method == "HEAD", request.keeps_alive());
            continue;
        }
        submit(connection, std::move(request), std::get<RoutePlan>(std::move(screened)));
    }
    // Covers a dropped answer and an input that ended in mid-request: with nothing to write, no
    // write handler would come to close it.
    if (connection.close_after && connection.out.empty()) close_connection(connection.id);
}

void HttpServer::submit(Connection& connection, HttpRequest request, RoutePlan plan) {
    connection.busy = true;
    // Read before the plan is moved into the job.
    const auto delay = plan.delay();
    Job job{connection.id, std::move(request), std::move(plan)};
    if (delay.count() > 0) {
        // No worker sleeps through the delay; check_deadlines queues the job once the time has
        // come.
        connection.delayed_until = Clock::now() + delay;
        connection.delayed = std::move(job);
        return;
    }
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.push_back(std::move(job));
    }
    jobs_changed_.notify_one();
}

void HttpServer::answer(Connection& connection, const HttpResponse& response, bool head, bool keep_alive) {
    connection.busy = false;
    if (response.ending != Ending::keep || !keep_alive) connection.close_after = true;
    // Answers queued earlier are still sent before the connection closes.
    if (response.ending == Ending::drop) return;
    std::string bytes = serialize_response(response, head);
    if (response.ending == Ending::truncate && !head) {
        // Keeps the first half of the body, rounded down, while Content-Length still gives the
        // full size: of 101 bytes, 51 are cut and 50 sent.
        bytes.resize(bytes.size() - (response.body.size() - response.body.size() / 2));
    }
    if (connection.out.empty()) connection.writing_since = Clock::now();
    connection.out += bytes;
}

void HttpServer::collect_done() {
    std::deque<Done> done;
    {
        std::lock_guard lock(jobs_mutex_);
        // Swapping keeps the lock short; answering happens after it is released.
        done.swap(done_);
    }
    for (Done& finished : done) {
        auto found = connections_.find(finished.connection);
        if (found == connections_.end()) continue;  // the client left meanwhile
        Connection& connection = *found->second;
        answer(connection, finished.response, finished.head, finished.keep_alive);
        // During shutdown the bytes are only queued, as no asynchronous write would complete any
        // more; serve() sends them.
        if (stopping_) continue;
        send_pending(connection);
    }
}

bool HttpServer::check_deadlines(std::optional<Clock::time_point>& next) {
    const auto now = Clock::now();
    next.reset();
    const auto consider = [&](Clock::time_point deadline) {
        if (!next || deadline < *next) next = deadline;
    };
    // Ids are gathered first because closing erases from the map being walked. Each id lands in at
    // most one list, so closing the expired ones leaves the late ones findable.
    std::vector<std::uint64_t> expired, late;
    for (auto& [id, connection] : connections_) {
        Connection& c = *connection;
        if (c.delayed_until) {
            if (*c.delayed_until <= now) {
                c.delayed_until.reset();
                {
                    std::lock_guard lock(jobs_mutex_);
                    jobs_.push_back(std::move(*c.delayed));
                }
                c.delayed.reset();
                jobs_changed_.notify_one();
            } else {
                consider(*c.delayed_until);
            }
        }
        if (!c.out.empty()) {
            const auto deadline = c.writing_since + limits_.write_time;
            if (deadline <= now) {
                expired.push_back(id);
                continue;
            }
            consider(deadline);
        }
        // A busy connection is waiting for the server, so no read or idle deadline applies to it.
        if (c.busy || c.close_after) continue;
        if (!c.in.empty()) {
            const auto deadline = c.request_started + limits_.request_time;
            if (deadline <= now) {
                late.push_back(id);
            } else {
                consider(deadline);
            }
        } else if (c.out.empty()) {
            const auto deadline = c.idle_since + limits_.idle_time;
            if (deadline <= now) {
                expired.push_back(id);
            } else {
                consider(deadline);
            }
        }
    }
    for (const std::uint64_t id : expired) close_connection(id);
    for (const std::uint64_t id : late) {
        Connection& connection = *connections_.at(id);
        HttpRequest partial;
        partial.remote_address = connection.address;
        partial.received = connection.request_started;
        connection.in.clear();
        answer(connection, router_.refusal(partial, 408, "request_timeout", "Requête trop lente."), false, false);
        send_pending(connection);
    }
    // A late client's answer has a write deadline that `next` does not include yet. The repeat
    // ends because answering set close_after, so the client is not found late again.
    return !late.empty();
}

void HttpServer::after_event() {
    if (stopping_) return;
    std::optional<Clock::time_point> next;
    while (check_deadlines(next)) {}
    if (!next) {
        deadline_.cancel();
        return;
    }
    // Moving the expiry cancels the earlier wait, whose handler then gets an error and does
    // nothing, so just the latest one acts.
    deadline_.expires_at(*next);
    deadline_.async_wait([this](const std::error_code& error) {
        if (!error) after_event();
    });
}

void HttpServer::update_interest(Connection& connection) {
    // The handlers share ownership, so the buffers they read into or write from exist until the
    // operation ends, even if the connection is closed first.
    const std::shared_ptr<Connection> self = connections_.at(connection.id);
    const auto current = [this, self] {
        const auto found = connections_.find(self->id);
        return !stopping_ && found != connections_.end() && found->second == self;
    };
    // At 96 KiB of unread input reading pauses and TCP slows the client down. The last read may
    // overshoot by up to one 16 KiB buffer.
    if (!connection.reading && !connection.peer_closed && connection.in.size() < kMaxPendingInput) {
        connection.reading = true;
        connection.socket.async_read_some(asio::buffer(connection.buffer),
                                          [this, self, current](const std::error_code& error, std::size_t count) {
                                              self->reading = false;
                                              if (!current()) return;
                                              on_read(*self, count, error);
                                              after_event();
                                          });
    }
    if (!connection.writing && !connection.out.empty()) {
        connection.writing = true;
        // A copy is needed because `out` may grow and reallocate during the write. With 600 KiB
        // queued, full writes would carry 256, 256 and 88 KiB.
        connection.sending.assign(connection.out, 0, std::min(connection.out.size(), kWriteChunk));
        connection.socket.async_write_some(asio::buffer(connection.sending),
                                           [this, self, current](const std::error_code& error, std::size_t count) {
                                               self->writing = false;
                                               if (!current()) {
                                                   // Stopping: what left is not sent again.
                                                   if (!error) self->out.erase(0, count);
                                                   return;
                                               }
                                               on_written(*self, count, error);
                                               after_event();
                                           });
    }
}

// An id that is already gone is ignored. After this call a caller holding a Connection reference
// must look the id up before using it again.
void HttpServer::close_connection(std::uint64_t id) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    std::error_code ignored;
    found->second->socket.close(ignored);
    connections_.erase(found);
    // The freed descriptor makes accepting possible again after it was paused for lack of one.
    if (!accepting_ && !stopping_) {
        accepting_ = true;
        accept_next();
    }
}

}  // namespace velarin
