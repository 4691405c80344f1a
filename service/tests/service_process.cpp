/*
 * Starts the service binary as a child with its own folder, environment and pipes, and gives the
 * tests what they need to talk to it and stop it. The constructor writes the scenario file, forks,
 * and blocks in read_until_ready(), which sets the ready flag and takes the port from the log;
 * client() depends on that port. A pid_ of zero or below means there is no child to signal or wait
 * for, and wait_exit() and kill_hard() set it back to -1 once the child is reaped. RawConnection
 * works beside this on a plain socket and keeps surplus bytes between reads, while the free
 * functions build scenarios and requests and take answers apart.
 */
#include "service_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace velarin::testing {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velarin-service-test-XXXXXX").string();
    // mkdtemp creates the folder and replaces the six X characters inside the string itself, so
    // the path may be stored only after this call.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The overload with an error code is used because a destructor must not throw when something
    // cannot be removed.
    std::filesystem::remove_all(path_, ignored);
}

ServiceProcess::ServiceProcess(const ServiceOptions& options) {
    data_folder_ = options.data_folder.empty() ? folder_.path() / "data" : options.data_folder;
    const auto scenario_path = folder_.path() / "scenario.json";
    // The temporary stream is closed at the end of this statement, so the whole scenario is on
    // disk before the child starts.
    std::ofstream(scenario_path) << options.scenario.dump(1);
    const auto log_path = folder_.path() / "service.log";

    int input[2], output[2];
    // Close-on-exec keeps the original pipe ends out of the new program; dup2 clears the flag on
    // the copies placed at 0 and 1. If the child inherited the write end of its own stdin, it
    // would never see end of file when the test closes its side. On failure the object stays
    // without a child and not ready.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
    // This list is the child's whole environment: execve passes nothing on from the test process,
    // so settings of the developer's session cannot influence the service.
    std::vector<std::string> environment = {
        "VELARIN_SERVICE_PORT=" + std::to_string(options.port),
        "VELARIN_SERVICE_DATA=" + data_folder_.string(),
        "VELARIN_SERVICE_SCENARIO=" + scenario_path.string(),
        "HOME=" + folder_.path().string(),
        "PATH=/usr/bin:/bin",
    };
    if (!options.display.empty()) environment.push_back("DISPLAY=" + options.display);
    for (const auto& [name, value] : options.environment)
        environment.push_back(std::string(name).append("=").append(value));
    // The pointers refer to the strings in environment, so that vector must not change from here
    // on. Everything is prepared before the fork because the child of a threaded process should do
    // no more than simple system calls before execve.
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string binary = VELARIN_SERVICE_BINARY;
    std::string control = "--control";
    std::vector<char*> argv = {binary.data()};
    if (options.control) argv.push_back(control.data());
    argv.push_back(nullptr);

    // If execve fails, the child leaves with status 127 through _exit, which runs none of the test
    // program's cleanup. If the fork itself fails, pid_ is -1 and the wait below ends at once on
    // end of file.
    pid_ = ::fork();
    if (pid_ == 0) {
        // The log goes to a file and not to a pipe, so the service cannot block on a full pipe
        // that nobody reads, and the text can be read at any time.
        const int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        ::dup2(log, 2);
        ::execve(binary.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    // The child's ends were closed in the parent first. A copy of the stdout write end kept here
    // would prevent end of file, and an early exit of the child would go unnoticed until the
    // timeout.
    stdin_fd_ = input[1];
    stdout_fd_ = output[0];
    read_until_ready();
}

void ServiceProcess::read_until_ready() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The search covers all text gathered so far, since the ready line can arrive split over
    // several reads.
    while (stdout_text_.find("VELARIN_READY\n") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd descriptor{stdout_fd_, POLLIN, 0};
        // Short waits of 100 ms let the loop check its deadline even when the child prints
        // nothing; an interrupted poll is simply tried again.
        if (::poll(&descriptor, 1, 100) <= 0) continue;
        char buffer[256];
        const ssize_t count = ::read(stdout_fd_, buffer, sizeof buffer);
        if (count <= 0) break;
        stdout_text_.append(buffer, static_cast<std::size_t>(count));
    }
    ready_ = stdout_text_.find("VELARIN_READY\n") != std::string::npos;
    if (!ready_) return;
    static const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    std::smatch match;
    const std::string log = standard_error();
    if (std::regex_search(log, match, listening)) port_ = std::stoi(match[1]);
}

ServiceProcess::~ServiceProcess() {
    if (pid_ > 0) {
        close_stdin();
        // The child gets 10 s to end in an orderly way and is then killed. It has to be gone
        // before the members are destroyed, because folder_ deletes the files it works on.
        if (!wait_exit(std::chrono::seconds(10))) kill_hard();
    }
    if (stdout_fd_ >= 0) ::close(stdout_fd_);
}

std::unique_ptr<httplib::Client> ServiceProcess::client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", port_);
    // Paths are sent as the caller wrote them, so reserved characters must already be escaped, for
    // instance with encode_component().
    client->set_url_encode(false);
    client->set_read_timeout(std::chrono::seconds(10));
    return client;
}

void ServiceProcess::send_signal(int signal) {
    // The guard is essential: kill with -1 would signal every process the user may signal, and
    // with 0 the test's own process group.
    if (pid_ > 0) ::kill(pid_, signal);
}

void ServiceProcess::close_stdin() {
    if (stdin_fd_ >= 0) ::close(stdin_fd_);
    // Resetting the descriptor makes further calls harmless; a second close could hit an unrelated
    // file that has received the same number.
    stdin_fd_ = -1;
}

// Polls every 20 ms and hands out the status once. After that pid_ is -1 and later calls return no
// value, so callers must keep the first result.
std::optional<int> ServiceProcess::wait_exit(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A death by signal is reported as the shell does it: SIGKILL, number 9, gives 137.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        // The deadline is tested after waitpid, so even a limit of zero notices a child that has
        // already ended.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// SIGKILL cannot be caught, so no shutdown code of the service runs. Stdin is closed only after
// the child is reaped; closing it earlier could start the orderly stop this method is meant to
// avoid.
void ServiceProcess::kill_hard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close_stdin();
}

// Reads the file afresh on each call: a running service yields the log so far, and the complete
// log is certain only after its exit.
std::string ServiceProcess::standard_error() const {
    std::ifstream log(folder_.path() / "service.log");
    std::stringstream text;
    text << log.rdbuf();
    return text.str();
}

RawConnection::RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(std::string_view bytes) {
    while (!bytes.empty()) {
        // A send may take only part of the bytes, so the loop continues with the rest.
        // MSG_NOSIGNAL turns a connection closed by the service into a false result instead of a
        // SIGPIPE that would end the test program.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string RawConnection::read_until_closed(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Bytes that read_answer() received beyond its answer come first. The explicit clear follows
    // because a moved-from string has no guaranteed content.
    std::string text = std::move(pending_);
    pending_.clear();
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd descriptor{fd_, POLLIN, 0};
        // A timeout returns the partial text just as a closed connection does, so the result alone
        // does not tell which one happened.
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) return text;
        char buffer[4096];
        const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string RawConnection::read_answer(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const std::size_t head_end = pending_.find("\r\n\r\n");
        if (head_end != std::string::npos) {
            std::size_t length = 0;
            static const std::regex content_length("\r\nContent-Length: ([0-9]+)\r\n", std::regex::icase);
            std::smatch match;
            // The two extra characters keep the line break after the last header, which the
            // pattern needs when Content-Length comes last. Without that header the length stays 0
            // and the answer ends with its head.
            const std::string head = pending_.substr(0, head_end + 2);
            if (std::regex_search(head, match, content_length)) length = std::stoul(match[1]);
            // With the head ending at 50 and a length of 20, 74 bytes are needed: 50, the 4 of the
            // blank line, and the body. Anything beyond stays in pending_ for the next call, so
            // several answers on one connection can be read in turn.
            if (pending_.size() >= head_end + 4 + length) {
                std::string answer = pending_.substr(0, head_end + 4 + length);
                pending_.erase(0, answer.size());
                return answer;
            }
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd descriptor{fd_, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) return "";
        char buffer[4096];
        const ssize_t count = ::recv(fd_, buffer, sizeof buffer, 0);
        if (count <= 0) return "";
        pending_.append(buffer, static_cast<std::size_t>(count));
    }
}

int status_of(const std::string& answer) {
    // "HTTP/1.1 " takes 9 characters and the status the next 3, hence the minimum of 12.
    if (!answer.starts_with("HTTP/1.1 ") || answer.size() < 12) return 0;
    return std::atoi(answer.substr(9, 3).c_str());
}

std::string body_of(const std::string& answer) {
    const std::size_t head_end = answer.find("\r\n\r\n");
    return head_end == std::string::npos ? "" : answer.substr(head_end + 4);
}

// The tests name values from here directly, such as player "p1", "Table 1", and hand "wm:T1:100"
// with canonical id "c-100", so change them together. In these braces a list becomes an object
// only if all its elements are pairs starting with a string; otherwise it is an array, as with the
// two hero cards. Json::array() is written out where a list is empty, because empty braces would
// give null.
Json test_scenario() {
    const Json profile = {{"preflop_category", "reg"},
                          {"postflop_category", "passif"},
                          {"profile_confidence", 0.9},
                          {"key_action_subtags", {"calling_station"}},
                          {"metrics", {{"vpip", {37, 120}}, {"af", {7, 0}}, {"bb_100", {-152.5, 1200}}}},
                          {"key_actions", {{{"action_id", "a1"}, {"label", "Limp puis call"}, {"occurrences", 3}}}}};
    const auto table = [&](const std::string& room, const std::string& id, Json window, Json players, Json hands) {
        return Json{{"room", room},
                    {"table_identifier", id},
                    {"table_name", id},
                    {"executable", "client.exe"},
                    {"format_scope", "cash_game"},
                    {"seat_capacity", 6},
                    {"hero_seat", 1},
                    {"window", window},
                    {"players", players},
                    {"hands", hands}};
    };
    return Json{
        {"simulation", {{"hand_interval_ms", 0}}},
        {"sources", {{"winamax", {{"candidates", {"/nowhere/winamax"}}}}}},
        {"tables",
         {table("winamax", "Table 1",
                {{"handle", 4242}, {"title", "Table 1"}, {"left", 10}, {"top", 20}, {"width", 800}, {"height", 600}},
                {{{"player_id", "p1"}, {"name", "Bob"}, {"seat", 1}, {"hands", 120}, {"profile", profile}},
                 {{"player_id", 77}, {"name", "Num"}, {"seat", 2}, {"hands", 1}, {"profile", nullptr}},
                 {{"player_id", "a/b é"}, {"name", "Slash"}, {"seat", 3}, {"hands", 5}}},
                {{{"storage_hand_id", "wm:T1:100"},
                  {"hand_id", "100"},
                  {"canonical_hand_id", "c-100"},
                  {"hand_date", "2026-12-01T10:00:00.000Z"},
                  {"hero_cards", {"Ah", "Kd"}}}}),
          table("pokerstars", "Table 2",
                {{"handle", 4343}, {"title", "Table 2"}, {"left", 900}, {"top", 20}, {"width", 640}, {"height", 480}},
                Json::array(),
                {{{"storage_hand_id", "ps:T2:200"},
                  {"hand_id", "200"},
                  {"canonical_hand_id", "c-100"},
                  {"hero_cards", nullptr}}}),
          table("winamax", "Real", {{"title", "Velarin test table"}}, Json::array(), Json::array())}}};
}

// If no answer arrives, the result is empty and tests false, so callers must be sure of an answer
// before they use the arrow.
httplib::Result put_json(httplib::Client& client, const std::string& path, const Json& body) {
    return client.Put(path.c_str(), body.dump(), "application/json");
}

std::string encode_component(const std::string& text) {
    static const std::string kept = "-_.!~*'()";
    std::string out;
    // The unsigned type matters: a negative char would be invalid for isalnum and would give a
    // negative index into the digits below.
    for (const unsigned char c : text) {
        // The limit of 0x80 keeps a locale from counting other bytes as letters. UTF-8 text is
        // escaped byte by byte, so "a/b é" becomes "a%2Fb%20%C3%A9".
        if ((std::isalnum(c) && c < 0x80) || kept.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            static const char* digits = "0123456789ABCDEF";
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace velarin::testing
