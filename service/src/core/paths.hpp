#pragma once
// Paths travel as UTF-8 text through the service (JSON, the database, the logs); the system's own form is only
// made at the edge, so that a folder name in any script survives on every platform.
#include <filesystem>
#include <string>

namespace velarin {

std::filesystem::path path_from_utf8(const std::string& text);
std::string utf8_of(const std::filesystem::path& path);
// Names starting with a dot: the files and folders that tools keep for themselves.
bool is_hidden(const std::filesystem::path& path);

}  // namespace velarin
