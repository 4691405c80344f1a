/*
 * Walks a folder tree with error codes instead of exceptions and returns the files as UTF-8 paths;
 * a root that cannot be opened gives an empty list.
 */
#include "folder_watcher.hpp"

#include <algorithm>
#include <filesystem>

#include "paths.hpp"

namespace velarin {

std::vector<std::string> list_history_files(const std::string& root) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code error;
    fs::recursive_directory_iterator it(path_from_utf8(root), fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (is_hidden(it->path())) {
            // Skipping the entry alone would still descend into a hidden folder.
            if (it->is_directory(error)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(error)) files.push_back(utf8_of(it->path()));
    }
    // Directory iteration has no specified order.
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace velarin
