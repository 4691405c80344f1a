/*
 * Converts between UTF-8 text and filesystem paths through std::u8string, which std::filesystem
 * takes as UTF-8 whatever the platform's native encoding.
 */
#include "paths.hpp"

namespace velarin {

std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string utf8_of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool is_hidden(const std::filesystem::path& path) {
    const auto name = path.filename().native();
    return !name.empty() && name.front() == '.';
}

}  // namespace velarin
