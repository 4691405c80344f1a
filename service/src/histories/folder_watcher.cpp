#include "folder_watcher.hpp"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace velarin {

namespace {

constexpr std::uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

bool hidden(const std::filesystem::path& path) { return path.filename().string().starts_with("."); }

}  // namespace

std::vector<std::string> list_history_files(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (hidden(it->path())) {
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(error)) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

Result<std::unique_ptr<FolderWatcher>> FolderWatcher::watch(const std::string& root) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return fail(std::string("inotify: ") + std::strerror(errno));
    std::unique_ptr<FolderWatcher> watcher(new FolderWatcher(fd, root));
    const int wd = ::inotify_add_watch(fd, root.c_str(), kFolderMask);
    if (wd < 0) return fail(root + ": " + std::strerror(errno));
    watcher->folders_[wd] = root;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_directory(error)) continue;
        if (hidden(it->path())) {
            it.disable_recursion_pending();
            continue;
        }
        const int sub = ::inotify_add_watch(fd, it->path().c_str(), kFolderMask);
        if (sub >= 0) watcher->folders_[sub] = it->path().string();
    }
    return watcher;
}

FolderWatcher::~FolderWatcher() { ::close(fd_); }

void FolderWatcher::add_tree(const std::string& folder, std::vector<FolderEvent>* found) {
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderMask);
    if (wd < 0) return;
    folders_[wd] = folder;
    // Files may have landed in the new folder before its watch existed.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (hidden(entry.path())) continue;
        if (entry.is_directory(error)) {
            add_tree(entry.path().string(), found);
        } else if (entry.is_regular_file(error)) {
            found->push_back({FolderEvent::Kind::changed, entry.path().string()});
        }
    }
}

std::vector<FolderEvent> FolderWatcher::read() {
    std::vector<FolderEvent> events;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length <= 0) break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                events.push_back({FolderEvent::Kind::overflow, root_});
                continue;
            }
            const auto folder = folders_.find(event->wd);
            if (folder == folders_.end()) continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                if (folder->second == root_) events.push_back({FolderEvent::Kind::folder_lost, root_});
                folders_.erase(folder);
                continue;
            }
            if (event->len == 0 || event->name[0] == '.') continue;
            const std::string path = folder->second + "/" + event->name;
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) add_tree(path, &events);
                continue;  // a folder moved out or removed: its files' own events follow, or their progress stays
            }
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                events.push_back({FolderEvent::Kind::removed, path});
            } else {
                events.push_back({FolderEvent::Kind::changed, path});
            }
        }
    }
    return events;
}

}  // namespace velarin
