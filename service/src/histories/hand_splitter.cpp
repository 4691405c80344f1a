#include "hand_splitter.hpp"

#include <array>
#include <optional>

namespace velarin {

namespace {

bool is_blank(std::string_view line) { return line.find_first_not_of(" \t\r\n\xC2\xA0") == std::string_view::npos; }

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Where a hand's first line starts inside a line, or npos.
std::size_t embedded_header(std::string_view line) {
    static constexpr std::array<std::string_view, 3> kMarks = {"PokerStars Hand #", "PokerStars Game #",
                                                               "Winamax Poker - "};
    std::size_t first = std::string_view::npos;
    for (const std::string_view mark : kMarks) {
        const std::size_t at = line.find(mark, 1);
        if (at != std::string_view::npos && at < first) first = at;
    }
    return first;
}

}  // namespace

bool is_hand_header(std::string_view line) {
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    static constexpr std::array<std::string_view, 2> kRooms = {"PokerStars ", "Winamax Poker - "};
    for (const std::string_view room : kRooms) {
        if (starts_with(line, room)) return true;
    }
    // Other rooms' hands found in the same folders (exports, converters): "<Room> Hand #…" or "<Room> Game #…".
    const std::size_t mark = line.find(" #");
    if (mark == std::string_view::npos || mark == 0 || line.front() == '*' || line.front() == ' ') return false;
    const std::string_view before = line.substr(0, mark);
    if (before.find(':') != std::string_view::npos) return false;
    return before.ends_with(" Hand") || before.ends_with(" Game") || before.ends_with(" GAME");
}

SplitResult split_hands(std::string_view text, bool at_end) {
    SplitResult result;
    std::size_t position = 0;
    int line_number = 0;
    std::optional<HandChunk> open;
    std::size_t open_end = 0;  // end of the open hand's last non-blank line
    bool blank_after_open = false;
    bool at_line_start = true;
    const auto close = [&](std::size_t consumed_to, int lines) {
        open->size = open_end - open->offset;
        result.hands.push_back(*open);
        open.reset();
        result.consumed = consumed_to;
        result.consumed_lines = lines;
    };
    while (position < text.size()) {
        const std::size_t newline = text.find('\n', position);
        if (newline == std::string_view::npos && !at_end) break;  // a line still being written
        std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        // A hand cut in the middle of a line, the next one written straight after it: cut the line there.
        const std::size_t embedded = embedded_header(text.substr(position, end - position));
        const bool cut = embedded != std::string_view::npos;
        if (cut) end = position + embedded;
        const std::string_view line = text.substr(position, end - position);
        if (at_line_start) ++line_number;
        at_line_start = !cut;
        if (is_hand_header(line)) {
            if (open) close(position, line_number - 1);
            open = HandChunk{position, 0, line_number};
            open_end = end;
            blank_after_open = false;
        } else if (is_blank(line)) {
            if (open) blank_after_open = true;
            if (!open) {
                result.consumed = end;
                result.consumed_lines = line_number;
            }
        } else if (open) {
            if (blank_after_open) {
                // Text after a blank line that does not start a hand: the open hand is over, the text is noise
                // until the next header.
                close(position, line_number - 1);
            } else {
                open_end = end;
            }
        } else {
            result.consumed = end;  // lines outside any hand (banners, converters' separators)
            result.consumed_lines = line_number;
        }
        position = end;
    }
    if (open) {
        const bool summarised =
            position == text.size() &&
            text.substr(open->offset, open_end - open->offset).find("*** SUMMARY ***") != std::string_view::npos;
        if (blank_after_open || summarised || at_end) close(at_end ? text.size() : position, line_number);
    }
    return result;
}

}  // namespace velarin
