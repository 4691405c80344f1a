/*
 * Supplies the steps that turn history lines into a Hand: cutting and trimming lines, reading
 * amounts, seats and cards, matching player names and following the bets. A betting line goes
 * through find_player, whose remainder suits parse_betting_verb, whose result in turn suits
 * BettingTracker::add. The tracker appends to the hand's actions and keeps what each player has in
 * on the current street. The players must be in the hand before lines are matched to them, and
 * return_uncalled_bet needs the actions and the collected amounts already recorded.
 */
#include "parse_common.hpp"

#include <algorithm>
#include <cctype>

namespace velarin {

std::vector<HistoryLine> history_lines(std::string_view text) {
    std::vector<HistoryLine> lines;
    int number = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = text.find('\n', position);
        if (end == std::string_view::npos) end = text.size();
        // Blank lines are counted though not returned, so the numbers match the lines of the text
        // given.
        ++number;
        std::string_view line = text.substr(position, end - position);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (number == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
        line = trim(line);
        if (!line.empty()) lines.push_back({line, number});
        position = end + 1;
    }
    return lines;
}

std::string_view trim(std::string_view text) {
    // Gives the byte length of the space at one end, 0 when there is none: the no-break space
    // takes two bytes and must be removed whole.
    const auto is_space = [](std::string_view t, bool front) {
        if (t.empty()) return std::size_t{0};
        const char c = front ? t.front() : t.back();
        if (c == ' ' || c == '\t' || c == '\r') return std::size_t{1};
        // no-break space (U+00A0)
        if (front ? t.substr(0, 2) == "\xC2\xA0" : t.size() >= 2 && t.substr(t.size() - 2) == "\xC2\xA0") {
            return std::size_t{2};
        }
        return std::size_t{0};
    };
    while (const std::size_t n = is_space(text, true)) text.remove_prefix(n);
    while (const std::size_t n = is_space(text, false)) text.remove_suffix(n);
    return text;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::optional<double> parse_amount(std::string_view text) {
    std::string digits;
    bool seen_digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
            seen_digit = true;
        } else if (c == '.' || c == ',') {
            if (!seen_digit) break;
            digits += c;
        } else if (c == ' ' && seen_digit && i + 1 < text.size() &&
                   std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            continue;  // "1 200"
        } else if (seen_digit) {
            break;
        }
        // currency signs and anything before the number are passed over
    }
    while (!digits.empty() && (digits.back() == '.' || digits.back() == ',')) digits.pop_back();
    if (digits.empty()) return std::nullopt;
    const std::size_t dot = digits.find('.');
    const std::size_t last_comma = digits.rfind(',');
    if (dot != std::string::npos) {
        digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());  // "1,234.50"
    } else if (last_comma != std::string::npos) {
        // "0,90" is a decimal comma, "1,500" a thousands separator
        if (digits.size() - last_comma - 1 == 3 && digits.find(',') != 0) {
            digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        } else {
            digits[last_comma] = '.';
            digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
        }
    }
    // std::stod would stop at the second point and return a wrong number without an error.
    if (std::count(digits.begin(), digits.end(), '.') > 1) return std::nullopt;
    // std::stod throws when the number is out of a double's range.
    try {
        return std::stod(digits);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<int> parse_seat_number(std::string_view text) {
    const auto number = parse_amount(text);
    // Anything larger is not a seat, and would not fit an int.
    if (!number || *number < 1 || *number > 99 || *number != static_cast<double>(static_cast<int>(*number))) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

// Reads the first bracketed group only: "[Ah Kd]" gives {"Ah", "Kd"}. Without a complete pair of
// brackets the list is empty.
std::vector<std::string> parse_cards(std::string_view text) {
    std::vector<std::string> cards;
    const std::size_t open = text.find('[');
    const std::size_t close = text.find(']', open == std::string_view::npos ? 0 : open);
    if (open == std::string_view::npos || close == std::string_view::npos) return cards;
    std::string_view inside = text.substr(open + 1, close - open - 1);
    while (!inside.empty()) {
        const std::size_t space = inside.find(' ');
        const std::string_view card = inside.substr(0, space);
        if (!card.empty()) cards.emplace_back(card);
        if (space == std::string_view::npos) break;
        inside.remove_prefix(space + 1);
    }
    return cards;
}

// Names may contain spaces, so the line is compared with the known players instead of being cut at
// the first space. The longest match wins: with players "Bob" and "Bob B" and a space as
// separator, "Bob B folds" belongs to "Bob B" and leaves "folds".
std::optional<NamedLine> find_player(const Hand& hand, std::string_view line, std::string_view separator) {
    std::optional<NamedLine> best;
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < hand.players.size(); ++i) {
        const std::string& name = hand.players[i].name;
        if (name.size() + separator.size() <= line.size() && name.size() >= best_length && starts_with(line, name) &&
            line.substr(name.size(), separator.size()) == separator) {
            best = NamedLine{i, line.substr(name.size() + separator.size())};
            best_length = name.size();
        }
    }
    return best;
}

std::optional<std::size_t> player_named(const Hand& hand, std::string_view name) {
    for (std::size_t i = 0; i < hand.players.size(); ++i) {
        if (hand.players[i].name == name) return i;
    }
    return std::nullopt;
}

void BettingTracker::start_street(Street street) {
    street_ = street;
    // Bets are counted per street. last_betting_ is left alone, so it still describes the last
    // street that had an action.
    std::fill(street_in_.begin(), street_in_.end(), 0);
}

// For a raise, amount is the total the player raises to, but the action stores only the chips
// added. A player with 2 in who raises to 6 gets an action of 4, and 6 in on the street.
void BettingTracker::add(std::size_t player, ActionKind kind, double amount, bool all_in) {
    double put_in = amount;
    // Some histories write a raise over the blinds as a bet of the increment.
    if (kind == ActionKind::bet &&
        std::any_of(street_in_.begin(), street_in_.end(), [](double in) { return in > 0; })) {
        // Only the kind changes: the amount is already an increment, so the subtraction in the
        // next branch must not apply to it.
        kind = ActionKind::raise;
    } else if (kind == ActionKind::raise) {
        put_in = std::max(0.0, amount - street_in_[player]);
    }
    switch (kind) {
        case ActionKind::ante:
        case ActionKind::dead_blind:
            break;  // dead money: it does not count towards the bet to call
        default:
            street_in_[player] += put_in;
    }
    hand_.actions.push_back(Action{player, street_, kind, put_in, all_in});
    // Copied after each action, so a street dealt without any leaves the earlier state for
    // return_uncalled_bet.
    last_betting_ = street_in_;
}

// Gives back the part of the highest bet that nobody matched: with 10 and 4 in, 6 returns to the
// first player. Equal top bets leave nothing to return.
void BettingTracker::return_uncalled_bet() {
    // All-ins before the river leave the last streets without betting: the bet to give back is where betting ended.
    if (last_betting_.empty()) return;
    const auto top = std::max_element(last_betting_.begin(), last_betting_.end());
    double second = 0;
    for (auto it = last_betting_.begin(); it != last_betting_.end(); ++it) {
        if (it != top) second = std::max(second, *it);
    }
    const auto player = static_cast<std::size_t>(top - last_betting_.begin());
    const double uncalled = *top - second;
    // An amount already recorded as returned is kept, not replaced.
    if (uncalled <= 0 || hand_.players[player].returned != 0) return;
    // Some writers count the uncalled bet in what its owner collects: then nothing is given back.
    double put_in = 0;
    double collected = 0;
    for (const Action& action : hand_.actions) put_in += action.amount;
    for (const HandPlayer& seated : hand_.players) collected += seated.collected;
    // Continuing with 10 and 4 put in: the pot without the uncalled 6 is 8. If 8 or less was
    // collected, the 6 is recorded as returned; if 14 was collected, it is already counted there.
    // The small margin absorbs rounding.
    if (collected <= put_in - uncalled + 1e-9) hand_.players[player].returned = uncalled;
}

// Reads what follows the player's name; nullopt means the text is not one of these decisions or
// its amount cannot be read.
std::optional<ParsedVerb> parse_betting_verb(std::string_view rest) {
    bool all_in = false;
    constexpr std::string_view kAllIn = " and is all-in";
    // Removed first, because "folds" and "checks" are compared with the whole remainder.
    if (rest.size() > kAllIn.size() && rest.substr(rest.size() - kAllIn.size()) == kAllIn) {
        all_in = true;
        rest.remove_suffix(kAllIn.size());
    }
    if (rest == "folds") return ParsedVerb{ActionKind::fold, 0, all_in};
    if (rest == "checks") return ParsedVerb{ActionKind::check, 0, all_in};
    const auto amount_after = [&](std::string_view verb) -> std::optional<double> {
        if (!starts_with(rest, verb)) return std::nullopt;
        return parse_amount(rest.substr(verb.size()));
    };
    if (const auto amount = amount_after("calls ")) return ParsedVerb{ActionKind::call, *amount, all_in};
    if (const auto amount = amount_after("bets ")) return ParsedVerb{ActionKind::bet, *amount, all_in};
    if (starts_with(rest, "raises ")) {
        // "raises $4 to $6" gives 6, the total, which BettingTracker::add turns into an increment.
        const std::size_t to = rest.find(" to ");
        if (to == std::string_view::npos) return std::nullopt;
        const auto total = parse_amount(rest.substr(to + 4));
        if (!total) return std::nullopt;
        return ParsedVerb{ActionKind::raise, *total, all_in};
    }
    return std::nullopt;
}

const char* room_key(Room room) { return room == Room::winamax ? "winamax" : "pokerstars"; }

const char* format_scope_key(FormatScope format) {
    switch (format) {
        case FormatScope::cash_game:
            return "cash_game";
        case FormatScope::tournament:
            return "tournament";
        case FormatScope::expresso:
            return "expresso";
    }
    // Reached only by a value outside the enumerators, each of which returns above.
    return "cash_game";
}

// Summing works because actions store increments, raises included: 10 put in with 6 returned gives
// 4. The index must be that of a player in the hand.
double invested(const Hand& hand, std::size_t player) {
    double total = 0;
    for (const Action& action : hand.actions) {
        if (action.player == player) total += action.amount;
    }
    return total - hand.players[player].returned;
}

// Each of the two values is set only when found and plausible; otherwise the hand keeps what it
// had.
void read_capacity_and_button(std::string_view rest, Hand& hand) {
    const std::size_t max = rest.find("-max");
    if (max != std::string_view::npos) {
        // Walks back over the digits before "-max", so "6-max" gives 6.
        std::size_t digits = max;
        while (digits > 0 && rest[digits - 1] >= '0' && rest[digits - 1] <= '9') --digits;
        // At most two digits, which also keeps std::stoi within range.
        if (digits < max && max - digits <= 2)
            hand.seat_capacity = std::stoi(std::string(rest.substr(digits, max - digits)));
    }
    const std::size_t button = rest.find("Seat #");
    if (button != std::string_view::npos) {
        if (const auto seat = parse_seat_number(rest.substr(button + 6))) hand.button_seat = *seat;
    }
}

// True means the line was of this kind, even when no player matched. Only the first match sets the
// hero and the cards; later ones change nothing.
bool read_dealt_to(std::string_view line, Hand& hand) {
    if (!starts_with(line, "Dealt to ")) return false;
    // The separator includes the bracket, so a name with spaces is matched up to its cards.
    const auto named = find_player(hand, line.substr(9), " [");
    if (named && !hand.hero) {
        hand.hero = named->player;
        hand.players[named->player].cards = parse_cards(line.substr(9));
    }
    return true;
}

}  // namespace velarin
