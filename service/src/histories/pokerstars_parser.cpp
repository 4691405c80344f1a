// PokerStars hand histories, in English.
#include <algorithm>

#include "history_parser.hpp"
#include "parse_common.hpp"

namespace velarin {

namespace {

struct Reader {
    Hand hand;
    int line = 1;
};

// A failed parse is returned, not thrown. `other_game` is set only when read_game fails, so
// callers can tell a game that is not followed from a text that could not be read.
HandSkipped skip(int line, std::string reason, bool other_game = false) {
    return HandSkipped{std::move(reason), line, other_game};
}

// "PokerStars Hand #123:", "PokerStars Game #123:", "PokerStars Zoom Hand #123:", "PokerStars Home Game Hand #123:"
std::optional<std::string> header_hand_id(std::string_view header) {
    // The colon is looked for from the '#' on, so one standing earlier cannot end the id. In
    // "PokerStars Hand #123:" the '#' is at 16 and the colon at 20, which leaves the three
    // characters "123".
    const std::size_t hash = header.find('#');
    const std::size_t colon = header.find(':', hash == std::string_view::npos ? 0 : hash);
    if (hash == std::string_view::npos || colon == std::string_view::npos) return std::nullopt;
    const std::string_view kind = header.substr(0, hash);
    // The whole text before the '#' must match, trailing space included, so a '#' later in some
    // other kind of header is refused.
    if (kind != "PokerStars Hand " && kind != "PokerStars Game " && kind != "PokerStars Zoom Hand " &&
        kind != "PokerStars Home Game Hand ") {
        return std::nullopt;
    }
    const std::string_view id = header.substr(hash + 1, colon - hash - 1);
    // The empty test is needed because all_of is true for an empty range: "#:" would otherwise
    // pass as an id.
    if (id.empty() || !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return std::string(id);
}

// The game and betting structure named in the header; nullopt for a game we do not follow.
bool read_game(std::string_view header, Hand& hand) {
    if (header.find("Hold'em") != std::string_view::npos) {
        hand.game = "holdem";
    } else if (header.find("Omaha") != std::string_view::npos || header.find("Courchevel") != std::string_view::npos) {
        hand.game = "omaha";
    } else {
        return false;
    }
    // A structure is not required: a header naming neither of these two ends as fixed_limit, which
    // covers a plain "Limit".
    if (header.find("No Limit") != std::string_view::npos) {
        hand.betting = "no_limit";
    } else if (header.find("Pot Limit") != std::string_view::npos) {
        hand.betting = "pot_limit";
    } else {
        hand.betting = "fixed_limit";
    }
    return true;
}

// The blinds: "($0.05/$0.10 USD)", "Level II (15/30)", "(Button Blind $5 - Ante $5 USD)".
bool read_blinds(std::string_view header, Hand& hand) {
    // With a button blind there is a single forced amount, so it becomes the big blind and
    // `small_blind` is left untouched. The 13 skips "(Button Blind" itself.
    const std::size_t button_blind = header.find("(Button Blind");
    if (button_blind != std::string_view::npos) {
        const auto amount = parse_amount(header.substr(button_blind + 13));
        if (!amount) return false;
        hand.big_blind = *amount;
        return true;
    }
    std::size_t open = header.find('(');
    // Tries each bracket until one holds two amounts around a slash, passing over brackets that
    // hold something else. "(15/30)" gives 15 and 30. A bracket that never closes is still cut
    // here, since substr stops at the end of the text, and is then rejected by the test on
    // `close`.
    while (open != std::string_view::npos) {
        const std::size_t close = header.find(')', open);
        const std::string_view inside = header.substr(open + 1, close - open - 1);
        const std::size_t slash = inside.find('/');
        if (close != std::string_view::npos && slash != std::string_view::npos) {
            const auto small = parse_amount(inside.substr(0, slash));
            const auto big = parse_amount(inside.substr(slash + 1));
            if (small && big && *big > 0) {
                hand.small_blind = *small;
                hand.big_blind = *big;
                return true;
            }
        }
        open = header.find('(', open + 1);
    }
    return false;
}

// "Table 'Lampland' 6-max Seat #2 is the button"
bool read_table(std::string_view line, Hand& hand) {
    if (!starts_with(line, "Table '")) return false;
    // The last quote closes the name, so a table name may contain apostrophes. The opening quote
    // is at index 6; finding nothing later than that means the name is not closed.
    const std::size_t close = line.rfind('\'');
    if (close <= 6) return false;
    hand.table_name = std::string(line.substr(7, close - 7));
    const std::string_view rest = line.substr(close + 1);
    read_capacity_and_button(rest, hand);
    return true;
}

// "Seat 3: joycer01 (€4.60 in chips)", "Seat 5: x ($2 in chips) is sitting out"
std::optional<HandPlayer> read_seat(std::string_view line) {
    if (!starts_with(line, "Seat ")) return std::nullopt;
    // The colon is searched from the left and the stack from the right, so a player's name may
    // itself contain ": " or " (". In "Seat 3: joycer01 (€4.60 in chips)" the colon is at 6 and
    // the bracket's space at 16, so the name is the 8 characters from 8 on.
    const std::size_t colon = line.find(": ");
    const std::size_t chips = line.rfind(" in chips");
    if (colon == std::string_view::npos || chips == std::string_view::npos || chips < colon) return std::nullopt;
    const std::size_t open = line.rfind(" (", chips);
    if (open == std::string_view::npos || open < colon) return std::nullopt;
    const auto seat = parse_seat_number(line.substr(5, colon - 5));
    const auto stack = parse_amount(line.substr(open + 2, chips - open - 2));
    if (!seat || !stack) return std::nullopt;
    HandPlayer player;
    player.seat = *seat;
    player.name = std::string(line.substr(colon + 2, open - colon - 2));
    player.stack = *stack;
    // Only the text after the stack is examined, so a player whose name contains "sitting out" is
    // not marked as such.
    const std::string_view after = line.substr(chips);
    player.sitting_out =
        after.find("sitting out") != std::string_view::npos || after.find("out of hand") != std::string_view::npos;
    return player;
}

// Looks for the street's word anywhere in the marker, so "*** SECOND RIVER ***" counts as a river
// too. Markers naming no street, such as "*** HOLE CARDS ***", give nullopt and leave the betting
// on its current street.
std::optional<Street> street_marker(std::string_view line) {
    if (!starts_with(line, "*** ")) return std::nullopt;
    if (line.find("RIVER") != std::string_view::npos) return Street::river;
    if (line.find("TURN") != std::string_view::npos) return Street::turn;
    if (line.find("FLOP") != std::string_view::npos) return Street::flop;
    return std::nullopt;
}

}  // namespace

// Reads the lines strictly in order: header, table, seats, then the play up to the summary. The
// first thing that cannot be read ends the hand with its line number and a reason; no partly
// filled hand is returned.
ParseOutcome parse_pokerstars_hand(std::string_view text) {
    const std::vector<HistoryLine> lines = history_lines(text);
    if (lines.empty()) return skip(1, "main vide");
    Hand hand;
    hand.room = Room::pokerstars;
    const std::string_view header = lines[0].text;
    const auto id = header_hand_id(header);
    if (!id) return skip(lines[0].number, "en-tête de main PokerStars non reconnu");
    hand.hand_id = *id;
    const std::size_t tournament = header.find("Tournament #");
    if (tournament != std::string_view::npos) {
        hand.format = FormatScope::tournament;
        // The number ends at the first comma or space, whichever comes first: "Tournament #123, "
        // gives "123".
        const std::size_t comma = header.find_first_of(", ", tournament + 12);
        hand.tournament_id = std::string(header.substr(tournament + 12, comma - tournament - 12));
    }
    if (!read_game(header, hand)) return skip(lines[0].number, "jeu non suivi (ni hold'em ni omaha)", true);
    if (!read_blinds(header, hand)) return skip(lines[0].number, "blindes introuvables dans l'en-tête");
    // The date follows the last " - "; taking the first would stop inside "(Button Blind $5 - Ante
    // $5 USD)". Without any dash the hand is still accepted, with `played_at` left as it was.
    const std::size_t dash = header.rfind(" - ");
    if (dash != std::string_view::npos) hand.played_at = std::string(header.substr(dash + 3));

    std::size_t index = 1;
    if (index >= lines.size() || !read_table(lines[index].text, hand)) {
        return skip(index < lines.size() ? lines[index].number : lines.back().number, "ligne de table attendue");
    }
    ++index;
    index = read_seats(lines, index, hand, read_seat);
    // `index` equals the line count when the text ends with the seats, hence the clamp to the last
    // line.
    if (hand.players.empty()) return skip(lines[std::min(index, lines.size() - 1)].number, "aucun joueur assis");

    // Must come after the seats are read: the tracker sizes its per-player amounts from
    // `hand.players` at construction, so a player added later would have no entry.
    BettingTracker bets(hand);
    bool summary = false;
    bool uncalled_written = false;
    // The summary marker ends the loop, so winnings repeated below it cannot be added a second
    // time.
    for (; index < lines.size() && !summary; ++index) {
        const std::string_view line = lines[index].text;
        const int number = lines[index].number;
        if (line == "Hand cancelled") return skip(number, "main annulée");
        if (starts_with(line, "*** ")) {
            if (line.find("SUMMARY") != std::string_view::npos) {
                summary = true;
            } else if (line.find("SHOW DOWN") != std::string_view::npos) {
                hand.showdown = true;
            } else if (const auto street = street_marker(line)) {
                // The comparison relies on Street's values rising from flop to river. Once the
                // river is out, a "*** SECOND TURN ***" is lower than `streets_dealt` and changes
                // nothing.
                const int dealt = static_cast<int>(*street);
                // Run it twice deals a street again without new betting.
                if (dealt > hand.streets_dealt) {
                    hand.streets_dealt = dealt;
                    bets.start_street(*street);
                }
            }
            continue;
        }
        if (read_dealt_to(line, hand)) continue;
        if (starts_with(line, "Uncalled bet (")) {
            // Both the amount and a seated player are needed, otherwise the whole hand is dropped,
            // as its results would not add up. The two 14s are the lengths of "Uncalled bet (" and
            // ") returned to ".
            const std::size_t to = line.find(") returned to ");
            const auto amount = parse_amount(line.substr(14));
            const auto player = to == std::string_view::npos ? std::nullopt : player_named(hand, line.substr(to + 14));
            if (!amount || !player) return skip(number, "mise non suivie illisible");
            hand.players[*player].returned += *amount;
            // Keeps return_uncalled_bet from giving the same money back again at the end.
            uncalled_written = true;
            continue;
        }
        if (const auto named = find_player(hand, line, ": ")) {
            const std::string_view rest = named->rest;
            if (starts_with(rest, "posts ")) {
                const auto amount = parse_amount(rest);
                if (!amount) return skip(number, "mise forcée sans montant");
                // The kind when no test below matches: any other post is taken as dead money.
                ActionKind kind = ActionKind::dead_blind;
                // With a big blind of 2, a post of 3 is recorded as 1 dead and 2 live. If the post
                // is only 1.5, the max and min make that 0 dead and 1.5 live, so the two parts
                // still add up to what was posted.
                if (starts_with(rest, "posts small & big blinds")) {
                    // The small blind part is dead, the big blind part is live.
                    bets.add(named->player, ActionKind::dead_blind, std::max(0.0, *amount - hand.big_blind), false);
                    kind = ActionKind::big_blind;
                    bets.add(named->player, kind, std::min(*amount, hand.big_blind), false);
                    continue;
                }
                if (starts_with(rest, "posts small blind")) kind = ActionKind::small_blind;
                if (starts_with(rest, "posts big blind") || starts_with(rest, "posts button blind")) {
                    kind = ActionKind::big_blind;
                }
                if (starts_with(rest, "posts the ante")) kind = ActionKind::ante;
                if (starts_with(rest, "posts straddle")) kind = ActionKind::straddle;
                bets.add(named->player, kind, *amount, rest.find("all-in") != std::string_view::npos);
                continue;
            }
            if (starts_with(rest, "shows ")) {
                hand.players[named->player].cards = parse_cards(rest);
                continue;
            }
            if (const auto verb = parse_betting_verb(rest)) {
                bets.add(named->player, verb->kind, verb->amount, verb->all_in);
                continue;
            }
            continue;  // mucks, doesn't show, sits out, chat…
        }
        if (const auto named = find_player(hand, line, " collected ")) {
            const auto amount = parse_amount(named->rest);
            if (!amount) return skip(number, "gain illisible");
            // Added rather than assigned, because a player can win several pots, each on its own
            // line: 6 from the main pot and 3.50 from a side pot make 9.50.
            hand.players[named->player].collected += *amount;
            continue;
        }
        // A cash-out goes into the same total as pots won, so results computed from `collected`
        // include it.
        if (const auto named = find_player(hand, line, " cashed out the hand for ")) {
            const auto amount = parse_amount(named->rest);
            if (!amount) return skip(number, "cash-out illisible");
            hand.players[named->player].collected += *amount;
            continue;
        }
    }
    // Without the summary the text may have been cut in mid-hand, and the amounts collected so far
    // could be incomplete.
    if (!summary) return skip(lines.back().number, "main incomplète : pas de résumé");
    if (hand.actions.empty()) return skip(lines.back().number, "aucune action");
    // Older histories and exports leave the uncalled bet out.
    if (!uncalled_written) bets.return_uncalled_bet();
    return hand;
}

}  // namespace velarin
