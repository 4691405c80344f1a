/*
 * Watches a folder and everything under it with overlapped ReadDirectoryChangesW calls and turns
 * the records into FolderEvent values. watch_folder_with_directory_changes opens the folder, and
 * start asks the first read before it launches the thread that runs follow. For each finished
 * read, that thread has take and note translate the buffer, asks the next read, then lets publish
 * queue the events under mutex_ and call the callback; the owner collects them with read. Once the
 * folder is lost, a last folder_lost event is published and the thread ends.
 */
#include "win32_folder_watcher.hpp"

#include <windows.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "paths.hpp"

namespace velarin {

namespace {

constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE |
                          FILE_NOTIFY_CHANGE_SIZE;

std::string system_text(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

// A name under the watched folder with a dot-named part: left to the tools that keep it.
bool in_hidden_place(const std::filesystem::path& relative) {
    // Every part is tested because records come from the whole subtree: "a\.cache\b.txt" is hidden
    // by its second part. The root's own path is not part of the name, so a dot in it hides
    // nothing.
    for (const auto& part : relative) {
        if (is_hidden(part)) return true;
    }
    return false;
}

// One overlapped read of the folder's changes at a time, on its own thread, until the stop event.
class DirectoryChangesWatcher final : public FolderWatcher {
public:
    // Takes over the folder handle, which the destructor closes. Both events are manual-reset and
    // start unsignalled. native_root_ is built from root_, so root_ must stay declared before it.
    DirectoryChangesWatcher(HANDLE folder, std::string root, std::function<void()> changed)
        : folder_(folder),
          done_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          stop_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          root_(std::move(root)),
          native_root_(path_from_utf8(root_)),
          changed_(std::move(changed)) {}

    // The handles are closed after the join, since the thread waits on them and cancels its read
    // through them. When start failed there is no thread to join.
    ~DirectoryChangesWatcher() override {
        ::SetEvent(stop_);
        if (thread_.joinable()) thread_.join();
        ::CloseHandle(folder_);
        ::CloseHandle(done_);
        ::CloseHandle(stop_);
    }
    DirectoryChangesWatcher(const DirectoryChangesWatcher&) = delete;
    DirectoryChangesWatcher& operator=(const DirectoryChangesWatcher&) = delete;

    // The first read is asked before the thread starts: nothing written from now on is missed.
    DWORD start() {
        if (!ask()) return ::GetLastError();
        thread_ = std::thread([this] { follow(); });
        return ERROR_SUCCESS;
    }

    std::vector<FolderEvent> read() override {
        std::lock_guard lock(mutex_);
        return std::exchange(pending_, {});
    }

private:
    // Asks one read of the whole subtree and returns at once; done_ is signalled when it
    // completes. The system writes into buffer_ and overlapped_ meanwhile, so the previous records
    // must be decoded before this call.
    bool ask() {
        ::ResetEvent(done_);
        overlapped_ = OVERLAPPED{};
        overlapped_.hEvent = done_;
        return ::ReadDirectoryChangesW(folder_, buffer_, sizeof buffer_, TRUE, kFilter, nullptr, &overlapped_,
                                       nullptr) != 0;
    }

    void follow() {
        // With both events signalled the lower index wins, so a read that has finished is still
        // published before the stop is seen.
        const HANDLE waits[2] = {done_, stop_};
        while (true) {
            const DWORD woken = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
            // The stop event and a failed wait both leave the loop for the cancellation below.
            if (woken != WAIT_OBJECT_0) break;
            DWORD bytes = 0;
            std::vector<FolderEvent> events;
            bool lost = false;
            if (!::GetOverlappedResult(folder_, &overlapped_, &bytes, FALSE)) {
                lost = true;
            } else if (bytes == 0) {
                events.push_back({FolderEvent::Kind::overflow, root_});  // the buffer could not hold them all
            } else {
                take(events);
            }
            std::error_code error;
            // The open handle outlives a rename of the folder, so the path itself is checked. This
            // happens when a read completes, not on a timer.
            if (!lost && !std::filesystem::is_directory(native_root_, error)) lost = true;
            // After take, because the new read reuses the buffer, and before publish, so that a
            // slow callback does not delay the next read.
            if (!lost && !ask()) lost = true;
            if (lost) events.push_back({FolderEvent::Kind::folder_lost, root_});
            publish(std::move(events));
            // No read is pending here: either none was asked after the last one finished, or the
            // asking failed. So there is nothing to cancel.
            if (lost) return;
        }
        // Stopping: the read still asked must end before its buffer goes.
        ::CancelIoEx(folder_, &overlapped_);
        DWORD bytes = 0;
        ::GetOverlappedResult(folder_, &overlapped_, &bytes, TRUE);
    }

    void publish(std::vector<FolderEvent> events) {
        if (events.empty()) return;
        {
            std::lock_guard lock(mutex_);
            pending_.insert(pending_.end(), events.begin(), events.end());
        }
        // Called with mutex_ released, so the callback may call read() without a deadlock.
        changed_();
    }

    void take(std::vector<FolderEvent>& events) {
        for (DWORD at = 0;;) {
            const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer_ + at);
            // FileNameLength counts bytes and the name has no terminator: 10 bytes make the 5
            // characters of "a.txt".
            const std::filesystem::path relative(std::wstring(info->FileName, info->FileNameLength / sizeof(wchar_t)));
            if (!in_hidden_place(relative)) note(info->Action, native_root_ / relative, events);
            if (info->NextEntryOffset == 0) break;
            at += info->NextEntryOffset;
        }
    }

    // A removed path can no longer be examined, so it is reported by name alone, file or folder.
    // Other actions look at the disk as it is now: a file that has gone since then adds nothing.
    static void note(DWORD action, const std::filesystem::path& path, std::vector<FolderEvent>& events) {
        std::error_code error;
        switch (action) {
            case FILE_ACTION_REMOVED:
            case FILE_ACTION_RENAMED_OLD_NAME:
                events.push_back({FolderEvent::Kind::removed, utf8_of(path)});
                return;
            default:
                break;
        }
        if (std::filesystem::is_regular_file(path, error)) {
            events.push_back({FolderEvent::Kind::changed, utf8_of(path)});
            return;
        }
        // A folder moved in brings its files without an event of their own.
        if (action == FILE_ACTION_MODIFIED || !std::filesystem::is_directory(path, error)) return;
        // Reached for a folder that was added or renamed, not for a modified one: a folder counts
        // as modified when its entries change, and walking it each time would report all its files
        // again.
        for (std::filesystem::recursive_directory_iterator it(
                 path, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            if (is_hidden(it->path())) {
                if (it->is_directory(error)) it.disable_recursion_pending();
                continue;
            }
            if (it->is_regular_file(error)) events.push_back({FolderEvent::Kind::changed, utf8_of(it->path())});
        }
    }

    HANDLE folder_;
    HANDLE done_;
    HANDLE stop_;
    std::string root_;
    std::filesystem::path native_root_;
    std::function<void()> changed_;
    OVERLAPPED overlapped_{};
    // The records need DWORD alignment. 64 KB is also the most the call accepts for a folder on a
    // network share.
    alignas(DWORD) unsigned char buffer_[64 * 1024]{};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<FolderEvent> pending_;
};

}  // namespace

Result<std::unique_ptr<FolderWatcher>> watch_folder_with_directory_changes(const std::string& root,
                                                                           std::function<void()> changed) {
    // FILE_FLAG_BACKUP_SEMANTICS is required to open a folder at all, and FILE_FLAG_OVERLAPPED
    // lets the reads run while the thread also waits for the stop. Sharing delete access lets
    // other programs rename or remove the folder meanwhile.
    const HANDLE folder = ::CreateFileW(path_from_utf8(root).c_str(), FILE_LIST_DIRECTORY,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return fail(root + ": " + system_text(::GetLastError()));
    auto watcher = std::make_unique<DirectoryChangesWatcher>(folder, root, std::move(changed));
    if (const DWORD error = watcher->start(); error != ERROR_SUCCESS) return fail(root + ": " + system_text(error));
    return std::unique_ptr<FolderWatcher>(std::move(watcher));
}

}  // namespace velarin
