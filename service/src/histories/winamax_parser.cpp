// Winamax hand histories, in French (the game and table lines are partly English).
#include <algorithm>

#include "history_parser.hpp"
#include "parse_common.hpp"

namespace velarin {

namespace {

HandSkipped skip(int line, std::string reason, bool other_game = false) {
    return HandSkipped{std::move(reason), line, other_game};
}

// "Winamax Poker - CashGame - HandId: #3357764-1085-1344984780 - Holdem no limit (0.10/0.20) - 2012/08/14 22:53:00 UTC"
// "Winamax Poker - Tournament "Freeroll" buyIn: … level: 0 - HandId: #… - Holdem no limit (10/20) - …"
bool read_header(std::string_view header, Hand& hand, std::string& problem, bool& other_game) {
    // Each failing path sets `problem` before returning false; `other_game` is set only for a game
    // that is not followed. `hand` may be partly filled by then, so the caller must drop it.
    constexpr std::string_view kStart = "Winamax Poker - ";
    if (!starts_with(header, kStart)) {
        problem = "en-tête de main Winamax non reconnu";
        return false;
    }
    const std::string_view kind = header.substr(kStart.size());
    if (starts_with(kind, "Tournament \"")) {
        // Only the quoted name decides between expresso and tournament, so the word elsewhere in
        // the header has no effect. If the quote is not closed, the name is taken as empty and the
        // hand counts as a tournament. Cash games and Go Fast leave `format` at its initial value.
        const std::size_t close = kind.find('"', 12);
        const std::string_view name = kind.substr(12, close == std::string_view::npos ? 0 : close - 12);
        hand.format = name.find("Expresso") != std::string_view::npos ? FormatScope::expresso : FormatScope::tournament;
    } else if (!starts_with(kind, "CashGame") && !starts_with(kind, "Go Fast")) {
        problem = "type de partie Winamax non reconnu";
        return false;
    }
    const std::size_t id_mark = header.find("HandId: #");
    if (id_mark == std::string_view::npos) {
        problem = "numéro de main introuvable";
        return false;
    }
    // The id itself contains hyphens, so it ends at a hyphen with spaces around it:
    // "3357764-1085-1344984780" is kept whole. When no such end exists the id is cut to nothing,
    // and the test below refuses the hand.
    const std::size_t id_end = header.find(" - ", id_mark);
    hand.hand_id = std::string(header.substr(id_mark + 9, id_end == std::string_view::npos ? 0 : id_end - id_mark - 9));
    if (hand.hand_id.empty() || id_end == std::string_view::npos) {
        problem = "numéro de main introuvable";
        return false;
    }
    const std::string_view game = header.substr(id_end + 3);
    if (starts_with(game, "Holdem")) {
        hand.game = "holdem";
    } else if (game.find("Omaha") != std::string_view::npos && game.find("Omaha") < game.find('(')) {
        hand.game = "omaha";
    } else {
        problem = "jeu non suivi (ni hold'em ni omaha)";
        other_game = true;
        return false;
    }
    const std::size_t open = game.find('(');
    const std::size_t close = game.find(')', open == std::string_view::npos ? 0 : open);
    // Only the words before the bracket are searched for the structure. A text naming neither of
    // the two limits falls through to fixed_limit.
    const std::string_view structure = game.substr(0, open);
    hand.betting = structure.find("no limit") != std::string_view::npos    ? "no_limit"
                   : structure.find("pot limit") != std::string_view::npos ? "pot_limit"
                                                                           : "fixed_limit";
    if (open == std::string_view::npos || close == std::string_view::npos) {
        problem = "blindes introuvables dans l'en-tête";
        return false;
    }
    // "(0.10/0.20)", "(5€/10€)", and in tournaments "(140/600/1200)": ante first.
    std::vector<double> levels;
    std::string_view inside = game.substr(open + 1, close - open - 1);
    // Takes one amount per turn and cuts it off with its slash, stopping at the first part that is
    // not a number. "140/600/1200" gives 140, 600 and 1200.
    while (!inside.empty()) {
        const std::size_t slash = inside.find('/');
        const auto amount = parse_amount(inside.substr(0, slash));
        if (!amount) break;
        levels.push_back(*amount);
        if (slash == std::string_view::npos) break;
        inside.remove_prefix(slash + 1);
    }
    // Two amounts are the minimum, which also keeps the `size() - 2` below from wrapping around.
    if (levels.size() < 2 || levels.back() <= 0) {
        problem = "blindes introuvables dans l'en-tête";
        return false;
    }
    // Counting from the end makes the ante irrelevant: both {600, 1200} and {140, 600, 1200} give
    // blinds of 600 and 1200. The header's ante is not stored; antes enter the hand through their
    // "posts ante" lines.
    hand.small_blind = levels[levels.size() - 2];
    hand.big_blind = levels.back();
    const std::size_t dash = game.rfind(" - ");
    if (dash != std::string_view::npos) hand.played_at = std::string(game.substr(dash + 3));
    return true;
}

// "Table: 'Tampa' 5-max (play money) Seat #3 is the button" (older files without the colon)
bool read_table(std::string_view line, Hand& hand) {
    std::size_t start = 0;
    if (starts_with(line, "Table: '")) {
        start = 8;
    } else if (starts_with(line, "Table '")) {
        start = 7;
    } else {
        return false;
    }
    // The last quote closes the name, so apostrophes inside it are kept. `start` is just past the
    // opening quote, so a smaller index means that only the opening one was found.
    const std::size_t close = line.rfind('\'');
    if (close < start) return false;
    hand.table_name = std::string(line.substr(start, close - start));
    const std::string_view rest = line.substr(close + 1);
    read_capacity_and_button(rest, hand);
    // Depends on `format`, so read_header must have run on this hand first. An expresso does not
    // enter here and gets no tournament number from its table name.
    if (hand.format == FormatScope::tournament) {
        // "Freeroll 150€(5142226)#784": the tournament's number is in the brackets.
        const std::size_t number_open = hand.table_name.rfind('(');
        const std::size_t number_close = hand.table_name.rfind(')');
        if (number_open != std::string::npos && number_close > number_open) {
            hand.tournament_id = hand.table_name.substr(number_open + 1, number_close - number_open - 1);
        }
    }
    return true;
}

// "Seat 2: Hero (10)", "Seat 1: LeChangement (1000€)", "Seat 3: x (20000, 5€ bounty)"
std::optional<HandPlayer> read_seat(std::string_view line) {
    // back() needs a line that is not empty, which the prefix test ensures by being evaluated
    // first.
    if (!starts_with(line, "Seat ") || line.back() != ')') return std::nullopt;
    const std::size_t colon = line.find(": ");
    // Searched from the right so that a name may contain " (". In "Seat 2: Hero (10)" the colon is
    // at 6 and this space at 12, which leaves the 4 characters from 8 on: "Hero".
    const std::size_t open = line.rfind(" (");
    if (colon == std::string_view::npos || open == std::string_view::npos || open < colon) return std::nullopt;
    const auto seat = parse_seat_number(line.substr(5, colon - 5));
    const auto stack = parse_amount(line.substr(open + 2));
    if (!seat || !stack) return std::nullopt;
    HandPlayer player;
    player.seat = *seat;
    player.name = std::string(line.substr(colon + 2, open - colon - 2));
    player.stack = *stack;
    return player;
}

}  // namespace

// The first two lines have fixed places, header then table, and seats start at the third. After
// them, lines are matched against the seated names, so nobody can act who was not read as a seat.
ParseOutcome parse_winamax_hand(std::string_view text) {
    const std::vector<HistoryLine> lines = history_lines(text);
    if (lines.empty()) return skip(1, "main vide");
    Hand hand;
    hand.room = Room::winamax;
    std::string problem;
    bool other_game = false;
    if (!read_header(lines[0].text, hand, problem, other_game)) return skip(lines[0].number, problem, other_game);
    if (lines.size() < 2 || !read_table(lines[1].text, hand)) {
        // A text of a single line has no table line to point at, so the header's number is
        // reported instead.
        return skip(lines[std::min<std::size_t>(1, lines.size() - 1)].number, "ligne de table attendue");
    }
    std::size_t index = read_seats(lines, 2, hand, read_seat);
    if (hand.players.empty()) return skip(lines[std::min(index, lines.size() - 1)].number, "aucun joueur assis");

    // Created only once the seats are complete, because its per-player amounts are sized from
    // `hand.players` at that moment.
    BettingTracker bets(hand);
    bool summary = false;
    for (; index < lines.size() && !summary; ++index) {
        const std::string_view line = lines[index].text;
        const int number = lines[index].number;
        if (starts_with(line, "*** ")) {
            if (line.find("SUMMARY") != std::string_view::npos) {
                summary = true;
            } else if (line.find("SHOW DOWN") != std::string_view::npos) {
                hand.showdown = true;
            } else {
                // Preflop is only an initial value and is not passed on: a marker that names no
                // later street clears `dealt`.
                Street street = Street::preflop;
                bool dealt = true;
                // "PRE-FLOP" contains "FLOP", so it is excluded explicitly; otherwise the flop
                // would be opened before the preflop betting and those bets recorded on the wrong
                // street.
                if (line.find("RIVER") != std::string_view::npos) {
                    street = Street::river;
                } else if (line.find("TURN") != std::string_view::npos) {
                    street = Street::turn;
                } else if (line.find("FLOP") != std::string_view::npos &&
                           line.find("PRE-FLOP") == std::string_view::npos) {
                    street = Street::flop;
                } else {
                    dealt = false;  // ANTE/BLINDS, PRE-FLOP
                }
                // A street counts only when it is later than the last one dealt, so a repeated
                // marker does not restart the betting.
                if (dealt && static_cast<int>(street) > hand.streets_dealt) {
                    hand.streets_dealt = static_cast<int>(street);
                    bets.start_street(street);
                }
            }
            continue;
        }
        if (read_dealt_to(line, hand)) continue;
        // The separator is a bare space and names may contain spaces, so the longest match
        // matters: with "Al" and "Al Bo" both seated, "Al Bo folds" must give the second player
        // and "folds".
        const auto named = find_player(hand, line, " ");
        if (!named) continue;  // table messages
        const std::string_view rest = named->rest;
        if (starts_with(rest, "posts ")) {
            const auto amount = parse_amount(rest.substr(6));
            if (!amount) return skip(number, "mise forcée sans montant");
            // Stays in force for any post that is not a small blind, big blind or ante.
            ActionKind kind = ActionKind::dead_blind;
            if (starts_with(rest, "posts small blind")) kind = ActionKind::small_blind;
            if (starts_with(rest, "posts big blind")) kind = ActionKind::big_blind;
            if (starts_with(rest, "posts ante")) kind = ActionKind::ante;
            bets.add(named->player, kind, *amount, rest.find("all-in") != std::string_view::npos);
        } else if (starts_with(rest, "collected ")) {
            const auto amount = parse_amount(rest.substr(10));
            if (!amount) return skip(number, "gain illisible");
            // Accumulates, since main and side pots won by one player are separate lines.
            hand.players[named->player].collected += *amount;
        } else if (starts_with(rest, "shows ")) {
            hand.players[named->player].cards = parse_cards(rest);
        } else if (const auto verb = parse_betting_verb(rest)) {
            bets.add(named->player, verb->kind, verb->amount, verb->all_in);
        }
    }
    // The loop also ends when the lines run out; only the marker proves that the hand was written
    // to its end.
    if (!summary) return skip(lines.back().number, "main incomplète : pas de résumé");
    if (hand.actions.empty()) return skip(lines.back().number, "aucune action");
    // Winamax writes no uncalled bet; what it writes as collected usually includes it.
    bets.return_uncalled_bet();
    return hand;
}

}  // namespace velarin
