/*
 * Builds poker hand histories as text, in the layout of either of two rooms, without playing real
 * poker: players, stacks, cards, actions and the winner come from seeded draws. A table is derived
 * from its room and index alone, and each hand gets a writer of its own whose generator is seeded
 * from room, table index and hand number, so no state passes from one hand to the next. The writer
 * seats players, prints the header, deals, posts blinds, bets street by street and settles, with
 * seats and pot shared by these steps. Draws come from one stream in call order, so an added,
 * removed or moved draw changes the rest of the hand.
 */
#include "hand_corpus.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>

namespace velarin::bench {

namespace {

constexpr int kPoolSize = 10000;      // players per room
constexpr int kSeatChangeHands = 40;  // a seat gets a new player about this often
// Spacing of PokerStars hand ids between tables. Hand numbers must stay below it: hand 100000 of
// table 0 would get the same id as hand 0 of table 1.
constexpr std::int64_t kHandsPerTable = 100000;

// The finalizer of splitmix64. Each step can be undone, so different inputs give different
// outputs; the products wrap, as unsigned arithmetic allows.
std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Folds the parts in one at a time, each round mixing the result of the one before, so order
// counts. Changing a caller's list or its order changes the generated corpus.
std::uint64_t key(std::initializer_list<std::uint64_t> parts) {
    std::uint64_t value = 0x51ED2701;
    for (const std::uint64_t part : parts) value = mix(value ^ (part + 0x9E3779B97F4A7C15ULL));
    return value;
}

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    // The state is a counter moved by an odd step, so it passes through all 64-bit values before
    // repeating; mix() does the scrambling.
    std::uint64_t next() { return mix(state_ += 0x9E3779B97F4A7C15ULL); }
    // Gives 0 to n - 1. n must be positive: zero would divide by zero, and a negative n would turn
    // into a huge unsigned one.
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them into [0, 1). The
    // result never reaches 1, which keeps indexes computed from it inside their range.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};

// Remainder picks the stem and quotient the number, so different indexes give different names: 35
// is stem 3 and number 2, "Fenix_2" at PokerStars and "Fenix2" at Winamax.
std::string pool_name(Room room, int index) {
    static constexpr std::array<const char*, 16> kStems = {"Loup",  "Nova",   "Kraken",   "Fenix",   "Orca",  "Tigre",
                                                           "Zen",   "Blitz",  "Corsaire", "Mistral", "Atlas", "Pixel",
                                                           "Sioux", "Vortex", "Lynx",     "Gecko"};
    const std::string stem = kStems[static_cast<std::size_t>(index) % kStems.size()];
    const std::string number = std::to_string(index / static_cast<int>(kStems.size()));
    return room == Room::pokerstars ? stem + "_" + number : stem + number;
}

// Amounts are in the table's unit, cents or tournament chips. An ante of 0 means no ante is
// posted.
struct Stakes {
    std::int64_t small_blind = 0;
    std::int64_t big_blind = 0;
    std::int64_t ante = 0;
    int level = 1;
};

// Cash stakes in cents; tournament blinds rise every 10 hands.
Stakes stakes_of(const CorpusTable& table, int number) {
    if (!table.tournament) {
        static constexpr std::array<std::int64_t, 5> kBigBlinds = {2, 10, 20, 50, 100};
        const std::int64_t big = kBigBlinds[static_cast<std::size_t>(table.index) % kBigBlinds.size()];
        return {big / 2, big, 0, 1};
    }
    static constexpr std::array<std::int64_t, 10> kBigBlinds = {20, 30, 40, 60, 80, 100, 150, 200, 300, 400};
    // Hand 35 is at step 3: blinds 30/60, ante 6, printed as level 4. From hand 90 on the last
    // step stays in force.
    const int level = std::min(number / 10, 9);
    const std::int64_t big = kBigBlinds[static_cast<std::size_t>(level)];
    return {big / 2, big, level >= 3 ? big / 10 : 0, level + 1};
}

std::string roman(int value) {
    static constexpr std::array<const char*, 10> kLevels = {"I",  "II",  "III",  "IV", "V",
                                                            "VI", "VII", "VIII", "IX", "X"};
    return kLevels[static_cast<std::size_t>(std::clamp(value, 1, 10) - 1)];
}

// One player's state during one hand. Chips move from stack to the two totals through put(), which
// keeps the three in step.
struct Seat {
    std::string name;
    int seat = 0;
    std::int64_t stack = 0;
    // Chips put in on the current street, compared with the bet to match. write() clears it before
    // each later street; antes are left out.
    std::int64_t street_in = 0;
    // Chips put in over the whole hand, antes included. The pot is the sum of these, so folded
    // players' chips still count.
    std::int64_t total_in = 0;
    bool folded = false;
    bool all_in = false;
    // 0 before the flop, then 1 to 3. Set together with folded, since finish() uses it as an array
    // index for folded seats.
    int fold_street = -1;
    std::string cards;
};

// Writes a single hand. It keeps a reference to the table, which must outlive it, and write() may
// run only once per object because seats, board and text are appended to.
class HandWriter {
public:
    HandWriter(const CorpusTable& table, int number)
        : table_(table),
          number_(number),
          stakes_(stakes_of(table, number)),
          random_(key({static_cast<std::uint64_t>(table.room), static_cast<std::uint64_t>(table.index),
                       static_cast<std::uint64_t>(number)})) {}

    std::string write() {
        // Must come first: the header needs the seats, the button and the stacks before any chip
        // is posted.
        seat_players();
        header();
        // Adds no text, but has to precede post_blinds(), which prints the first seat's cards.
        deal();
        post_blinds();
        betting(first_preflop(), 0);
        // Later streets are played only while two or more players have not folded.
        for (int street = 1; street <= 3 && active() > 1; ++street) {
            board_line(street);
            for (Seat& seat : seats_) seat.street_in = 0;
            // With fewer than two players able to bet, the remaining board lines are still written
            // but no action is.
            if (can_act() >= 2) betting(first_postflop(), street);
        }
        finish();
        // The text already ends in a newline, so these three make three blank lines after the
        // hand.
        return text_ + "\n\n\n";
    }

private:
    bool stars() const { return table_.room == Room::pokerstars; }

    // Tournament chips are printed as they are. Cash cents lose their decimals when whole: 200
    // gives "$2" or "2€", while 205 gives "$2.05" or "2.05€".
    std::string money(std::int64_t units) const {
        if (table_.tournament) return std::to_string(units);
        std::string value = std::to_string(units / 100);
        if (units % 100 != 0) {
            value += '.';
            value += static_cast<char>('0' + units % 100 / 10);
            value += static_cast<char>('0' + units % 10);
        }
        return stars() ? "$" + value : value + "€";
    }

    void add(const std::string& line) {
        text_ += line;
        text_ += '\n';
    }
    // "Ann: folds" at PokerStars, "Ann folds" at Winamax.
    void act(const Seat& seat, const std::string& what) { add(seat.name + (stars() ? ": " : " ") + what); }

    std::string date() const {
        // Hands are 45 seconds apart and tables are shifted by 7: hand 2 of table 3 starts 90 + 21
        // = 111 seconds after the base time.
        const std::time_t at =
            1714564800 + static_cast<std::time_t>(number_) * 45 + static_cast<std::time_t>(table_.index) * 7;
        std::tm parts{};
        // UTC conversion keeps the text independent of the machine's time zone.
        gmtime_r(&at, &parts);
        char text[32];
        std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &parts);
        return text;
    }

    void seat_players() {
        // Names come from generators of their own, not from random_, because a player has to stay
        // seated over many hands.
        const std::vector<std::string> names = corpus_players(table_, number_);
        for (std::size_t i = 0; i < names.size(); ++i) {
            Seat seat;
            seat.name = names[i];
            seat.seat = static_cast<int>(i) + 1;
            // Stacks are drawn afresh for each hand, not carried over: 1500 to 7400 chips in steps
            // of 100, or 40 to 119 big blinds in cash games.
            seat.stack =
                table_.tournament ? 1500 + random_.below(60) * 100 : stakes_.big_blind * (40 + random_.below(80));
            seats_.push_back(seat);
        }
        // The button moves one seat per hand: hand 10 at a 9-seat table puts it at index 1, which
        // is seat 2.
        button_ = static_cast<std::size_t>(number_) % seats_.size();
    }

    void header() {
        const std::string game_ps = table_.omaha ? "Omaha Pot Limit" : "Hold'em No Limit";
        const std::string game_wm = table_.omaha ? "Omaha pot limit" : "Holdem no limit";
        // Must match the number corpus_table() puts in the table name, so that header and table
        // line speak of the same tournament.
        const std::int64_t tournament_id = 3100000000LL + table_.index;
        const std::string button = std::to_string(seats_[button_].seat);
        const std::string size = std::to_string(table_.seats) + "-max";
        const std::string id = corpus_hand_id(table_, number_);
        if (stars()) {
            if (table_.tournament) {
                add("PokerStars Hand #" + id + ": Tournament #" + std::to_string(tournament_id) + ", $10+$1 USD " +
                    game_ps + " - Level " + roman(stakes_.level) + " (" + money(stakes_.small_blind) + "/" +
                    money(stakes_.big_blind) + ") - " + date() + " ET");
            } else {
                add("PokerStars Hand #" + id + ":  " + game_ps + " (" + money(stakes_.small_blind) + "/" +
                    money(stakes_.big_blind) + " USD) - " + date() + " ET");
            }
            add("Table '" + table_.name + "' " + size + " Seat #" + button + " is the button");
            for (const Seat& seat : seats_) {
                add("Seat " + std::to_string(seat.seat) + ": " + seat.name + " (" + money(seat.stack) + " in chips)");
            }
        } else {
            if (table_.tournament) {
                add("Winamax Poker - Tournament \"Monster Stack\" buyIn: 9€ + 1€ level: " +
                    std::to_string(stakes_.level) + " - HandId: #" + id + " - " + game_wm + " (" + money(stakes_.ante) +
                    "/" + money(stakes_.small_blind) + "/" + money(stakes_.big_blind) + ") - " + date() + " UTC");
            } else {
                add("Winamax Poker - CashGame - HandId: #" + id + " - " + game_wm + " (" + money(stakes_.small_blind) +
                    "/" + money(stakes_.big_blind) + ") - " + date() + " UTC");
            }
            add("Table: '" + table_.name + "' " + size + " (real money) Seat #" + button + " is the button");
            for (const Seat& seat : seats_) {
                add("Seat " + std::to_string(seat.seat) + ": " + seat.name + " (" + money(seat.stack) + ")");
            }
        }
    }

    void deal() {
        static constexpr std::string_view kRanks = "23456789TJQKA";
        static constexpr std::string_view kSuits = "cdhs";
        std::vector<std::string> deck;
        for (const char rank : kRanks) {
            for (const char suit : kSuits) deck.push_back(std::string{rank, suit});
        }
        // Fisher-Yates shuffle from the end: each position swaps with one at or below it, hence
        // the + 1. Position 0 has nothing left to swap with.
        for (std::size_t i = deck.size() - 1; i > 0; --i) {
            std::swap(deck[i], deck[static_cast<std::size_t>(random_.below(static_cast<int>(i) + 1))]);
        }
        std::size_t next = 0;
        const std::size_t per_player = table_.omaha ? 4 : 2;
        for (Seat& seat : seats_) {
            for (std::size_t c = 0; c < per_player; ++c) seat.cards += (c ? " " : "") + deck[next++];
        }
        // All five board cards are dealt now and revealed later by board_line(). The deck
        // suffices: nine Omaha hands and the board take 36 + 5 = 41 cards.
        for (std::size_t c = 0; c < 5; ++c) board_.push_back(deck[next++]);
    }

    // These four return indexes into seats_, not seat numbers. With two players the button posts
    // the small blind, so it acts first before the flop and last after it. With nine players and
    // the button at index 8, the blinds are 0 and 1 and index 2 opens.
    std::size_t small_blind_index() const { return seats_.size() == 2 ? button_ : (button_ + 1) % seats_.size(); }
    std::size_t big_blind_index() const { return (small_blind_index() + 1) % seats_.size(); }
    std::size_t first_preflop() const { return (big_blind_index() + 1) % seats_.size(); }
    std::size_t first_postflop() const { return (button_ + 1) % seats_.size(); }

    // The one place where chips leave a stack. The amount is cut to what is left, so a call of 500
    // from a stack of 300 pays 300 and marks the seat all-in. An amount that is not live, the
    // ante, enters the pot without counting towards the bet to match.
    void put(Seat& seat, std::int64_t amount, bool live) {
        amount = std::min(amount, seat.stack);
        seat.stack -= amount;
        seat.total_in += amount;
        if (live) seat.street_in += amount;
        if (seat.stack == 0) seat.all_in = true;
    }

    // Reads the flag set by put(), so it has to be called after the chips have moved.
    std::string all_in_mark(const Seat& seat) const { return seat.all_in ? " and is all-in" : ""; }

    void post_blinds() {
        if (!stars()) add("*** ANTE/BLINDS ***");
        if (stakes_.ante > 0) {
            for (Seat& seat : seats_) {
                put(seat, stakes_.ante, false);
                act(seat, (stars() ? "posts the ante " : "posts ante ") + money(stakes_.ante));
            }
        }
        Seat& small = seats_[small_blind_index()];
        put(small, stakes_.small_blind, true);
        // The nominal blind can be printed because the stacks drawn cover it: at least 1500 chips
        // against at most 440 for ante and big blind, or 40 big blinds in cash.
        act(small, "posts small blind " + money(stakes_.small_blind));
        Seat& big = seats_[big_blind_index()];
        put(big, stakes_.big_blind, true);
        act(big, "posts big blind " + money(stakes_.big_blind));
        if (stars()) add("*** HOLE CARDS ***");
        // The history is written from the view of the first seat, the only one whose cards are
        // shown before a showdown.
        add("Dealt to " + seats_[0].name + " [" + seats_[0].cards + "]");
        if (!stars()) add("*** PRE-FLOP ***");
    }

    // Counts all-in players too, as they still contest the pot; can_act() leaves them out because
    // they have no decisions left.
    int active() const {
        return static_cast<int>(std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return !s.folded; }));
    }
    int can_act() const {
        return static_cast<int>(
            std::count_if(seats_.begin(), seats_.end(), [](const Seat& s) { return !s.folded && !s.all_in; }));
    }
    std::int64_t pot() const {
        std::int64_t total = 0;
        for (const Seat& seat : seats_) total += seat.total_in;
        return total;
    }

    // Street 1 is the flop, 2 the turn, 3 the river.
    void board_line(int street) {
        static constexpr std::array<const char*, 3> kStreets = {"FLOP", "TURN", "RIVER"};
        const int shown = street + 2;
        std::string line = std::string("*** ") + kStreets[static_cast<std::size_t>(street - 1)] + " *** [";
        // The flop prints its three cards in one bracket. Later streets print the earlier cards
        // first: on the turn shown is 4, so cards 0 to 2 come first and card 3 follows in its own
        // bracket.
        const int before = street == 1 ? 3 : shown - 1;
        for (int i = 0; i < before; ++i) line += (i ? " " : "") + board_[static_cast<std::size_t>(i)];
        line += "]";
        if (street > 1) line += (stars() ? " [" : "[") + board_[static_cast<std::size_t>(shown - 1)] + "]";
        add(line);
        // Remembered for the board line of the summary; it stays 0 when the hand ends before the
        // flop.
        board_shown_ = shown;
    }

    // Goes round the table from first until nobody owes a decision or one player is left. current
    // is the street total to match, and pending counts the players who still have to act.
    void betting(std::size_t first, int street) {
        std::int64_t current = street == 0 ? stakes_.big_blind : 0;
        std::int64_t last_raise = stakes_.big_blind;
        // The big blind counts as the first bet, so the limit of four leaves three raises before
        // the flop and a bet plus three raises on later streets.
        int raises = street == 0 ? 1 : 0;
        // Includes the big blind before the flop, which therefore still gets to check or raise
        // when others just call.
        int pending = can_act();
        std::size_t index = first;
        while (pending > 0 && active() > 1) {
            Seat& seat = seats_[index];
            index = (index + 1) % seats_.size();
            // Skipped without lowering pending, which counted only players able to act.
            if (seat.folded || seat.all_in) continue;
            --pending;
            const std::int64_t to_call = current - seat.street_in;
            // The seat itself is in the count, so more than 1 means somebody else could answer a
            // raise.
            const bool others_can_act = can_act() > 1;
            const bool can_raise = raises < 4 && seat.stack > to_call && others_can_act;
            // One roll settles the whole decision. Facing only the big blind, below 0.55 folds,
            // from there up to 0.80 raises and the rest calls; a raise that is not allowed becomes
            // a call.
            const double roll = random_.unit();
            bool raise = false;
            if (to_call == 0) {
                const double bet_chance = street == 0 ? 0.25 : street == 1 ? 0.45 : 0.35;
                if (can_raise && roll < bet_chance) {
                    raise = true;
                } else {
                    act(seat, "checks");
                    continue;
                }
            } else {
                const double fold_chance = street == 0 ? (raises == 1 ? 0.55 : 0.6) : 0.45;
                const double raise_chance = street == 0 ? (raises == 1 ? 0.25 : 0.1) : 0.1;
                if (roll < fold_chance) {
                    seat.folded = true;
                    seat.fold_street = street;
                    act(seat, "folds");
                    continue;
                }
                raise = can_raise && roll < fold_chance + raise_chance;
                if (!raise) {
                    // Kept so that the line shows what was really paid, which is less than to_call
                    // when the stack runs out.
                    const std::int64_t before = seat.street_in;
                    put(seat, to_call, true);
                    act(seat, "calls " + money(seat.street_in - before) + all_in_mark(seat));
                    continue;
                }
            }
            // A bet or a raise: preflop to a few big blinds then three times, after the flop a share of the pot.
            std::int64_t target = 0;
            // target is the player's total for the street, not the chips to add.
            if (street == 0) {
                target = raises == 1 ? stakes_.big_blind * (2 + random_.below(3)) : current * 3;
            } else if (current == 0) {
                static constexpr std::array<double, 5> kShares = {0.33, 0.5, 0.75, 1.0, 1.3};
                // Omaha leaves out the last share, 1.3, which would exceed a pot-limit bet.
                const double share = kShares[static_cast<std::size_t>(random_.below(table_.omaha ? 4 : 5))];
                target = std::max<std::int64_t>(stakes_.big_blind,
                                                static_cast<std::int64_t>(static_cast<double>(pot()) * share));
            } else {
                target = current * 3;
            }
            // A raise must be at least as large as the biggest one so far on the street, and a
            // first bet at least a big blind.
            target = std::max(target, current + last_raise);
            // The pot limit: call first, then raise by the pot that makes. With 300 in the pot
            // including a bet of 100 to call, the most is 100 + 300 + 100 = 500.
            if (table_.omaha) target = std::min(target, current + pot() + to_call);
            // The stack limit comes last, so an all-in may fall short of the minimum raise.
            target = std::min(target, seat.street_in + seat.stack);
            const std::int64_t before = seat.street_in;
            put(seat, target - seat.street_in, true);
            if (target <= current) {
                act(seat, "calls " + money(seat.street_in - before) + all_in_mark(seat));
                continue;
            }
            if (current == 0) {
                act(seat, "bets " + money(target) + all_in_mark(seat));
            } else {
                // Raising a bet of 20 to 60 reads "raises 40 to 60".
                act(seat, "raises " + money(target - current) + " to " + money(target) + all_in_mark(seat));
            }
            // Taking the larger value keeps a short all-in from lowering the next minimum raise.
            last_raise = std::max(last_raise, target - current);
            current = target;
            ++raises;
            // Everybody able to act must answer again except the raiser. An all-in raiser is
            // already missing from can_act(), so he is not subtracted twice.
            pending = can_act() - (seat.all_in ? 0 : 1);
        }
    }

    void finish() {
        // What the biggest contributor put in beyond everybody else comes back to him.
        std::size_t top = 0;
        for (std::size_t i = 1; i < seats_.size(); ++i) {
            if (seats_[i].total_in > seats_[top].total_in) top = i;
        }
        std::int64_t second = 0;
        for (std::size_t i = 0; i < seats_.size(); ++i) {
            if (i != top) second = std::max(second, seats_[i].total_in);
        }
        // With totals of 300, 500 and 200 the second player gets 200 back and the pot is 800. A
        // tie for the largest total returns nothing.
        if (seats_[top].total_in > second) {
            const std::int64_t uncalled = seats_[top].total_in - second;
            // Has to happen before pot() is read below, for both rooms, although only PokerStars
            // prints a line about it.
            seats_[top].total_in -= uncalled;
            seats_[top].stack += uncalled;
            if (stars()) add("Uncalled bet (" + money(uncalled) + ") returned to " + seats_[top].name);
        }
        // Holds at least one seat, since betting() stops before the last player could fold; the
        // draw of the winner relies on that.
        std::vector<std::size_t> left;
        for (std::size_t i = 0; i < seats_.size(); ++i) {
            if (!seats_[i].folded) left.push_back(i);
        }
        const bool showdown = left.size() > 1;
        if (showdown) {
            add("*** SHOW DOWN ***");
            for (const std::size_t i : left)
                act(seats_[i], "shows [" + seats_[i].cards + "] (" + (stars() ? "a pair)" : "One pair)"));
        }
        // The winner is drawn from the players left, not worked out from the cards, and takes the
        // whole pot.
        const std::size_t winner = left[static_cast<std::size_t>(random_.below(static_cast<int>(left.size())))];
        const std::int64_t total = pot();
        add(seats_[winner].name + " collected " + money(total) + " from pot");
        add("*** SUMMARY ***");
        add("Total pot " + money(total) + (stars() ? " | Rake " + money(0) : " | No rake"));
        if (board_shown_ > 0) {
            std::string cards;
            for (int i = 0; i < board_shown_; ++i) cards += (i ? " " : "") + board_[static_cast<std::size_t>(i)];
            add((stars() ? "Board [" : "Board: [") + cards + "]");
        }
        static constexpr std::array<const char*, 4> kFoldedOn = {"before Flop", "on the Flop", "on the Turn",
                                                                 "on the River"};
        for (std::size_t i = 0; i < seats_.size(); ++i) {
            const Seat& seat = seats_[i];
            std::string line = "Seat " + std::to_string(seat.seat) + ": " + seat.name;
            if (i == winner) {
                line += showdown ? " showed [" + seat.cards + "] and won (" + money(total) + ")"
                                 : " collected (" + money(total) + ")";
            } else if (seat.folded) {
                // Safe as an index because folded and fold_street are set together: 0 gives
                // "before Flop", 3 "on the River".
                line += std::string(" folded ") + kFoldedOn[static_cast<std::size_t>(seat.fold_street)];
            } else {
                // Neither the winner nor folded, so there was a showdown and these cards were
                // shown above.
                line += " showed [" + seat.cards + "] and lost";
            }
            add(line);
        }
    }

    const CorpusTable& table_;
    int number_;
    Stakes stakes_;
    Random random_;
    std::vector<Seat> seats_;
    std::vector<std::string> board_;
    int board_shown_ = 0;
    // Index into seats_; the printed seat number is one higher.
    std::size_t button_ = 0;
    std::string text_;
};

}  // namespace

CorpusTable corpus_table(Room room, int index) {
    static constexpr std::array<const char*, 12> kPokerStars = {"Altair", "Vega",      "Deneb",   "Rigel",
                                                                "Mira",   "Castor",    "Pollux",  "Antares",
                                                                "Sirius", "Bellatrix", "Capella", "Alcor"};
    static constexpr std::array<const char*, 12> kWinamax = {"Nice",  "Lyon",   "Brest",  "Nantes", "Lille", "Metz",
                                                             "Dijon", "Rennes", "Annecy", "Pau",    "Tours", "Caen"};
    CorpusTable table;
    table.room = room;
    table.index = index;
    // The cycles of 3, 5 and 7 have no common factor, so the mix of formats repeats every 105
    // tables. Index 4 is a 6-seat Hold'em tournament, index 10 a 6-seat Omaha cash table.
    table.seats = index % 3 == 1 ? 6 : 9;
    table.tournament = index % 5 == 4;
    table.omaha = index % 7 == 3;
    const std::string number = std::to_string(index + 1);
    if (table.tournament) {
        const std::string tournament = std::to_string(3100000000LL + index);
        table.name = room == Room::pokerstars ? tournament + " 1" : "Monster Stack(" + tournament + ")#001";
    } else {
        const auto& names = room == Room::pokerstars ? kPokerStars : kWinamax;
        // The number keeps names apart when the twelve repeat: index 0 is "Altair 1" and index 12
        // "Altair 13".
        table.name = std::string(names[static_cast<std::size_t>(index) % names.size()]) + " " + number;
    }
    return table;
}

std::string corpus_file_name(const CorpusTable& table) {
    std::string name = table.name;
    std::replace(name.begin(), name.end(), '#', '_');
    return table.room == Room::pokerstars ? "Hero/HH20240501 " + name + ".txt"
                                          : "history/20240501_" + name + "_real_holdem_no-limit.txt";
}

std::vector<std::string> corpus_players(const CorpusTable& table, int number) {
    std::vector<int> chosen;
    std::vector<std::string> names;
    for (int seat = 0; seat < table.seats; ++seat) {
        // Seats change players at their own pace; a few regulars play far more than the rest.
        const int period = (number + seat * 13) / kSeatChangeHands;
        Random random(key({static_cast<std::uint64_t>(table.room), static_cast<std::uint64_t>(table.index),
                           static_cast<std::uint64_t>(seat), static_cast<std::uint64_t>(period)}));
        const double roll = random.unit();
        // Squaring favours low indexes: a roll of 0.5 gives 2500, so about half the draws land in
        // the first quarter of the pool. A player already seated is passed over for the next free
        // index, wrapping at the end of the pool.
        int index = static_cast<int>(kPoolSize * roll * roll);
        while (std::find(chosen.begin(), chosen.end(), index) != chosen.end()) index = (index + 1) % kPoolSize;
        chosen.push_back(index);
        names.push_back(pool_name(table.room, index));
    }
    return names;
}

std::string corpus_hand_id(const CorpusTable& table, int number) {
    // The constant is 64-bit, so the product is too: table 99000 adds 9900000000, which an int
    // could not hold.
    if (table.room == Room::pokerstars) return std::to_string(250000000000LL + table.index * kHandsPerTable + number);
    return std::to_string(4000000 + table.index) + "-" + std::to_string(number + 1) + "-" +
           std::to_string(1714564800 + number * 45);
}

// Hands do not depend on each other, so hands 0 to 49 followed by 50 to 99 give the same text as 0
// to 99 at once. A count of zero or less gives an empty string.
std::string corpus_hands(const CorpusTable& table, int first, int count) {
    std::string text;
    for (int number = first; number < first + count; ++number) text += HandWriter(table, number).write();
    return text;
}

}  // namespace velarin::bench
