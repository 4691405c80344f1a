#include "history_import.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "decoding.hpp"
#include "folder_watcher.hpp"
#include "hand_splitter.hpp"
#include "history_parser.hpp"
#include "log.hpp"

namespace velarin {

namespace {

constexpr std::size_t kHeadBytes = 64;        // what tells a rewritten file from an appended one
constexpr std::size_t kHandsPerBatch = 1000;  // hands stored per transaction
constexpr std::size_t kReadBytes = 1 << 20;   // bytes of a file read at a time
constexpr int kRetryMilliseconds = 2000;      // a folder that cannot be watched is tried again after this

struct FileHandle {
    int fd = -1;
    ~FileHandle() {
        if (fd >= 0) ::close(fd);
    }
};

std::optional<std::string> read_range(int fd, std::int64_t offset, std::size_t size) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(fd, bytes.data() + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

Room room_of(const std::string& room) { return room == "winamax" ? Room::winamax : Room::pokerstars; }

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

ImportCounts import_history_file(HistoryStore& store, Room room, const std::string& path, bool live) {
    ImportCounts total;
    FileHandle file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        if (!exists(path)) store.forget_file(path);
        return total;
    }
    const std::string identity = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    std::optional<FileProgress> progress = store.file_progress(path);
    if (!progress) {
        // A renamed file keeps its identity: go on from where its old name was left.
        for (const FileProgress& known : store.files_with_identity(room_key(room), identity)) {
            if (!exists(known.path)) {
                store.move_file(known.path, path);
                progress = known;
                progress->path = path;
                break;
            }
        }
    }
    FileProgress next = progress.value_or(FileProgress{path, room_key(room), identity, 0, 0, ""});
    next.identity = identity;
    bool rewritten = false;
    if (progress) {
        const auto head = read_range(file.fd, 0, progress->head.size());
        if (info.st_size < progress->offset || !head || *head != progress->head) {
            log_line("history file rewritten, read again from its start: " + path);
            next.offset = 0;
            next.lines = 0;
            next.head.clear();
            rewritten = true;
        }
    }
    if (info.st_size <= next.offset) {
        // A truncated file: remember it, so that what is written next is read from its start.
        if (rewritten) store.import(ImportBatch{{}, {}, next, live});
        return total;
    }
    // Read in windows, so that a large file never sits whole in memory.
    std::size_t window = kReadBytes;
    bool recorded = progress.has_value();
    while (next.offset < info.st_size) {
        const auto left = static_cast<std::size_t>(info.st_size - next.offset);
        const auto bytes = read_range(file.fd, next.offset, std::min(window, left));
        if (!bytes) {
            log_line("cannot read history file " + path);
            break;
        }
        if (next.offset == 0) next.head = bytes->substr(0, kHeadBytes);
        const SplitResult split = split_hands(*bytes);
        ImportBatch batch;
        batch.live = live;
        const auto store_batch = [&](std::size_t consumed, std::int64_t lines) {
            batch.progress = next;
            batch.progress.offset = next.offset + static_cast<std::int64_t>(consumed);
            batch.progress.lines = next.lines + lines;
            const ImportCounts counts = store.import(batch);
            total.stored += counts.stored;
            total.duplicates += counts.duplicates;
            batch.hands.clear();
            batch.skipped.clear();
            recorded = true;
        };
        for (std::size_t i = 0; i < split.hands.size(); ++i) {
            const HandChunk& chunk = split.hands[i];
            ParseOutcome outcome =
                parse_hand(room, decode_history_text(std::string_view(*bytes).substr(chunk.offset, chunk.size)));
            if (auto* hand = std::get_if<Hand>(&outcome)) {
                batch.hands.push_back(std::move(*hand));
            } else {
                const auto& skipped = std::get<HandSkipped>(outcome);
                const std::int64_t line = next.lines + chunk.first_line + skipped.line - 1;
                log_line(std::string(skipped.other_game ? "hand of another game skipped: " : "hand skipped: ") + path +
                         ":" + std::to_string(line) + ": " + skipped.reason);
                ++batch.skipped[skipped.reason];
            }
            if (batch.hands.size() >= kHandsPerBatch && i + 1 < split.hands.size()) {
                const HandChunk& following = split.hands[i + 1];
                store_batch(following.offset, following.first_line - 1);
            }
        }
        if (!batch.hands.empty() || !batch.skipped.empty() || split.consumed > 0 || !recorded) {
            store_batch(split.consumed, split.consumed_lines);
        }
        if (split.consumed == 0) {
            if (bytes->size() == left) break;  // the rest is a hand still being written
            window *= 2;                       // a hand larger than the window
            continue;
        }
        next.offset += static_cast<std::int64_t>(split.consumed);
        next.lines += split.consumed_lines;
    }
    return total;
}

struct HistoryImport::Watched {
    std::string folder;
    std::unique_ptr<FolderWatcher> watcher;
    bool failed_logged = false;
};

HistoryImport::HistoryImport(std::unique_ptr<HistoryStore> store)
    : store_(std::move(store)), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

HistoryImport::~HistoryImport() { ::close(wake_); }

void HistoryImport::set_folder(const std::string& room, const std::optional<std::string>& folder) {
    {
        std::lock_guard lock(mutex_);
        folders_[room] = folder;
        ++generation_;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

bool HistoryImport::stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

bool HistoryImport::first_import_running() const {
    std::lock_guard lock(mutex_);
    return first_imports_ > 0 || synced_generation_ != generation_;
}

void HistoryImport::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
}

void HistoryImport::sync_folders(std::map<std::string, Watched>& watched) {
    std::map<std::string, std::optional<std::string>> folders;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        folders = folders_;
        generation = generation_;
    }
    for (const auto& [room, folder] : folders) {
        auto current = watched.find(room);
        if (!folder) {
            if (current != watched.end()) watched.erase(current);
            continue;
        }
        if (current != watched.end() && current->second.folder == *folder && current->second.watcher) continue;
        if (current == watched.end() || current->second.folder != *folder) {
            watched[room] = Watched{*folder, nullptr, false};
            current = watched.find(room);
        }
        auto watcher = FolderWatcher::watch(*folder);
        if (!watcher) {
            if (!current->second.failed_logged) log_line("cannot watch " + room + " histories: " + watcher.error());
            current->second.failed_logged = true;
            continue;
        }
        current->second.watcher = std::move(watcher.value());
        current->second.failed_logged = false;
        // Watches first, then the files: nothing written meanwhile is missed.
        const bool first = !store_->first_import_done(room, *folder);
        if (first) {
            std::lock_guard lock(mutex_);
            ++first_imports_;
        }
        log_line("importing " + room + " histories from " + *folder + (first ? " (first import)" : ""));
        try {
            ImportCounts counts;
            for (const std::string& path : list_history_files(*folder)) {
                if (stopping()) break;
                const ImportCounts file = import_history_file(*store_, room_of(room), path, false);
                counts.stored += file.stored;
                counts.duplicates += file.duplicates;
            }
            log_line(room + " histories: " + std::to_string(counts.stored) + " hands stored");
            if (first && !stopping()) store_->set_first_import_done(room, *folder);
        } catch (const DatabaseError& error) {
            log_line("history import: " + error.text);
        }
        if (first) {
            std::lock_guard lock(mutex_);
            --first_imports_;
        }
    }
    std::lock_guard lock(mutex_);
    synced_generation_ = generation;
}

void HistoryImport::run() {
    std::map<std::string, Watched> watched;
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        try {
            sync_folders(watched);
        } catch (const DatabaseError& error) {
            log_line("history import: " + error.text);
        }
        std::vector<pollfd> fds{{wake_, POLLIN, 0}};
        std::vector<std::string> rooms;
        bool waiting_folder = false;
        for (const auto& [room, entry] : watched) {
            if (!entry.watcher) {
                waiting_folder = true;
                continue;
            }
            fds.push_back({entry.watcher->descriptor(), POLLIN, 0});
            rooms.push_back(room);
        }
        if (::poll(fds.data(), fds.size(), waiting_folder ? kRetryMilliseconds : -1) < 0 && errno != EINTR) {
            log_line(std::string("history import stopped: poll: ") + std::strerror(errno));
            return;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const auto got = ::read(wake_, &count, sizeof count);
        }
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            const std::string& room = rooms[i - 1];
            Watched& entry = watched[room];
            try {
                for (const FolderEvent& event : entry.watcher->read()) {
                    switch (event.kind) {
                        case FolderEvent::Kind::changed:
                            import_history_file(*store_, room_of(room), event.path, true);
                            break;
                        case FolderEvent::Kind::removed:
                            store_->forget_file(event.path);
                            break;
                        case FolderEvent::Kind::overflow:
                            for (const std::string& path : list_history_files(entry.folder)) {
                                import_history_file(*store_, room_of(room), path, true);
                            }
                            break;
                        case FolderEvent::Kind::folder_lost:
                            log_line(room + " history folder is gone: " + entry.folder);
                            break;
                    }
                    if (event.kind == FolderEvent::Kind::folder_lost) {
                        entry.watcher.reset();  // watched again once it is back
                        break;
                    }
                }
            } catch (const DatabaseError& error) {
                log_line("history import: " + error.text);
            }
        }
    }
}

}  // namespace velarin
