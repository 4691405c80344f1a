// The tracking service's history figures, the parts that need native speed (history_figures.py drives them and the
// service). Each command prints one JSON object; nothing is asserted.
//   corpus <folder> <tables per room> <first hand> <hands per table>: appends generated hands to the tables' files
//   lineups <tables per room>: the players seated at the first cash Hold'em 9-seat tables of each room
//   floor <folder>: reads every history file a megabyte at a time and cuts it into hands, without parsing
//   matches <port> <folder> <requests>: GET /window-matches latency, answers kept and answers rebuilt after a new hand
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "folder_watcher.hpp"
#include "hand_corpus.hpp"
#include "hand_splitter.hpp"

namespace {

using namespace velarin;
using namespace velarin::bench;
using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
namespace fs = std::filesystem;

constexpr std::array<Room, 2> kRooms = {Room::pokerstars, Room::winamax};
// The table whose hands are written while the latency is measured: far past the corpus's tables.
constexpr int kLiveTable = 99000;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string room_folder(const std::string& folder, Room room) {
    return folder + (room == Room::pokerstars ? "/pokerstars" : "/winamax");
}

void append(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

int corpus(const std::string& folder, int tables, int first, int count) {
    const auto start = Clock::now();
    std::int64_t bytes = 0;
    for (const Room room : kRooms) {
        for (int index = 0; index < tables; ++index) {
            const CorpusTable table = corpus_table(room, index);
            const std::string text = corpus_hands(table, first, count);
            append(room_folder(folder, room) + "/" + corpus_file_name(table), text);
            bytes += static_cast<std::int64_t>(text.size());
        }
    }
    std::printf("%s\n", Json{{"hands", std::int64_t{2} * tables * count},
                             {"files", 2 * tables},
                             {"bytes", bytes},
                             {"seconds", seconds_since(start)}}
                            .dump()
                            .c_str());
    return 0;
}

int lineups(int count) {
    Json tables = Json::array();
    for (const Room room : kRooms) {
        int found = 0;
        for (int index = 0; found < count; ++index) {
            const CorpusTable table = corpus_table(room, index);
            if (table.tournament || table.omaha || table.seats != 9) continue;
            tables.push_back({{"room", room == Room::pokerstars ? "pokerstars" : "winamax"},
                              {"table_name", table.name},
                              {"players", corpus_players(table, 0)}});
            ++found;
        }
    }
    std::printf("%s\n", tables.dump().c_str());
    return 0;
}

// What the import cannot beat: the same reads of the same files, cut into hands, nothing parsed or stored.
int floor(const std::string& folder) {
    const auto start = Clock::now();
    std::int64_t hands = 0;
    std::int64_t bytes = 0;
    constexpr std::size_t kWindow = 1 << 20;
    std::string buffer;
    for (const Room room : kRooms) {
        for (const std::string& path : list_history_files(room_folder(folder, room))) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            std::int64_t offset = 0;
            for (;;) {
                buffer.resize(kWindow);
                const ssize_t got = ::pread(fd, buffer.data(), kWindow, offset);
                if (got <= 0) break;
                buffer.resize(static_cast<std::size_t>(got));
                const SplitResult split = split_hands(buffer);
                hands += static_cast<std::int64_t>(split.hands.size());
                if (split.consumed == 0) break;
                offset += static_cast<std::int64_t>(split.consumed);
            }
            bytes += offset;
            ::close(fd);
        }
    }
    std::printf("%s\n", Json{{"hands", hands}, {"bytes", bytes}, {"seconds", seconds_since(start)}}.dump().c_str());
    return 0;
}

Json percentiles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto at = [&](double p) {
        if (values.empty()) return 0.0;
        return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
    };
    return {{"count", values.size()}, {"p50", at(0.5)}, {"p99", at(0.99)}, {"max", values.empty() ? 0 : values.back()}};
}

// One GET on a kept-alive connection, in milliseconds; negative when it failed.
double timed_get(httplib::Client& client, const char* path, std::string* body = nullptr) {
    const auto sent = Clock::now();
    const auto answer = client.Get(path);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    if (!answer || answer->status != 200) return -1;
    if (body) *body = answer->body;
    return ms;
}

// The last hand of a table in play, as /table-management shows it ("" while there is none).
std::string last_live_hand(httplib::Client& client, const std::string& table_name) {
    const auto answer = client.Get("/table-management");
    if (!answer || answer->status != 200) return "";
    const Json document = Json::parse(answer->body);
    for (const Json& table : document["tables"]) {
        if (table.value("table_name", "") == table_name && table["hand"].is_object()) {
            return table["hand"].value("storage_hand_id", "");
        }
    }
    return "";
}

int matches(int port, const std::string& folder, int requests) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    httplib::Client watcher("127.0.0.1", port);
    watcher.set_keep_alive(true);
    std::string body;
    timed_get(client, "/window-matches", &body);
    const Json first = Json::parse(body);
    std::size_t players = 0;
    std::size_t real = 0;
    for (const Json& match : first["matches"]) {
        for (const Json& player : match["table"]["players"]) {
            ++players;
            if (player["player_id"].is_string() && player["profile"].is_object() &&
                player["profile"]["consultation"].is_object()) {
                ++real;
            }
        }
    }
    std::vector<double> kept;
    std::size_t failures = 0;
    for (int i = 0; i < requests; ++i) {
        const double ms = timed_get(client, "/window-matches");
        if (ms < 0) {
            ++failures;
        } else {
            kept.push_back(ms);
        }
    }
    // A hand ends at a table in play before each request: the answer is built again from the database.
    const CorpusTable table = corpus_table(Room::pokerstars, kLiveTable);
    const fs::path live = room_folder(folder, Room::pokerstars) + "/" + corpus_file_name(table);
    std::vector<double> rebuilt;
    std::size_t missed = 0;
    const int rounds = std::max(1, requests / 10);
    for (int number = 0; number < rounds; ++number) {
        append(live, corpus_hands(table, number, 1));
        const std::string expected = "pokerstars:" + table.name + ":" + corpus_hand_id(table, number);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (last_live_hand(watcher, table.name) != expected && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (Clock::now() >= deadline) {
            ++missed;
            continue;
        }
        const double ms = timed_get(client, "/window-matches");
        if (ms < 0) {
            ++failures;
        } else {
            rebuilt.push_back(ms);
        }
    }
    std::printf("%s\n", Json{{"tables", first["matches"].size()},
                             {"players", players},
                             {"real_players", real},
                             {"bytes", body.size()},
                             {"kept", percentiles(kept)},
                             {"rebuilt", percentiles(rebuilt)},
                             {"hands_not_seen", missed},
                             {"failures", failures}}
                            .dump()
                            .c_str());
    return 0;
}

int run(const std::vector<std::string>& args) {
    if (args.size() == 5 && args[0] == "corpus") {
        return corpus(args[1], std::stoi(args[2]), std::stoi(args[3]), std::stoi(args[4]));
    }
    if (args.size() == 2 && args[0] == "lineups") return lineups(std::stoi(args[1]));
    if (args.size() == 2 && args[0] == "floor") return floor(args[1]);
    if (args.size() == 4 && args[0] == "matches") return matches(std::stoi(args[1]), args[2], std::stoi(args[3]));
    std::fprintf(stderr,
                 "usage: velarin-history-bench corpus <folder> <tables per room> <first hand> <hands per table>\n"
                 "       velarin-history-bench lineups <tables per room>\n"
                 "       velarin-history-bench floor <folder>\n"
                 "       velarin-history-bench matches <port> <folder> <requests>\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {  // a number that is not one, a folder that cannot be written
        std::fprintf(stderr, "velarin-history-bench: %s\n", error.what());
        return 2;
    }
}
