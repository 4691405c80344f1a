#pragma once
// Keeps the rooms' history folders imported: every file at the first import of a folder, then what the clients
// write as they write it, from the system's change notification. Progress per file is in the database, so a
// restart goes on where it stopped and a hand is never stored twice.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "folder_watcher.hpp"
#include "history_store.hpp"

namespace velarin {

// Reads a history file from where it was left (all of it when it was rewritten or truncated), stores its complete
// hands and logs each hand it skips with the file, line and reason. Follows a renamed file by its identity.
// `live`: the file changed while the service watched it (its table is in play).
ImportCounts import_history_file(HistoryStore& store, Room room, const std::string& path, bool live);
// The same for many files, each file read and parsed on a thread of its own while the one before is stored; stops
// taking new files once `stopping` answers true.
ImportCounts import_history_files(HistoryStore& store, Room room, const std::vector<std::string>& paths, bool live,
                                  const std::function<bool()>& stopping);

class HistoryImport {
public:
    HistoryImport(std::unique_ptr<HistoryStore> store, WatchFolder watch_folder);
    ~HistoryImport() = default;
    HistoryImport(const HistoryImport&) = delete;
    HistoryImport& operator=(const HistoryImport&) = delete;

    // The folder of a room (none: the room is not imported). Called from the routes; the loop picks it up.
    void set_folder(const std::string& room, const std::optional<std::string>& folder);
    // True while the first import of a folder runs.
    bool first_import_running() const;
    // The import loop, until `stop` (called from its own thread); wakes for changes and for stop().
    void run();
    void stop();

private:
    struct Watched;
    bool stopping() const;
    void wake();
    void sync_folders(std::map<std::string, Watched>& watched);
    void take_events(const std::string& room, Watched& entry);

    std::unique_ptr<HistoryStore> store_;
    WatchFolder watch_folder_;
    mutable std::mutex mutex_;
    std::condition_variable woken_;
    bool pending_ = false;  // something to look at: a folder set, events waiting, or the stop
    std::map<std::string, std::optional<std::string>> folders_;
    bool stopping_ = false;
    int first_imports_ = 0;
    // Folders given and not yet taken up by the loop count as an import about to start.
    std::uint64_t generation_ = 0;
    std::uint64_t synced_generation_ = 0;
};

}  // namespace velarin
