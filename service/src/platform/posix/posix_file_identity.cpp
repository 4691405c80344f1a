/*
 * Identifies a file by device and inode, such as "2049:131", which a rename within the filesystem
 * keeps; nullopt when stat fails.
 */
#include <sys/stat.h>

#include "file_identity.hpp"

namespace velarin {

std::optional<std::string> file_identity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

}  // namespace velarin
