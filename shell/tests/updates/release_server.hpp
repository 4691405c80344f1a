#pragma once
// A release server on loopback for the update tests: HTTPS with a certificate of a test-made authority (or plain
// HTTP), each route answered by the test.
#include <httplib.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velarin::testing {

// A certificate authority and a server certificate for 127.0.0.1, made with the openssl tool.
struct TestAuthority {
    std::filesystem::path folder;
    std::filesystem::path authority() const { return folder / "ca.pem"; }
    std::filesystem::path certificate() const { return folder / "server.pem"; }
    std::filesystem::path key() const { return folder / "server.key"; }

    static TestAuthority make(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        const std::string f = folder.string();
        const std::string script =
            "set -e; cd '" + f +
            "';"
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ca.key -out ca.pem"
            " -days 2 -subj '/CN=Velarin test authority' 2>/dev/null;"
            "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout server.key -out server.csr"
            " -subj '/CN=127.0.0.1' 2>/dev/null;"
            "printf 'subjectAltName=IP:127.0.0.1\\nbasicConstraints=CA:FALSE\\n' > server.ext;"
            "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem -days 2"
            " -extfile server.ext 2>/dev/null";
        if (std::system(("bash -c \"" + script + "\"").c_str()) != 0) std::abort();
        return TestAuthority{folder};
    }
};

class ReleaseServer {
public:
    // HTTPS when given an authority, plain HTTP otherwise.
    explicit ReleaseServer(const TestAuthority* authority = nullptr)
        : server_(authority ? std::unique_ptr<httplib::Server>(std::make_unique<httplib::SSLServer>(
                                  authority->certificate().c_str(), authority->key().c_str()))
                            : std::make_unique<httplib::Server>()),
          https_(authority != nullptr),
          port_(server_->bind_to_any_port("127.0.0.1")) {}
    ~ReleaseServer() {
        release_stalls();
        server_->stop();
        if (thread_.joinable()) thread_.join();
    }

    httplib::Server& routes() { return *server_; }

    // Routes are set before this.
    void start() {
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string url(const std::string& path) const {
        return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
    }

    // For a handler that must not answer until the test ends.
    void stall() {
        std::unique_lock guard(lock_);
        released_.wait_for(guard, std::chrono::seconds(30), [&] { return stalls_released_; });
    }
    void release_stalls() {
        {
            std::lock_guard guard(lock_);
            stalls_released_ = true;
        }
        released_.notify_all();
    }

private:
    std::unique_ptr<httplib::Server> server_;
    bool https_;
    int port_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable released_;
    bool stalls_released_ = false;
};

}  // namespace velarin::testing
