/*
 * Plays one complete hold'em hand per call and returns it as text in the wording of the table's
 * room. The deal method shuffles, writes the header and posts the blinds, then has a Round play
 * each street; Round changes the players and appends to the text that deal goes on writing. Hands
 * that reach a showdown are compared as arrays of numbers. Between calls only the button and the
 * random generator move on: players, stacks and deck start afresh, so the chips won in one hand do
 * not carry over to the next.
 */
#include "hand_dealer.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <string_view>

namespace velarin {

namespace {

// The values count: they index the two street-name tables and give the number of board cards in
// the summary, so the order must stay.
enum class Street { preflop, flop, turn, river };

// One player's state for a single hand. The street's chips are cleared between streets and tell
// what he must still call; the hand's chips keep adding up and make the pot.
struct Player {
    std::string name;
    int seat = 0;
    std::int64_t in_street = 0;  // chips put in on the current street
    std::int64_t in_hand = 0;    // chips put in during the hand
    bool folded = false;
    Street folded_on = Street::preflop;
    std::string cards;
    double looseness = 0.3;   // how often he goes on when he must put chips in
    double aggression = 0.5;  // how often going on means raising
};

// Each name plays its own way, the same from hand to hand, so each player's statistics settle somewhere.
void give_style(Player& player) {
    // Looseness falls between 0.15 and 0.59, aggression between 0.15 and 0.84. Dividing by 45
    // first keeps the two from moving together: a hash of 1000 gives 0.25 from remainder 10 and
    // 0.37 from quotient 22.
    const std::size_t hash = std::hash<std::string>{}(player.name);
    player.looseness = 0.15 + static_cast<double>(hash % 45) / 100.0;
    player.aggression = 0.15 + static_cast<double>((hash / 45) % 70) / 100.0;
}

// The room's words for each line of a hand.
class Wording {
public:
    Wording(bool stars, bool cash) : stars_(stars), cash_(cash) {}

    // Cash amounts are in cents and drop the decimals when whole: 200 gives "$2" or "2€", 1250
    // gives "$12.50" or "12.50€". Tournament chips are written as plain numbers.
    std::string amount(std::int64_t units) const {
        if (!cash_) return std::to_string(units);
        std::string text = std::to_string(units / 100);
        if (units % 100 != 0) {
            const std::int64_t cents = units % 100;
            // Pads a single digit, so 105 cents reads 1.05 and not 1.5.
            text += (cents < 10 ? ".0" : ".") + std::to_string(cents);
        }
        return stars_ ? "$" + text : text + "€";
    }
    // "Ann: calls $1" or "Ann calls 1€"
    std::string action(const std::string& name, const std::string& words) const {
        return name + (stars_ ? ": " : " ") + words + "\n";
    }
    std::string board(Street street, const std::vector<std::string>& cards) const {
        // Takes the cards from the first index up to, but not including, the second.
        const auto join = [&](std::size_t from, std::size_t to) {
            std::string text;
            for (std::size_t i = from; i < to; ++i) text += (i > from ? " " : "") + cards[i];
            return "[" + text + "]";
        };
        const std::string gap = stars_ ? " " : "";
        switch (street) {
            case Street::flop:
                return "*** FLOP *** " + join(0, 3) + "\n";
            case Street::turn:
                // The new card stands in its own brackets: "[Ah Kd 2c] [9s]" with the gap, "[Ah Kd
                // 2c][9s]" without.
                return "*** TURN *** " + join(0, 3) + gap + join(3, 4) + "\n";
            case Street::river:
                return "*** RIVER *** " + join(0, 4) + gap + join(4, 5) + "\n";
            case Street::preflop:
                break;
        }
        return "";
    }
    bool stars() const { return stars_; }

private:
    bool stars_;
    bool cash_;
};

// Runs the betting on the caller's own players, generator and text through references, so all of
// these must outlive it. Players must not be added or removed meanwhile, since seats are known by
// index.
class Round {
public:
    Round(std::vector<Player>& players, const Wording& wording, std::mt19937& random, std::string& text)
        : players_(players), wording_(wording), random_(random), text_(text) {}

    std::size_t in_play() const {
        return static_cast<std::size_t>(
            std::count_if(players_.begin(), players_.end(), [](const Player& p) { return !p.folded; }));
    }

    // Neither checks the stack nor writes a line; the callers do both.
    void put_in(Player& player, std::int64_t chips) {
        player.in_street += chips;
        player.in_hand += chips;
    }

    // Summed from the players each time, so there is no separate total to keep in step when chips
    // are returned.
    std::int64_t pot() const {
        return std::accumulate(players_.begin(), players_.end(), std::int64_t{0},
                               [](std::int64_t sum, const Player& p) { return sum + p.in_hand; });
    }

    // One betting round from `first`; `bet` is what each must have put in to stay. Nobody ever goes all-in: the
    // stacks are deep and a call that would take a whole stack is folded.
    void play(Street street, std::size_t first, std::int64_t bet, std::int64_t big_blind, std::int64_t stack) {
        std::uniform_real_distribution<double> chance(0.0, 1.0);
        std::vector<bool> pending(players_.size());
        // Pending marks who still has to act. Folded players start out unmarked and are never
        // asked.
        for (std::size_t i = 0; i < players_.size(); ++i) pending[i] = !players_[i].folded;
        // An opening bet uses up one of these too: after the flop a street sees one bet and no
        // raise over it. The limit also makes sure the round ends, since each raise asks the
        // others again.
        int raises_left = street == Street::preflop ? 2 : 1;
        // Ends as soon as one player is left, even if he has yet to act; he wins without a line of
        // his own.
        for (std::size_t i = first; in_play() > 1; i = (i + 1) % players_.size()) {
            // Must come before the skip below, or with nobody pending the loop would circle
            // forever.
            if (std::none_of(pending.begin(), pending.end(), [](bool p) { return p; })) break;
            if (!pending[i]) continue;
            pending[i] = false;
            Player& player = players_[i];
            const std::int64_t to_call = bet - player.in_street;
            const std::int64_t left = stack - player.in_hand;
            const bool preflop = street == Street::preflop;
            std::int64_t raise_to = 0;
            if (bet == 0) {
                // Half the pot, but at least the big blind: a pot of 45 with a big blind of 10
                // gives 22, by whole-number division.
                raise_to = std::max(big_blind, pot() / 2);
            } else {
                // Three times the current bet, so the first raise over a big blind of 10 goes to
                // 30.
                raise_to = bet * 3;
            }
            // Strictly less than what is left, so a raise always leaves the player some chips.
            const bool can_raise = raises_left > 0 && raise_to - player.in_street < left;
            // Nothing to pay: either nobody has bet on this street, or the big blind has the
            // option before the flop. Folding is not considered here. An aggression of 0.5 bets or
            // raises 10% of the time before the flop and 22.5% later.
            if (to_call == 0) {
                if (can_raise && chance(random_) < player.aggression * (preflop ? 0.2 : 0.45)) {
                    put_in(player, raise_to - player.in_street);
                    // Written before the bet is updated, because the size of a raise is the
                    // difference from the old bet: from 10 to 30 reads "raises 20 to 30".
                    text_ += wording_.action(player.name, bet == 0 ? "bets " + wording_.amount(raise_to)
                                                                   : "raises " + wording_.amount(raise_to - bet) +
                                                                         " to " + wording_.amount(raise_to));
                    bet = raise_to;
                    --raises_left;
                    reopen(pending, i);
                } else {
                    text_ += wording_.action(player.name, "checks");
                }
                continue;
            }
            // Players stay more readily once they have seen the flop: the chance of going on runs
            // from 0.15 to 0.59 before it and from 0.50 to 0.94 after.
            const double goes_on = preflop ? player.looseness : 0.35 + player.looseness;
            if (to_call >= left || chance(random_) >= goes_on) {
                player.folded = true;
                player.folded_on = street;
                text_ += wording_.action(player.name, "folds");
            } else if (can_raise && chance(random_) < player.aggression * 0.6) {
                put_in(player, raise_to - player.in_street);
                text_ += wording_.action(
                    player.name, "raises " + wording_.amount(raise_to - bet) + " to " + wording_.amount(raise_to));
                bet = raise_to;
                --raises_left;
                reopen(pending, i);
            } else {
                put_in(player, to_call);
                text_ += wording_.action(player.name, "calls " + wording_.amount(to_call));
            }
        }
    }

private:
    // After a bet or raise everyone still in must answer it, even those who had already acted,
    // except the raiser himself.
    void reopen(std::vector<bool>& pending, std::size_t raiser) {
        for (std::size_t j = 0; j < players_.size(); ++j) pending[j] = j != raiser && !players_[j].folded;
    }

    std::vector<Player>& players_;
    const Wording& wording_;
    std::mt19937& random_;
    std::string& text_;
};

// A poker hand's strength: its category (0 high card … 8 straight flush), then the ranks that break ties.
using Strength = std::array<int, 6>;

// Gives 0 for a deuce up to 12 for an ace; T is 8. The card must start with one of these
// characters.
int rank_of(const std::string& card) { return static_cast<int>(std::string_view("23456789TJQKA").find(card[0])); }

Strength five_card_strength(const std::array<const std::string*, 5>& cards) {
    std::array<int, 13> counts{};
    bool flush = true;
    for (const std::string* card : cards) {
        ++counts[static_cast<std::size_t>(rank_of(*card))];
        flush = flush && (*card)[1] == (*cards[0])[1];
    }
    // Ranks by how often they come, then by rank: quads before the kicker, trips before the pair.
    std::vector<std::pair<int, int>> groups;
    // Walking down from the ace puts the ranks in descending order, and the stable sort keeps that
    // order among equal counts. K K 9 9 4 gives the ranks 11, 7, 2 and, as two pair, the strength
    // {2, 11, 7, 2, 0, 0}.
    for (int rank = 12; rank >= 0; --rank) {
        if (counts[static_cast<std::size_t>(rank)] > 0)
            groups.emplace_back(counts[static_cast<std::size_t>(rank)], rank);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Strength strength{};
    for (std::size_t i = 0; i < groups.size(); ++i) strength[i + 1] = groups[i].second;
    int straight_high = -1;
    // Five groups mean five different ranks, so a spread of 4 between highest and lowest can only
    // be a run: 9 down to 5 is 7 minus 3.
    if (groups.size() == 5) {
        if (groups.front().second - groups.back().second == 4) straight_high = groups.front().second;
        // With an ace on top and a five next, five different ranks leave only 4, 3 and 2. The high
        // card counts as the five, rank 3, so the wheel loses to a six-high straight.
        if (groups.front().second == 12 && groups[1].second == 3) straight_high = 3;  // the wheel, five high
    }
    // Tested from the strongest category down, except that a straight goes first to cover the
    // straight flush; a hand with a straight cannot hold a pair or better. Only its high card
    // matters, so the other ranks are cleared. With no match the category stays 0, a high card.
    if (straight_high >= 0)
        strength = {flush ? 8 : 4, straight_high, 0, 0, 0, 0};
    else if (groups[0].first == 4)
        strength[0] = 7;
    else if (groups[0].first == 3 && groups[1].first == 2)
        strength[0] = 6;
    else if (flush)
        strength[0] = 5;
    else if (groups[0].first == 3)
        strength[0] = 3;
    else if (groups[0].first == 2 && groups[1].first == 2)
        strength[0] = 2;
    else if (groups[0].first == 2)
        strength[0] = 1;
    return strength;
}

// The best five of the board and the hole cards.
Strength best_of_seven(const std::vector<std::string>& seven) {
    Strength best{};
    for (std::size_t a = 0; a < 7; ++a) {
        for (std::size_t b = a + 1; b < 7; ++b) {
            std::array<const std::string*, 5> five{};
            std::size_t n = 0;
            for (std::size_t i = 0; i < 7; ++i) {
                if (i != a && i != b) five[n++] = &seven[i];
            }
            best = std::max(best, five_card_strength(five));
        }
    }
    return best;
}

// Both tables are indexed by the street a player folded on, in the order of the enum.
const char* kStreetNames[] = {"before Flop", "on the Flop", "on the Turn", "on the River"};
const char* kWinamaxStreetNames[] = {"on the pre-flop", "on the flop", "on the turn", "on the river"};

}  // namespace

HandDealer::HandDealer(DemoGame game, std::uint32_t seed) : game_(std::move(game)), random_(seed) {
    // Sorted by seat number, so the next index is the next player round the table; the button, the
    // blinds and the betting order all rely on it.
    std::sort(game_.seats.begin(), game_.seats.end(),
              [](const DemoSeat& a, const DemoSeat& b) { return a.seat < b.seat; });
}

std::string HandDealer::deal(std::int64_t number, const std::string& played_at) {
    const bool stars = game_.room == "pokerstars";
    const bool cash = !game_.tournament;
    const Wording wording(stars, cash);
    const std::size_t count = game_.seats.size();
    // The button moves before the hand, so the first hand has it at index 1. At least two seats
    // are needed: none would divide by zero, and one would leave nobody to play against.
    button_ = (button_ + 1) % count;

    std::vector<Player> players;
    for (const DemoSeat& seat : game_.seats) {
        Player player;
        player.name = seat.name;
        player.seat = seat.seat;
        give_style(player);
        players.push_back(std::move(player));
    }
    std::vector<std::string> deck;
    for (const char rank : std::string("23456789TJQKA")) {
        for (const char suit : std::string("cdhs")) deck.push_back(std::string{rank, suit});
    }
    // The shuffle and the betting draw from the same generator, so each hand also depends on the
    // ones dealt before it.
    std::shuffle(deck.begin(), deck.end(), random_);
    // Player i gets cards 2i and 2i+1 of the deck, and the board takes the five after the last
    // player's: with six players, cards 12 to 16. No card can appear twice.
    for (std::size_t i = 0; i < count; ++i) players[i].cards = deck[2 * i] + " " + deck[2 * i + 1];
    const std::vector<std::string> board(deck.begin() + static_cast<std::ptrdiff_t>(2 * count),
                                         deck.begin() + static_cast<std::ptrdiff_t>(2 * count + 5));

    // The header, the table and the seats.
    std::string text;
    const std::string blinds = wording.amount(game_.small_blind) + "/" + wording.amount(game_.big_blind);
    if (stars) {
        text = "PokerStars Hand #" + std::to_string(number) + ": ";
        if (cash) {
            // With the space that ends the line above, a cash header has two spaces after the
            // colon and a tournament header one.
            text += " Hold'em No Limit (" + blinds + " USD) - " + played_at + " ET\n";
        } else {
            text += "Tournament #" + game_.tournament->id + ", " + game_.tournament->buy_in +
                    " Hold'em No Limit - Level III (" + blinds + ") - " + played_at + " ET\n";
        }
        text += "Table '" + game_.table_name + "' " + std::to_string(game_.seat_capacity) + "-max Seat #" +
                std::to_string(players[button_].seat) + " is the button\n";
    } else {
        text = "Winamax Poker - ";
        text += cash ? std::string("CashGame")
                     : "Tournament \"" + game_.tournament->name + "\" buyIn: " + game_.tournament->buy_in + " level: 3";
        // The last part is the number without its final three digits: 1700000000123 gives
        // "#1700000000123-1-1700000000".
        text += " - HandId: #" + std::to_string(number) + "-1-" + std::to_string(number / 1000) +
                " - Holdem no limit (" + blinds + ") - " + played_at + " UTC\n";
        text += "Table: '" + game_.table_name + "' " + std::to_string(game_.seat_capacity) +
                "-max (real money) Seat #" + std::to_string(players[button_].seat) + " is the button\n";
    }
    for (const Player& player : players) {
        text += "Seat " + std::to_string(player.seat) + ": " + player.name + " (" + wording.amount(game_.stack) +
                (stars ? " in chips)\n" : ")\n");
    }

    // Blinds: heads-up the button posts the small one.
    const std::size_t small = count == 2 ? button_ : (button_ + 1) % count;
    const std::size_t big = (small + 1) % count;
    Round round(players, wording, random_, text);
    if (!stars) text += "*** ANTE/BLINDS ***\n";
    // Blinds count as chips put in on this street, so at 5/10 the small blind has only 5 more to
    // call.
    round.put_in(players[small], game_.small_blind);
    text += wording.action(players[small].name, "posts small blind " + wording.amount(game_.small_blind));
    round.put_in(players[big], game_.big_blind);
    text += wording.action(players[big].name, "posts big blind " + wording.amount(game_.big_blind));
    if (stars) text += "*** HOLE CARDS ***\n";
    for (const Player& player : players) {
        // Only the hero's cards are written here, and none if nobody sits in his seat; the others'
        // cards come out only at a showdown.
        if (player.seat == game_.hero_seat) text += "Dealt to " + player.name + " [" + player.cards + "]\n";
    }
    if (!stars) text += "*** PRE-FLOP ***\n";

    int last_street = 0;
    // The betting starts left of the big blind with his blind as the bet to match.
    round.play(Street::preflop, (big + 1) % count, game_.big_blind, game_.big_blind, game_.stack);
    for (const Street street : {Street::flop, Street::turn, Street::river}) {
        if (round.in_play() < 2) break;
        // Each street starts again from a bet of 0, so old chips must not count towards it. When a
        // hand ends early this is skipped, and the last street's chips remain for the uncalled bet
        // below.
        for (Player& player : players) player.in_street = 0;
        text += wording.board(street, board);
        last_street = static_cast<int>(street);
        round.play(street, (button_ + 1) % count, 0, game_.big_blind, game_.stack);
    }

    // The pot goes to the last one left, or at the showdown to the best hand (shared on a tie).
    std::vector<std::size_t> left;
    // Never empty, since a round stops when one player is left. It runs in seat order, which also
    // fixes the order of the winners.
    for (std::size_t i = 0; i < count; ++i) {
        if (!players[i].folded) left.push_back(i);
    }
    std::vector<std::size_t> winners = {left.front()};
    const bool showdown = left.size() > 1;
    if (showdown) {
        text += "*** SHOW DOWN ***\n";
        Strength best{};
        winners.clear();
        for (const std::size_t i : left) {
            text += wording.action(players[i].name, "shows [" + players[i].cards + "]");
            std::vector<std::string> seven = board;
            // The two cards are stored as one text like "Ah Kd": characters 0 and 1, a space, then
            // 3 and 4.
            seven.push_back(players[i].cards.substr(0, 2));
            seven.push_back(players[i].cards.substr(3, 2));
            const Strength strength = best_of_seven(seven);
            if (winners.empty() || strength > best) {
                best = strength;
                // A better hand throws out everyone tied so far; an equal one joins them below.
                winners = {i};
            } else if (strength == best) {
                winners.push_back(i);
            }
        }
    } else if (stars) {
        // PokerStars gives back what nobody called; Winamax counts it in what the winner collects.
        const std::size_t winner = winners.front();
        // The most that anyone else put in on the last street. If all fold to a big blind of 10
        // and the small blind had posted 5, then 5 go back and the pot is 10.
        std::int64_t called = 0;
        for (std::size_t i = 0; i < count; ++i) {
            if (i != winner) called = std::max(called, players[i].in_street);
        }
        const std::int64_t uncalled = players[winner].in_street - called;
        if (uncalled > 0) {
            players[winner].in_street -= uncalled;
            players[winner].in_hand -= uncalled;
            text += "Uncalled bet (" + wording.amount(uncalled) + ") returned to " + players[winner].name + "\n";
        }
    }
    // Read after the return of the uncalled bet, which lowers what the winner put in.
    const std::int64_t pot = round.pot();
    std::vector<std::int64_t> won(count, 0);
    for (std::size_t w = 0; w < winners.size(); ++w) {
        // A share that does not divide evenly leaves its odd chips to the first winner.
        const auto shares = static_cast<std::int64_t>(winners.size());
        // A pot of 25 shared by two pays 13 and 12, so the shares always add up to the pot.
        won[winners[w]] = pot / shares + (w == 0 ? pot % shares : 0);
        text += players[winners[w]].name + " collected " + wording.amount(won[winners[w]]) + " from pot\n";
    }
    text += "*** SUMMARY ***\n";
    text += "Total pot " + wording.amount(pot) + (stars ? " | Rake " + wording.amount(0) : " | No rake") + "\n";
    // The flop is 1 and shows three cards, the river 3 and shows five. A hand that ended before
    // the flop gets no board line.
    if (last_street > 0) {
        std::string shown;
        for (int i = 0; i < last_street + 2; ++i) shown += (i > 0 ? " " : "") + board[static_cast<std::size_t>(i)];
        text += (stars ? "Board [" : "Board: [") + shown + "]\n";
    }
    for (std::size_t i = 0; i < count; ++i) {
        const Player& player = players[i];
        text += "Seat " + std::to_string(player.seat) + ": " + player.name;
        // Winners are taken first and folded players next, so the last branch can only be someone
        // who lost at the showdown and whose cards were shown.
        if (won[i] > 0) {
            text += showdown ? " showed [" + player.cards + "] and won" : (stars ? " collected" : " won");
            text += stars ? " (" + wording.amount(won[i]) + ")\n" : " " + wording.amount(won[i]) + "\n";
        } else if (player.folded) {
            const auto street = static_cast<std::size_t>(player.folded_on);
            text += std::string(" folded ") + (stars ? kStreetNames : kWinamaxStreetNames)[street] + "\n";
        } else {
            text += " showed [" + player.cards + "] and lost\n";
        }
    }
    // The summary's last line already ends in a newline, so these two leave two blank lines before
    // the next hand appended to the file.
    return text + "\n\n";
}

}  // namespace velarin
