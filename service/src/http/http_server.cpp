#include "http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace velarin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kListenerId = 0;
constexpr std::uint64_t kWakeId = ~std::uint64_t{0};
// Bytes read ahead of the request being served (pipelining), and answers not yet taken, before the connection
// stops being read.
constexpr std::size_t kMaxPendingInput = kMaxHeaderBytes + kMaxBodyBytes + std::size_t{16} * 1024;
constexpr std::size_t kMaxPendingOutput = std::size_t{1024} * 1024;

int milliseconds_until(Clock::time_point deadline, Clock::time_point now) {
    if (deadline <= now) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count());
}

}  // namespace

struct HttpServer::Connection {
    std::uint64_t id = 0;
    int fd = -1;
    std::string address;
    std::string in;
    std::string out;
    std::uint32_t interest = 0;
    bool busy = false;         // a request is waiting for its delay or with a worker
    bool close_after = false;  // close once `out` is sent
    bool peer_closed = false;  // the client sent everything it will send
    bool continue_sent = false;
    Clock::time_point request_started{};  // first byte of the request being read
    Clock::time_point idle_since{};
    Clock::time_point writing_since{};
    std::optional<Clock::time_point> delayed_until;
    std::optional<Job> delayed;

    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

HttpServer::HttpServer(Router& router, ServerLimits limits) : router_(router), limits_(limits) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kWakeId;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event);
}

HttpServer::~HttpServer() {
    connections_.clear();
    if (listener_ >= 0) ::close(listener_);
    ::close(wake_);
    ::close(epoll_);
}

Result<int> HttpServer::listen(int port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return fail(std::strerror(errno));
    // Connections closed by this side wait in TIME_WAIT; they must not keep the next copy from binding the port.
    int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, SOMAXCONN) != 0) {
        return fail(std::strerror(errno));
    }
    socklen_t size = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kListenerId;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event);
    return static_cast<int>(ntohs(address.sin_port));
}

void HttpServer::stop() {
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

void HttpServer::serve() {
    for (std::size_t i = 0; i < limits_.workers; ++i) {
        workers_.emplace_back([this](const std::stop_token& stop) { work(stop); });
    }
    epoll_event events[64];
    while (!stopping_) {
        const int timeout = check_deadlines();
        const int count = ::epoll_wait(epoll_, events, 64, timeout);
        if (count < 0 && errno != EINTR) break;
        for (int i = 0; i < count && !stopping_; ++i) {
            const std::uint64_t id = events[i].data.u64;
            if (id == kWakeId) {
                std::uint64_t value = 0;
                [[maybe_unused]] const auto read = ::read(wake_, &value, sizeof value);
                collect_done();
            } else if (id == kListenerId) {
                accept_all();
            } else if (auto found = connections_.find(id); found != connections_.end()) {
                Connection& connection = *found->second;
                // Hang-up or error: the connection was reset, nothing more can be read or sent on it.
                if (events[i].events & (EPOLLHUP | EPOLLERR)) {
                    close_connection(id);
                    continue;
                }
                if (events[i].events & EPOLLIN) on_readable(connection);
                if (connections_.contains(id) && (events[i].events & EPOLLOUT)) on_writable(connection);
            }
        }
    }
    // Routes already running finish (a write that started is completed); queued and delayed ones never start.
    {
        std::lock_guard lock(jobs_mutex_);
        jobs_.clear();
    }
    for (std::jthread& worker : workers_) worker.request_stop();
    jobs_changed_.notify_all();
    workers_.clear();
    collect_done();
    for (auto& [id, connection] : connections_) {
        if (!connection->out.empty()) {
            [[maybe_unused]] const auto sent =
                ::send(connection->fd, connection->out.data(), connection->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    connections_.clear();
}

void HttpServer::work(const std::stop_token& stop) {
    while (true) {
        Job job;
        {
            std::unique_lock lock(jobs_mutex_);
            if (!jobs_changed_.wait(lock, stop, [&] { return !jobs_.empty(); })) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Done done{job.connection, router_.run(job.request, job.plan), job.request.method == "HEAD",
                  job.request.keeps_alive()};
        {
            std::lock_guard lock(jobs_mutex_);
            done_.push_back(std::move(done));
        }
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }
}

void HttpServer::accept_all() {
    while (accepting_) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: wait for a connection to end rather than spin on the listener.
                accepting_ = false;
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_, nullptr);
            }
            return;
        }
        if (connections_.size() >= limits_.connections) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->id = next_id_++;
        connection->fd = fd;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        connection->address = text;
        connection->idle_since = Clock::now();
        connection->interest = EPOLLIN;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = connection->id;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        connections_.emplace(connection->id, std::move(connection));
    }
}

void HttpServer::on_readable(Connection& connection) {
    const std::uint64_t id = connection.id;
    char buffer[16 * 1024];
    while (connection.in.size() < kMaxPendingInput && !connection.peer_closed) {
        const ssize_t count = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (count > 0) {
            if (connection.in.empty()) connection.request_started = Clock::now();
            connection.in.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            connection.peer_closed = true;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            return close_connection(id);
        }
    }
    take_requests(connection);
    if (!connections_.contains(id)) return;
    // A client that has said everything and waits for nothing more is done.
    if (connection.peer_closed && !connection.busy && connection.out.empty()) return close_connection(id);
    update_interest(connection);
}

void HttpServer::on_writable(Connection& connection) {
    const std::uint64_t id = connection.id;
    while (!connection.out.empty()) {
        const ssize_t sent = ::send(connection.fd, connection.out.data(), connection.out.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            connection.out.erase(0, static_cast<std::size_t>(sent));
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else {
            return close_connection(id);
        }
    }
    if (connection.out.empty()) {
        if (connection.close_after || (connection.peer_closed && !connection.busy)) return close_connection(id);
        connection.idle_since = Clock::now();
        take_requests(connection);
        if (!connections_.contains(id)) return;
    }
    update_interest(connection);
}

void HttpServer::take_requests(Connection& connection) {
    while (!connection.busy && !connection.close_after && connection.out.size() < kMaxPendingOutput &&
           !connection.in.empty()) {
        Parsed parsed = parse_request(connection.in);
        if (parsed.kind == Parsed::Kind::incomplete) {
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
            connection.in.clear();
            answer(connection, router_.refusal(request, parsed.status, parsed.code, parsed.detail), false, false);
            break;
        }
        connection.in.erase(0, parsed.used);
        connection.continue_sent = false;
        if (!connection.in.empty()) connection.request_started = Clock::now();
        auto screened = router_.screen(request);
        if (auto* response = std::get_if<HttpResponse>(&screened)) {
            answer(connection, *response, request.method == "HEAD", request.keeps_alive());
            continue;
        }
        submit(connection, std::move(request), std::get<RoutePlan>(std::move(screened)));
    }
    if (connection.close_after && connection.out.empty()) close_connection(connection.id);
}

void HttpServer::submit(Connection& connection, HttpRequest request, RoutePlan plan) {
    connection.busy = true;
    const auto delay = plan.delay();
    Job job{connection.id, std::move(request), std::move(plan)};
    if (delay.count() > 0) {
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
    if (response.ending == Ending::drop) return;
    std::string bytes = serialize_response(response, head);
    if (response.ending == Ending::truncate && !head) {
        bytes.resize(bytes.size() - (response.body.size() - response.body.size() / 2));
    }
    if (connection.out.empty()) connection.writing_since = Clock::now();
    connection.out += bytes;
}

void HttpServer::collect_done() {
    std::deque<Done> done;
    {
        std::lock_guard lock(jobs_mutex_);
        done.swap(done_);
    }
    for (Done& finished : done) {
        auto found = connections_.find(finished.connection);
        if (found == connections_.end()) continue;  // the client left meanwhile
        Connection& connection = *found->second;
        answer(connection, finished.response, finished.head, finished.keep_alive);
        if (stopping_) continue;
        on_writable(connection);
    }
}

int HttpServer::check_deadlines() {
    const auto now = Clock::now();
    std::optional<Clock::time_point> next;
    const auto consider = [&](Clock::time_point deadline) {
        if (!next || deadline < *next) next = deadline;
    };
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
        on_writable(connection);
    }
    if (!late.empty()) return 0;
    return next ? milliseconds_until(*next, now) : -1;
}

void HttpServer::update_interest(Connection& connection) {
    std::uint32_t wanted = 0;
    if (!connection.peer_closed && connection.in.size() < kMaxPendingInput) wanted |= EPOLLIN;
    if (!connection.out.empty()) wanted |= EPOLLOUT;
    if (wanted == connection.interest) return;
    connection.interest = wanted;
    epoll_event event{};
    event.events = wanted;
    event.data.u64 = connection.id;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.fd, &event);
}

void HttpServer::close_connection(std::uint64_t id) {
    auto found = connections_.find(id);
    if (found == connections_.end()) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, found->second->fd, nullptr);
    connections_.erase(found);
    if (!accepting_ && !stopping_) {
        accepting_ = true;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = kListenerId;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_, &event);
    }
}

}  // namespace velarin
