/*
 * Tests a label byte by byte against explicit ASCII ranges, so no locale matters and an accented
 * UTF-8 letter is refused.
 */
#include "window_shell.hpp"

namespace velarin {

bool is_valid_window_label(std::string_view label) {
    if (label.empty()) return false;
    for (char c : label) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '/' || c == ':' || c == '_';
        if (!allowed) return false;
    }
    return true;
}

}  // namespace velarin
