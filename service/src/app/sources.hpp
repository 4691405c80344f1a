#pragma once
// Hand-history folders: whether a configured folder can be read, and where the rooms' clients usually write.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace velarin {

// The RoomSource record: path, status ("ready", "error" or "missing"), French detail, candidates.
nlohmann::json room_source(const std::optional<std::string>& path, const std::vector<std::string>& candidates);

// Folders of this machine where the room's client writes its histories (existing ones only).
std::vector<std::string> detected_folders(const std::string& room);

}  // namespace velarin
