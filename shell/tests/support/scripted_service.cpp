// A stand-in service for the supervisor tests. It runs the script in the file "scenario" of its working folder,
// one step a line:
//   out TEXT / err TEXT   write TEXT to stdout / stderr ("\r", "\n", "\t", "\v" escapes are decoded; no newline added)
//   sleep MS              wait
//   wait-file NAME        wait until the file NAME exists in the working folder
//   close-stdout          close its standard output and keep running
//   wait-stdin            read stdin until it ends, then create the file "stdin-ended"
//   ignore-stdin          never end on its own (the supervisor must terminate it)
//   signals               write its ignored-signal mask (SigIgn of /proc/self/status) to the file "signals", which
//                         appears complete
//   exit CODE             end now
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

std::string decode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char next = text[++i];
            out += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next == 'v' ? '\v' : next;
        } else {
            out += text[i];
        }
    }
    return out;
}

void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t written = ::write(fd, text.data() + done, text.size() - done);
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

int main() {
    std::ifstream scenario("scenario");
    std::string line;
    while (std::getline(scenario, line)) {
        std::string step = line.substr(0, line.find(' '));
        std::string rest = line.size() > step.size() ? line.substr(step.size() + 1) : "";
        if (step == "out") {
            write_all(1, decode(rest));
        } else if (step == "err") {
            write_all(2, decode(rest));
        } else if (step == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(rest)));
        } else if (step == "wait-file") {
            while (!std::filesystem::exists(rest)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } else if (step == "close-stdout") {
            ::close(1);
        } else if (step == "wait-stdin") {
            char buffer[256];
            while (::read(0, buffer, sizeof buffer) > 0) {}
            std::ofstream("stdin-ended") << "yes";
        } else if (step == "ignore-stdin") {
            for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
        } else if (step == "signals") {
            std::ifstream status("/proc/self/status");
            for (std::string field; std::getline(status, field);) {
                if (field.rfind("SigIgn:", 0) == 0) std::ofstream("signals.part") << field.substr(7);
            }
            std::filesystem::rename("signals.part", "signals");
        } else if (step == "exit") {
            return std::stoi(rest);
        }
    }
    return 0;
}
