#include "history_import.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "file_identity.hpp"
#include "history_reading.hpp"
#include "log.hpp"
#include "paths.hpp"

namespace velarin {

namespace {

constexpr int kRetryMilliseconds = 2000;  // a folder that cannot be watched is tried again after this

Room room_of(const std::string& room) { return room == "winamax" ? Room::winamax : Room::pokerstars; }

bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path_from_utf8(path), error);
}

// Looks the file up in the database (the store's thread); nullopt when there is nothing to read. Follows a renamed
// file, forgets a removed one and records a truncated one.
std::optional<FilePlan> plan_file(HistoryStore& store, Room room, const std::string& path, bool live) {
    const std::filesystem::path native = path_from_utf8(path);
    std::error_code error;
    std::ifstream file;
    if (std::filesystem::is_regular_file(native, error)) file.open(native, std::ios::binary);
    const std::optional<std::string> found_identity = file ? file_identity(path) : std::nullopt;
    const auto size = file ? std::filesystem::file_size(native, error) : std::uintmax_t{0};
    if (!file || !found_identity || error) {
        if (!exists(path)) store.forget_file(path);
        return std::nullopt;
    }
    const std::string& identity = *found_identity;
    const auto file_size = static_cast<std::int64_t>(size);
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
        const auto head = read_history_range(file, 0, progress->head.size());
        if (file_size < progress->offset || !head || *head != progress->head) {
            log_line("history file rewritten, read again from its start: " + path);
            next.offset = 0;
            next.lines = 0;
            next.head.clear();
            rewritten = true;
        }
    }
    if (file_size <= next.offset) {
        // A truncated file: remember it, so that what is written next is read from its start.
        if (rewritten) store.import(ImportBatch{{}, {}, next, live, {}});
        return std::nullopt;
    }
    return FilePlan{std::move(next), file_size, progress.has_value(), live};
}

void add(ImportCounts& total, const ImportCounts& counts) {
    total.stored += counts.stored;
    total.duplicates += counts.duplicates;
}

// The batches read ahead by the reading thread, in the order of the files; nullopt after each file's last. Stopping
// is a flag of its own, not a stop token: ending a wait on a stop token can hang in the Windows build's runtime (a
// wake-up lost in its semaphore), and every folder pass ends a reader.
class ReadAhead {
public:
    using Item = std::optional<ImportBatch>;

    void plan(FilePlan plan) {
        {
            std::lock_guard lock(mutex_);
            plans_.push_back(std::move(plan));
        }
        changed_.notify_all();
    }
    // The next file to read, once there is one; nullopt once stopped.
    std::optional<FilePlan> next_plan() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || !plans_.empty(); });
        if (stopped_) return std::nullopt;
        FilePlan plan = std::move(plans_.front());
        plans_.pop_front();
        return plan;
    }
    // Waits while enough is read ahead; false once stopped.
    bool push(Item item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopped_ || items_.size() < kBatchesAhead; });
        if (stopped_) return false;
        items_.push_back(std::move(item));
        lock.unlock();
        changed_.notify_all();
        return true;
    }
    Item pop() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !items_.empty(); });
        Item item = std::move(items_.front());
        items_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return item;
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }

private:
    static constexpr std::size_t kBatchesAhead = 4;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FilePlan> plans_;
    std::deque<Item> items_;
    bool stopped_ = false;
};

// The reading thread of a pass: stopped and joined on every way out of the pass, a failed store included.
class Reader {
public:
    Reader(Room room, ReadAhead& ahead)
        : ahead_(ahead), thread_([room, &ahead] {
              while (auto plan = ahead.next_plan()) {
                  read_history_file(room, std::move(*plan),
                                    [&](ImportBatch batch) { return ahead.push(std::move(batch)); });
                  ahead.push(std::nullopt);
              }
          }) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader() {
        ahead_.stop();
        thread_.join();
    }

private:
    ReadAhead& ahead_;
    std::thread thread_;
};

}  // namespace

ImportCounts import_history_file(HistoryStore& store, Room room, const std::string& path, bool live) {
    ImportCounts total;
    auto plan = plan_file(store, room, path, live);
    if (!plan) return total;
    read_history_file(room, std::move(*plan), [&](const ImportBatch& batch) {
        add(total, store.import(batch));
        return true;
    });
    return total;
}

ImportCounts import_history_files(HistoryStore& store, Room room, const std::vector<std::string>& paths, bool live,
                                  const std::function<bool()>& stopping) {
    ImportCounts total;
    ReadAhead ahead;
    // Parsing on its own thread while this one stores: the next file is read while the last one's hands are stored.
    const Reader reader(room, ahead);
    const auto store_file = [&] {
        while (const ReadAhead::Item batch = ahead.pop()) add(total, store.import(*batch));
    };
    std::size_t reading = 0;  // files handed to the reader and not stored yet
    for (const std::string& path : paths) {
        if (stopping()) break;
        auto plan = plan_file(store, room, path, live);
        if (!plan) continue;
        ahead.plan(std::move(*plan));
        if (++reading > 1) {
            store_file();
            --reading;
        }
    }
    for (; reading > 0; --reading) store_file();
    return total;
}

struct HistoryImport::Watched {
    std::string folder;
    std::unique_ptr<FolderWatcher> watcher;
    bool failed_logged = false;
};

HistoryImport::HistoryImport(std::unique_ptr<HistoryStore> store, WatchFolder watch_folder)
    : store_(std::move(store)), watch_folder_(std::move(watch_folder)) {}

void HistoryImport::wake() {
    {
        std::lock_guard lock(mutex_);
        pending_ = true;
    }
    woken_.notify_all();
}

void HistoryImport::set_folder(const std::string& room, const std::optional<std::string>& folder) {
    {
        std::lock_guard lock(mutex_);
        folders_[room] = folder;
        ++generation_;
    }
    wake();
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
    wake();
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
        auto watcher = watch_folder_(*folder, [this] { wake(); });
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
            const ImportCounts counts = import_history_files(*store_, room_of(room), list_history_files(*folder),
                                                             false, [this] { return stopping(); });
            if (first && !stopping()) store_->set_first_import_done(room, *folder);
            store_->commit();
            log_line(room + " histories: " + std::to_string(counts.stored) + " hands stored");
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

void HistoryImport::take_events(const std::string& room, Watched& entry) {
    for (const FolderEvent& event : entry.watcher->read()) {
        switch (event.kind) {
            case FolderEvent::Kind::changed:
                import_history_file(*store_, room_of(room), event.path, true);
                break;
            case FolderEvent::Kind::removed:
                store_->forget_file(event.path);
                break;
            case FolderEvent::Kind::overflow:
                import_history_files(*store_, room_of(room), list_history_files(entry.folder), true,
                                     [this] { return stopping(); });
                break;
            case FolderEvent::Kind::folder_lost:
                log_line(room + " history folder is gone: " + entry.folder);
                entry.watcher.reset();  // watched again once it is back
                store_->commit();
                return;
        }
    }
    store_->commit();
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
        // Nothing stays uncommitted while the loop waits: the routes' writes would wait behind it.
        try {
            store_->commit();
        } catch (const DatabaseError& error) {
            log_line("history import: " + error.text);
        }
        const bool waiting_folder =
            std::any_of(watched.begin(), watched.end(), [](const auto& entry) { return !entry.second.watcher; });
        {
            std::unique_lock lock(mutex_);
            const auto woken = [&] { return pending_ || stopping_; };
            if (waiting_folder) {
                woken_.wait_for(lock, std::chrono::milliseconds(kRetryMilliseconds), woken);
            } else {
                woken_.wait(lock, woken);
            }
            pending_ = false;
        }
        for (auto& [room, entry] : watched) {
            if (!entry.watcher) continue;
            try {
                take_events(room, entry);
            } catch (const DatabaseError& error) {
                log_line("history import: " + error.text);
            }
        }
    }
}

}  // namespace velarin
