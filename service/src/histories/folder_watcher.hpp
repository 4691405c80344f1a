#pragma once
// Change notification over a folder and its subfolders (Linux inotify): files written, moved, removed, and the
// folder itself going away. Nothing is rescanned: the kernel tells us what changed.
#include <map>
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
        overflow,     // the kernel dropped events: look at every file again
    };
    Kind kind = Kind::changed;
    std::string path;
};

class FolderWatcher {
public:
    static Result<std::unique_ptr<FolderWatcher>> watch(const std::string& root);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Readable when events wait; `read` never blocks.
    int descriptor() const { return fd_; }
    std::vector<FolderEvent> read();
    const std::string& root() const { return root_; }

private:
    FolderWatcher(int fd, std::string root) : fd_(fd), root_(std::move(root)) {}
    // Watches the folder and every folder under it; the files met in new folders are reported as changed.
    void add_tree(const std::string& folder, std::vector<FolderEvent>* found);

    int fd_;
    std::string root_;
    std::map<int, std::string> folders_;  // watch descriptor → folder
};

// Every regular file under the folder, subfolders included, sorted; hidden entries left out.
std::vector<std::string> list_history_files(const std::string& root);

}  // namespace velarin
