/*
 * Replays one hand's actions in order and counts, for each player dealt in, how often a
 * statistic's situation arose and how often the player took the action it measures. Seats are
 * worked out first. Each action is then judged against the state left by the actions before it,
 * and only afterwards changes raises, bets, folds and chips, so the order inside the loop matters.
 * Statistics that need the whole hand, such as showdown and winnings, are settled after the
 * replay.
 */
#include "hand_statistics.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace velarin {

namespace {

bool is_forced(ActionKind kind) {
    return kind == ActionKind::small_blind || kind == ActionKind::big_blind || kind == ActionKind::ante ||
           kind == ActionKind::dead_blind || kind == ActionKind::straddle;
}

// One opportunity, taken or not: a player who raises in one of two chances ends at 1 over 2.
void take(StatisticCount& count, bool done) {
    count.denominator += 1;
    if (done) count.numerator += 1;
}

// Indexes into the hand's players, not seat numbers. An empty one equals no player, so comparisons
// with it are simply false.
struct Positions {
    std::optional<std::size_t> small_blind, big_blind, button, cut_off;
};

// Seats clockwise from the one after the button: small blind, big blind, …, cut-off, button.
Positions positions(const Hand& hand, const std::vector<bool>& dealt) {
    Positions result;
    for (const Action& action : hand.actions) {
        // The blinds come from who posted them, not from the seat order; the first post of each
        // kind counts.
        if (action.kind == ActionKind::small_blind && !result.small_blind) result.small_blind = action.player;
        if (action.kind == ActionKind::big_blind && !result.big_blind) result.big_blind = action.player;
    }
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < hand.players.size(); ++i) {
        if (dealt[i]) order.push_back(i);
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto key = [&](std::size_t p) {
            const int seat = hand.players[p].seat;
            // Seats up to the button's sort behind those after it. With seats 1, 3, 5, 8 and the
            // button on 5 the keys are 1001, 1003, 1005 and 8, giving the order 8, 1, 3, 5.
            return seat > hand.button_seat ? seat : seat + 1000;
        };
        return key(a) < key(b);
    });
    if (order.empty()) return result;
    // If nobody dealt in sits on the button's seat, the last player before it takes the role.
    result.button = order.back();
    // With three or fewer players the seat before the button is no cut-off, and a player who
    // posted a blind is not counted as one either.
    if (order.size() >= 4 && order[order.size() - 2] != result.big_blind &&
        order[order.size() - 2] != result.small_blind) {
        result.cut_off = order[order.size() - 2];
    }
    return result;
}

}  // namespace

std::vector<PlayerHandCounts> hand_statistics(const Hand& hand) {
    const std::size_t count = hand.players.size();
    std::vector<bool> dealt(count, false);
    // A player counts as dealt in after any action, a forced post included. Each action's player
    // must be a valid index into the players.
    for (const Action& action : hand.actions) dealt[action.player] = true;
    const Positions seat = positions(hand, dealt);

    std::vector<PlayerHandCounts> result(count);
    for (std::size_t i = 0; i < count; ++i) result[i].player = i;
    const auto stat = [&](std::size_t player, std::size_t index) -> StatisticCount& {
        return result[player].counts[index];
    };

    std::vector<double> in_hand(count, 0);  // chips put in so far, antes included
    std::vector<double> street_in(count, 0);
    std::vector<bool> folded(count, false);
    double pot = 0;

    // Preflop.
    int raises = 0;
    // The first raiser is the one a three-bet is aimed at; the last raiser carries the initiative
    // to the flop, where the continuation bet is his.
    std::optional<std::size_t> first_raiser, last_raiser, stealer;
    int callers_after_raise = 0;
    int limpers = 0;
    // These flags and those below hold for the whole hand, so a player gets each preflop
    // opportunity at most once.
    std::vector<bool> decided(count, false), limped(count, false), faced_raise_as_opener(count, false);
    std::vector<bool> faced_first_raise(count, false), faced_second_raise(count, false);
    std::vector<bool> faced_steal(count, false), voluntary(count, false), raised_preflop(count, false);

    // Postflop.
    std::optional<std::size_t> flop_cbettor;
    std::vector<bool> saw_flop(count, false);

    Street street = Street::preflop;
    bool street_bet = false;  // a bet is open on this street
    // the seat index of the street's first bettor; a plain index, since gcc's -O3 takes an optional here for
    // possibly uninitialised
    constexpr std::size_t nobody = std::numeric_limits<std::size_t>::max();
    std::size_t street_first_bettor = nobody;
    std::vector<bool> street_decided(count, false), street_checked(count, false), check_raise_counted(count, false);
    std::vector<bool> faced_cbet(count, false);
    bool cbet_now = false;  // the open bet on the flop is the continuation bet, not raised yet
    std::vector<bool> river_bet_by(count, false), river_called(count, false), small_bets(count, false);

    const auto start_street = [&](Street next) {
        if (street == Street::preflop) {
            // Taken once, on leaving preflop: a player who folds on the flop has still seen it.
            for (std::size_t i = 0; i < count; ++i) saw_flop[i] = dealt[i] && !folded[i];
        }
        street = next;
        street_bet = false;
        street_first_bettor = nobody;
        std::fill(street_in.begin(), street_in.end(), 0);
        std::fill(street_decided.begin(), street_decided.end(), false);
        std::fill(street_checked.begin(), street_checked.end(), false);
        std::fill(check_raise_counted.begin(), check_raise_counted.end(), false);
        cbet_now = false;
    };

    for (const Action& action : hand.actions) {
        if (action.street != street) start_street(action.street);
        const std::size_t p = action.player;
        const double to_call = *std::max_element(street_in.begin(), street_in.end()) - street_in[p];
        const double behind = hand.players[p].stack - in_hand[p];
        // False when calling takes the whole stack. A stack of 6 with 2 posted, facing a raise to
        // 6, has 4 behind and 4 to call, so no chance to three-bet is counted.
        const bool can_raise = behind > to_call;
        const ActionKind kind = action.kind;

        // Forced posts skip the decisions and only move chips below.
        if (!is_forced(kind)) {
            if (street == Street::preflop) {
                if (!decided[p]) {
                    decided[p] = true;
                    const bool steal_seat = p == seat.cut_off || p == seat.button || p == seat.small_blind;
                    // A steal chance needs everyone before to have folded; folding or limping here
                    // counts as a chance not taken.
                    if (steal_seat && raises == 0 && limpers == 0) {
                        take(stat(p, kStealPreflop), kind == ActionKind::raise);
                        if (kind == ActionKind::raise) stealer = p;
                    }
                }
                // The steal must still be the only raise and have no caller. The big blind can
                // also face one from the small blind.
                if ((p == seat.small_blind || p == seat.big_blind) && stealer && stealer != p && raises == 1 &&
                    callers_after_raise == 0 && !faced_steal[p]) {
                    faced_steal[p] = true;
                    take(stat(p, kFoldVsSteal), kind == ActionKind::fold);
                }
                // The raise count does not yet include this action. A opens, B raises: B gets a
                // three-bet, 1 over 1. If A, with chips to raise, then folds, A gets a four-bet
                // chance at 0 over 1 and a fold to three-bet at 1 over 1.
                if (raises == 1 && first_raiser != p && can_raise && !faced_first_raise[p]) {
                    faced_first_raise[p] = true;
                    take(stat(p, kThreeBet), kind == ActionKind::raise);
                    if (kind == ActionKind::raise) result[p].key_actions[kThreeBetAction] = true;
                }
                if (raises == 2 && last_raiser != p && can_raise && !faced_second_raise[p]) {
                    faced_second_raise[p] = true;
                    take(stat(p, kFourBet), kind == ActionKind::raise);
                }
                // Unlike the four-bet chance, this one also counts when the opener has too few
                // chips to raise.
                if (raises == 2 && first_raiser == p && !faced_raise_as_opener[p]) {
                    faced_raise_as_opener[p] = true;
                    take(stat(p, kFoldVsThreeBet), kind == ActionKind::fold);
                }
                if (kind == ActionKind::call || kind == ActionKind::raise) voluntary[p] = true;
                if (kind == ActionKind::raise) {
                    raised_preflop[p] = true;
                    if (limped[p]) result[p].key_actions[kLimpRaise] = true;
                    ++raises;
                    if (!first_raiser) first_raiser = p;
                    last_raiser = p;
                    callers_after_raise = 0;
                    if (action.all_in) result[p].key_actions[kAllinPreflop] = true;
                } else if (kind == ActionKind::call) {
                    if (raises == 0) {
                        ++limpers;
                        limped[p] = true;
                    } else {
                        ++callers_after_raise;
                        if (limped[p]) result[p].key_actions[kLimpCall] = true;
                    }
                    if (action.all_in) result[p].key_actions[kAllinPreflop] = true;
                }
            } else {
                const bool first_decision = !street_decided[p];
                street_decided[p] = true;
                // Bets and raises go above, calls below, so this is a ratio and not a share: 3
                // bets and 2 calls give 1.5.
                if (kind == ActionKind::bet || kind == ActionKind::raise) stat(p, kAf).numerator += 1;
                if (kind == ActionKind::call) stat(p, kAf).denominator += 1;
                // Only a first decision with no bet open is a chance to bet; a bet from an earlier
                // player takes it away.
                if (first_decision && !street_bet) {
                    if (street == Street::flop && p == last_raiser) {
                        take(stat(p, kCbetFlop), kind == ActionKind::bet);
                        if (kind == ActionKind::bet) flop_cbettor = p;
                    }
                    if (street == Street::turn && p == flop_cbettor) take(stat(p, kCbetTurn), kind == ActionKind::bet);
                    if (street == Street::river) take(stat(p, kBetRiver), kind == ActionKind::bet);
                }
                // A raise ends this situation, so a fold to the raise is not counted as a fold to
                // the continuation bet.
                if (street == Street::flop && cbet_now && p != flop_cbettor && !faced_cbet[p]) {
                    faced_cbet[p] = true;
                    take(stat(p, kFoldToCbetFlop), kind == ActionKind::fold);
                }
                // The player checked and now faces a bet: raising takes the chance, calling or
                // folding misses it, once per street.
                if (street_bet && street_checked[p] && !check_raise_counted[p] && street_first_bettor != p) {
                    check_raise_counted[p] = true;
                    const std::size_t index = street == Street::flop   ? kCheckRaiseFlop
                                              : street == Street::turn ? kCheckRaiseTurn
                                                                       : kCheckRaiseRiver;
                    take(stat(p, index), kind == ActionKind::raise);
                    if (kind == ActionKind::raise) result[p].key_actions[kCheckRaise] = true;
                }
                if (kind == ActionKind::check) street_checked[p] = true;
                if (kind == ActionKind::bet) {
                    // Into the preflop raiser before he could act on the flop.
                    if (street == Street::flop && last_raiser && p != last_raiser && !street_decided[*last_raiser] &&
                        !folded[*last_raiser] && saw_flop[*last_raiser]) {
                        result[p].key_actions[kDonkBetFlop] = true;
                    }
                    // The pot does not hold this bet yet: 12 into 10 is an overbet, 10 into 10 is
                    // not.
                    if (action.amount > pot && pot > 0) result[p].key_actions[kOverbet] = true;
                    if (action.amount <= kSmallBetShare * pot) small_bets[p] = true;
                    if (street == Street::river) river_bet_by[p] = true;
                    street_first_bettor = p;
                    cbet_now = street == Street::flop && p == flop_cbettor;
                }
                if (kind == ActionKind::raise) cbet_now = false;
                if (kind == ActionKind::call && street == Street::river) river_called[p] = true;
                if (kind == ActionKind::bet || kind == ActionKind::raise) street_bet = true;
            }
            if (kind == ActionKind::fold) folded[p] = true;
        }
        in_hand[p] += action.amount;
        // Antes and dead blinds go into the pot but do not lower the price: after a dead 5 against
        // a big blind of 10, there is still 10 to call.
        if (kind != ActionKind::ante && kind != ActionKind::dead_blind) street_in[p] += action.amount;
        pot += action.amount;
    }
    // When all are all-in preflop, no later action starts the flop, so those still in would not
    // count as having seen it.
    if (hand.streets_dealt >= 1 && street == Street::preflop) start_street(Street::flop);

    std::vector<PlayerHandCounts> dealt_in;
    for (std::size_t p = 0; p < count; ++p) {
        if (!dealt[p]) continue;
        PlayerHandCounts& counts = result[p];
        // A big blind to whom everyone folds made no decision, so the hand adds nothing to these
        // two.
        if (decided[p]) {
            take(counts.counts[kVpip], voluntary[p]);
            take(counts.counts[kPfr], raised_preflop[p]);
        }
        if (saw_flop[p]) {
            const bool at_showdown = hand.showdown && !folded[p];
            take(counts.counts[kWtsd], at_showdown);
            if (at_showdown) {
                // Any share of the pot counts as won, a split one included.
                const bool won = hand.players[p].collected > 0;
                if (river_called[p] && !won) counts.key_actions[kRiverCallLost] = true;
                if (small_bets[p]) counts.key_actions[won ? kSmallBetWon : kSmallBetLost] = true;
            }
        }
        const double net = hand.players[p].collected - invested(hand, p);
        // The result of one hand in big blinds: 30 collected after 14 invested at a big blind of 2
        // gives 8. Without a big blind it is 0, which avoids the division.
        counts.counts[kBb100].numerator = hand.big_blind > 0 ? net / hand.big_blind : 0;
        counts.counts[kBb100].denominator = 1;
        dealt_in.push_back(counts);
    }
    return dealt_in;
}

}  // namespace velarin
