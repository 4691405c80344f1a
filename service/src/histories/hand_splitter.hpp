#pragma once
// Cuts the bytes of a history file into hands, keeping a hand that is still being written for later.
#include <cstddef>
#include <string_view>
#include <vector>

namespace velarin {

struct HandChunk {
    std::size_t offset = 0;  // byte offset of the hand's first line in the text given
    std::size_t size = 0;
    int first_line = 1;  // line number of that first line within the text given, from 1
};

struct SplitResult {
    std::vector<HandChunk> hands;
    // Bytes of the text that are done with: every complete hand and the blank lines after it; the rest waits for
    // more bytes.
    std::size_t consumed = 0;
    int consumed_lines = 0;
};

// True for the first line of a hand of any room we know of (so a foreign hand is skipped, not glued to another).
bool is_hand_header(std::string_view line);

// A hand is complete once a blank line or the next hand follows it, or once its summary line is written and its
// last line ended (everything read from a hand comes before its summary). The rest waits for more bytes, unless
// `at_end` says none will come.
SplitResult split_hands(std::string_view text, bool at_end = false);

}  // namespace velarin
