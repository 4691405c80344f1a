#pragma once
// Change notification over a folder and its subfolders: files written, moved, removed, and the folder itself
// going away. Nothing is rescanned: the system tells us what changed. One adapter per platform.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "result.hpp"

namespace velarin {

struct FolderEvent {
    enum class Kind {
        changed,      // written, created or moved in: read it
        removed,      // deleted or moved out
        folder_lost,  // the watched folder itself was removed, moved or became unreadable
        overflow,     // the system dropped events: look at every file again
    };
    Kind kind = Kind::changed;
    std::string path;
};

class FolderWatcher {
public:
    virtual ~FolderWatcher() = default;
    // The events since the last call; never blocks.
    virtual std::vector<FolderEvent> read() = 0;
};

// Starts watching a folder and every folder under it; `changed` is called from the watcher's own thread each
// time events wait to be read.
using WatchFolder =
    std::function<Result<std::unique_ptr<FolderWatcher>>(const std::string& root, std::function<void()> changed)>;

// Every regular file under the folder, subfolders included, sorted; hidden entries left out.
std::vector<std::string> list_history_files(const std::string& root);

}  // namespace velarin
