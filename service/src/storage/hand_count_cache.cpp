#include "hand_count_cache.hpp"

namespace velarin {

namespace {

// More new hands than this since the last call: every count is asked again rather than the hands read.
constexpr std::int64_t kMostHandsFollowed = 256;

}  // namespace

std::int64_t HandCountCache::follow() {
    const std::int64_t row = history_.last_hand_row();
    if (row == followed_row_) return row;
    if (row < followed_row_ || row - followed_row_ > kMostHandsFollowed) {
        counts_.clear();  // hands cleared, or many stored at once (a first import)
        followed_row_ = row;
        return row;
    }
    // Hands stored after `row` read here too are forgotten early: their players are only asked again.
    const NewHandPlayers seated = history_.players_of_hands_after(followed_row_, kMostHandsFollowed);
    if (!seated.complete) {
        counts_.clear();
    } else {
        for (const std::string& player_id : seated.player_ids) {
            for (const FormatScope format : {FormatScope::cash_game, FormatScope::tournament, FormatScope::expresso}) {
                counts_.erase({player_id, format});
            }
        }
    }
    followed_row_ = std::max(row, seated.last_row);
    return followed_row_;
}

std::map<std::string, std::int64_t> HandCountCache::hand_counts(const std::vector<std::string>& player_ids,
                                                                FormatScope format) {
    std::map<std::string, std::int64_t> found;
    std::vector<std::string> unknown;
    for (const std::string& player_id : player_ids) {
        const auto kept = counts_.find({player_id, format});
        if (kept == counts_.end()) {
            unknown.push_back(player_id);
        } else if (kept->second > 0) {
            found[player_id] = kept->second;
        }
    }
    if (unknown.empty()) return found;
    const auto asked = history_.hand_counts(unknown, format);
    for (const std::string& player_id : unknown) {
        const auto count = asked.find(player_id);
        const std::int64_t hands = count != asked.end() ? count->second : 0;
        counts_[{player_id, format}] = hands;
        if (hands > 0) found[player_id] = hands;
    }
    return found;
}

void HandCountCache::clear() {
    counts_.clear();
    followed_row_ = 0;
}

}  // namespace velarin
