/*
 * Reports on the hand history folder chosen for a room and proposes folders found on the disk. A
 * chosen path goes through a chain of checks that yields a status and a French sentence for the
 * user. Proposals come from joining base patterns with the room's own tails and expanding each "*"
 * against the folders that exist. Both paths only read the disk, and the caller passes the
 * proposals in as candidates.
 */
#include "sources.hpp"

#include <algorithm>
#include <filesystem>

#include "app_data.hpp"
#include "paths.hpp"

namespace velarin {

namespace {

struct FolderCheck {
    std::string status;
    std::string detail;
};

// The first failing check decides the message, so the order runs from the text of the path to the
// disk: a relative path is refused before any lookup could resolve it against the working
// directory.
FolderCheck check_folder(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return {"error", "Ce chemin n'est pas valide."};
    namespace fs = std::filesystem;
    const fs::path folder = path_from_utf8(path);
    if (!folder.is_absolute()) return {"error", "Indiquez le chemin complet du dossier."};
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (!fs::exists(status)) return {"error", "Ce dossier est introuvable."};
    if (!fs::is_directory(status)) return {"error", "Ce chemin ne désigne pas un dossier."};
    // A failed open yields the end iterator, so without the error test below an unreadable folder
    // would pass for an empty one and be "ready".
    fs::directory_iterator entries(folder, error);
    if (error) return {"error", "Ce dossier ne peut pas être lu."};
    int files = 0;
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        if (!is_hidden(entries->path())) ++files;
    }
    if (files == 0) return {"ready", "Dossier lisible, aucun historique pour le moment."};
    return {"ready",
            files == 1 ? "Dossier lisible : 1 fichier." : "Dossier lisible : " + std::to_string(files) + " fichiers."};
}

// The folders that match a pattern whose "*" segments stand for any one folder, sorted.
std::vector<std::filesystem::path> matching_folders(const std::string& pattern) {
    namespace fs = std::filesystem;
    const fs::path whole = path_from_utf8(pattern);
    std::vector<fs::path> found{whole.root_path()};
    for (const fs::path& segment : whole.relative_path()) {
        std::vector<fs::path> next;
        for (const fs::path& folder : found) {
            std::error_code error;
            if (segment != "*") {
                if (fs::is_directory(folder / segment, error)) next.push_back(folder / segment);
                continue;
            }
            std::vector<fs::path> children;
            for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
                 it.increment(error)) {
                if (it->is_directory(error) && !is_hidden(it->path())) children.push_back(it->path());
            }
            // Directory iteration has no set order; sorting under each parent, with parents
            // already in order, keeps the result stable between calls.
            std::sort(children.begin(), children.end());
            next.insert(next.end(), children.begin(), children.end());
        }
        found = std::move(next);
    }
    return found;
}

}  // namespace

nlohmann::json room_source(const std::optional<std::string>& path, const std::vector<std::string>& candidates) {
    nlohmann::json record{{"path", path ? nlohmann::json(*path) : nlohmann::json(nullptr)}, {"candidates", candidates}};
    if (!path) {
        record["status"] = "missing";
        record["detail"] = "Aucun dossier choisi pour cette room.";
        return record;
    }
    const FolderCheck check = check_folder(*path);
    record["status"] = check.status;
    record["detail"] = check.detail;
    return record;
}

std::vector<std::string> detected_folders(const std::string& room) {
    // A room other than these two leaves tails empty, so the answer is an empty list, not an
    // error.
    std::vector<std::string> tails;
    if (room == "winamax") {
        tails = {"Roaming/winamax/documents/accounts/*/history"};
    } else if (room == "pokerstars") {
        tails = {"Local/PokerStars.FR/HandHistory/*", "Local/PokerStars/HandHistory/*"};
    }
    std::vector<std::string> found;
    for (const std::string& base : app_data_patterns()) {
        for (const std::string& tail : tails) {
            std::string pattern = base;
            pattern += '/';
            pattern += tail;
            for (const std::filesystem::path& folder : matching_folders(pattern)) {
                found.push_back(utf8_of(folder));
            }
        }
    }
    return found;
}

}  // namespace velarin
