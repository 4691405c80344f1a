#pragma once
// One fuzz input as a history file of a room: cut into hands as the import does, each hand decoded and parsed.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decoding.hpp"
#include "hand_splitter.hpp"
#include "hand_statistics.hpp"
#include "history_parser.hpp"

namespace velarin {

inline void fuzz_history_file(Room room, const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const SplitResult split = split_hands(bytes, true);
    for (const HandChunk& chunk : split.hands) {
        const ParseOutcome outcome = parse_hand(room, decode_history_text(bytes.substr(chunk.offset, chunk.size)));
        // A hand that was read must also be countable.
        if (const auto* hand = std::get_if<Hand>(&outcome)) hand_statistics(*hand);
    }
}

}  // namespace velarin
