#pragma once
// A real velarin-hud-service child process for tests: its own free port, data folder and scenario.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace velarin::testing {

using Json = nlohmann::json;

// A temporary folder removed with its content at the end of the test.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct ServiceOptions {
    explicit ServiceOptions(Json scenario_json) : scenario(std::move(scenario_json)) {}

    Json scenario;                      // written to a file and passed by VELARIN_SERVICE_SCENARIO
    std::filesystem::path data_folder;  // empty: a fresh one
    bool control = true;
    int port = 0;
    std::string display;  // empty: no display
    std::vector<std::pair<std::string, std::string>> environment;
};

class ServiceProcess {
public:
    explicit ServiceProcess(const ServiceOptions& options);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess&) = delete;
    ServiceProcess& operator=(const ServiceProcess&) = delete;

    // True once the ready line came (within 10 s).
    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::unique_ptr<httplib::Client> client() const;
    const std::filesystem::path& data_folder() const { return data_folder_; }
    // The service's HOME, where it looks for the rooms' usual history folders.
    const std::filesystem::path& home() const { return folder_.path(); }

    void close_stdin();
    void send_signal(int signal);
    // The exit status once the process ended within the limit.
    std::optional<int> wait_exit(std::chrono::milliseconds limit);
    void kill_hard();

    std::string standard_output() const { return stdout_text_; }
    std::string standard_error() const;

private:
    void read_until_ready();

    TempFolder folder_;
    std::filesystem::path data_folder_;
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int stdout_fd_ = -1;
    bool ready_ = false;
    int port_ = 0;
    std::string stdout_text_;
};

// A bare TCP connection to the service, for requests no HTTP client library would send.
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return connected_; }
    bool send(std::string_view bytes);
    // Everything received until the service closes the connection (or the limit passes).
    std::string read_until_closed(std::chrono::milliseconds limit);
    // One whole answer (head and Content-Length body); "" when none came within the limit.
    std::string read_answer(std::chrono::milliseconds limit);

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

// The status of an answer's first line ("HTTP/1.1 403 Forbidden"), 0 when there is none.
int status_of(const std::string& answer);
// The body of one whole answer.
std::string body_of(const std::string& answer);

// A small scenario: two fixed windows sharing one canonical hand, and one table bound to a real window.
Json test_scenario();

// Sends a JSON body with the JSON content type.
httplib::Result put_json(httplib::Client& client, const std::string& path, const Json& body);

// Percent-encodes a URI component the way the pages do.
std::string encode_component(const std::string& text);

}  // namespace velarin::testing
