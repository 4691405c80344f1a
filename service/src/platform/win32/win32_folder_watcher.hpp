#pragma once
// The folder watcher of Windows, over ReadDirectoryChangesW.
#include "folder_watcher.hpp"

namespace velarin {

Result<std::unique_ptr<FolderWatcher>> watch_folder_with_directory_changes(const std::string& root,
                                                                           std::function<void()> changed);

}  // namespace velarin
