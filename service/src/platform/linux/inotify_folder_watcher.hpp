#pragma once
// The folder watcher of Linux, over inotify.
#include "folder_watcher.hpp"

namespace velarin {

Result<std::unique_ptr<FolderWatcher>> watch_folder_with_inotify(const std::string& root,
                                                                 std::function<void()> changed);

}  // namespace velarin
