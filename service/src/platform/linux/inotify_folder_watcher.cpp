/*
 * Watches a root folder and its subfolders through inotify and turns the kernel's events into
 * FolderEvent values. watch_folder_with_inotify opens the descriptor; add_root sets the first
 * watches, then starts the thread that runs follow. That thread polls, has take decode what
 * arrived, queues the result in pending_ under mutex_ and calls the callback, after which the
 * owner collects the batch with read. An inotify watch covers one folder, not its subfolders, so
 * add_tree adds watches when a folder appears. Files already present at the start are not
 * reported.
 */
#include "inotify_folder_watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "paths.hpp"

namespace velarin {

namespace {

// IN_MODIFY reports a file that grows while its writer still holds it open. IN_ONLYDIR makes the
// watch call fail when the path is not a folder.
constexpr std::uint32_t kFolderMask = IN_CLOSE_WRITE | IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Reads the kernel's events on its own thread and keeps them until read().
class InotifyFolderWatcher final : public FolderWatcher {
public:
    InotifyFolderWatcher(int fd, std::string root, std::function<void()> changed)
        : fd_(fd), stop_(::eventfd(0, EFD_CLOEXEC)), root_(std::move(root)), changed_(std::move(changed)) {}

    // Writing to the eventfd ends the endless poll. The descriptors are closed after the join
    // because the thread uses them until then. The callback must not destroy the watcher: the
    // thread would join itself.
    ~InotifyFolderWatcher() override {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        ::close(stop_);
        ::close(fd_);
    }
    InotifyFolderWatcher(const InotifyFolderWatcher&) = delete;
    InotifyFolderWatcher& operator=(const InotifyFolderWatcher&) = delete;

    // Fills folders_ before the thread exists, so the map needs no lock. On false, errno still
    // holds the reason the root's watch failed; a subfolder whose watch fails is passed over.
    bool add_root() {
        const int wd = ::inotify_add_watch(fd_, root_.c_str(), kFolderMask);
        if (wd < 0) return false;
        folders_[wd] = root_;
        std::error_code error;
        for (std::filesystem::recursive_directory_iterator it(
                 root_, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (!it->is_directory(error)) continue;
            if (is_hidden(it->path())) {
                it.disable_recursion_pending();
                continue;
            }
            const int sub = ::inotify_add_watch(fd_, it->path().c_str(), kFolderMask);
            if (sub >= 0) folders_[sub] = it->path().string();
        }
        thread_ = std::thread([this] { follow(); });
        return true;
    }

    std::vector<FolderEvent> read() override {
        std::lock_guard lock(mutex_);
        return std::exchange(pending_, {});
    }

private:
    void follow() {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
        while (true) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested before the events are read: what is still unread at the stop is dropped.
            if (fds[1].revents != 0) return;
            std::vector<FolderEvent> events = take();
            if (events.empty()) continue;
            {
                std::lock_guard lock(mutex_);
                pending_.insert(pending_.end(), events.begin(), events.end());
            }
            // Runs on the watching thread with mutex_ already released, so the callback may call
            // read() without a deadlock.
            changed_();
        }
    }

    // Watches the folder and every folder under it; the files met in new folders are reported as changed.
    void add_tree(const std::string& folder, std::vector<FolderEvent>* found) {
        // The watch comes before the listing: a file created in between shows up in the listing,
        // as an event, or as both, so one path can be reported twice.
        const int wd = ::inotify_add_watch(fd_, folder.c_str(), kFolderMask);
        if (wd < 0) return;
        folders_[wd] = folder;
        // Files may have landed in the new folder before its watch existed.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            if (is_hidden(entry.path())) continue;
            if (entry.is_directory(error)) {
                add_tree(entry.path().string(), found);
            } else if (entry.is_regular_file(error)) {
                found->push_back({FolderEvent::Kind::changed, entry.path().string()});
            }
        }
    }

    std::vector<FolderEvent> take() {
        std::vector<FolderEvent> events;
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            // The descriptor is non-blocking, so the loop drains the queue and ends when read
            // fails with EAGAIN instead of waiting.
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) break;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Moves on before any continue below can skip it. len counts the name's padding: a
                // 16-byte header with len 16 takes at from 0 to 32.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                // An overflow event carries the descriptor -1, so the folder lookup below would
                // discard it.
                if (event->mask & IN_Q_OVERFLOW) {
                    events.push_back({FolderEvent::Kind::overflow, root_});
                    continue;
                }
                const auto folder = folders_.find(event->wd);
                if (folder == folders_.end()) continue;
                // Deleting the root gives IN_DELETE_SELF, then IN_IGNORED. The entry is erased at
                // the first, so the second finds nothing and folder_lost is reported once.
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

    int fd_;
    int stop_;
    std::string root_;
    std::function<void()> changed_;
    std::map<int, std::string> folders_;  // watch descriptor → folder; the watching thread's alone once it runs
    std::thread thread_;
    std::mutex mutex_;
    std::vector<FolderEvent> pending_;
};

}  // namespace

Result<std::unique_ptr<FolderWatcher>> watch_folder_with_inotify(const std::string& root,
                                                                 std::function<void()> changed) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return fail(std::string("inotify: ") + std::strerror(errno));
    auto watcher = std::make_unique<InotifyFolderWatcher>(fd, root, std::move(changed));
    // The message takes errno first; then the unique_ptr destroys the watcher, which closes both
    // descriptors.
    if (!watcher->add_root()) return fail(root + ": " + std::strerror(errno));
    return std::unique_ptr<FolderWatcher>(std::move(watcher));
}

}  // namespace velarin
