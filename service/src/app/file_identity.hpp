#pragma once
// What names a file whatever its path: it follows a history file that its client renamed. One definition per
// platform.
#include <optional>
#include <string>

namespace velarin {

// Stable while the file exists, even across renames on its volume; nullopt when the file cannot be looked at.
std::optional<std::string> file_identity(const std::string& path);

}  // namespace velarin
