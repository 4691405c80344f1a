#include "sources.hpp"

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace velarin {

namespace {

struct FolderCheck {
    std::string status;
    std::string detail;
};

FolderCheck check_folder(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos) return {"error", "Ce chemin n'est pas valide."};
    if (path.front() != '/') return {"error", "Indiquez le chemin complet du dossier."};
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {"error", "Ce dossier est introuvable."};
    if (!S_ISDIR(info.st_mode)) return {"error", "Ce chemin ne désigne pas un dossier."};
    std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder) return {"error", "Ce dossier ne peut pas être lu."};
    int files = 0;
    while (const dirent* entry = ::readdir(folder.get())) {
        if (entry->d_name[0] != '.') ++files;
    }
    if (files == 0) return {"ready", "Dossier lisible, aucun historique pour le moment."};
    return {"ready",
            files == 1 ? "Dossier lisible : 1 fichier." : "Dossier lisible : " + std::to_string(files) + " fichiers."};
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
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    const std::string base = std::string(home) + "/.wine/drive_c/users/*/AppData/";
    std::vector<std::string> patterns;
    if (room == "winamax") {
        patterns = {base + "Roaming/winamax/documents/accounts/*/history"};
    } else if (room == "pokerstars") {
        patterns = {base + "Local/PokerStars.FR/HandHistory/*", base + "Local/PokerStars/HandHistory/*"};
    }
    std::vector<std::string> found;
    for (const std::string& pattern : patterns) {
        glob_t matches{};
        if (::glob(pattern.c_str(), GLOB_ONLYDIR, nullptr, &matches) == 0) {
            for (std::size_t i = 0; i < matches.gl_pathc; ++i) found.emplace_back(matches.gl_pathv[i]);
        }
        ::globfree(&matches);
    }
    return found;
}

}  // namespace velarin
