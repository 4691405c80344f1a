#!/usr/bin/env python3
"""Writes the demo scenario: seven tables (6, 9 and 3 seats, cash game, tournament and expresso) whose players
together show every reading of the HUD: each preflop category and tint, the six-branch star, every outline,
every postflop pictogram with its bolts and rain, undetermined and missing profiles, limited samples and notes.
Each table also says how velarin-demo-tables plays there for real (`play`), under a title of the client's form."""
import argparse
import json

STATS = ["vpip", "pfr", "three_bet", "cbet_flop", "fold_to_cbet_flop", "four_bet", "fold_vs_three_bet",
         "cbet_turn", "bet_river", "steal_preflop", "fold_vs_steal", "check_raise_flop", "check_raise_turn",
         "check_raise_river", "wtsd", "af", "bb_100"]
DEFAULT_RATES = {"vpip": 0.24, "pfr": 0.18, "three_bet": 0.08, "cbet_flop": 0.62, "fold_to_cbet_flop": 0.45,
                 "four_bet": 0.06, "fold_vs_three_bet": 0.55, "cbet_turn": 0.48, "bet_river": 0.36,
                 "steal_preflop": 0.33, "fold_vs_steal": 0.62, "check_raise_flop": 0.09, "check_raise_turn": 0.06,
                 "check_raise_river": 0.05, "wtsd": 0.28, "af": 2.4, "bb_100": 3.5}
# Share of hands that offer the occasion of each statistic.
OCCASIONS = {"vpip": 1, "pfr": 1, "three_bet": 0.3, "cbet_flop": 0.12, "fold_to_cbet_flop": 0.1, "four_bet": 0.05,
             "fold_vs_three_bet": 0.06, "cbet_turn": 0.07, "bet_river": 0.06, "steal_preflop": 0.15,
             "fold_vs_steal": 0.14, "check_raise_flop": 0.2, "check_raise_turn": 0.12, "check_raise_river": 0.08,
             "wtsd": 0.25, "af": 0.9}

KEY_ACTIONS = [
    ("limp_call", "Limp puis call d'une relance"), ("overbet_river", "Overbet river en value"),
    ("donk_flop", "Donk bet au flop"), ("check_raise_bluff", "Check-raise bluff au turn"),
    ("float_flop", "Float au flop puis mise turn"), ("hero_call", "Hero call river"),
    ("min_raise", "Min-raise préflop"),
]


def metrics(hands, **rates):
    values = {}
    for stat in STATS:
        rate = rates.get(stat, DEFAULT_RATES[stat])
        if rate is None:
            continue
        if isinstance(rate, list):  # exact [numerator, denominator], e.g. a statistic never observed
            values[stat] = rate
            continue
        if stat == "bb_100":
            values[stat] = [round(rate * hands / 100 * 2) / 2, hands]
        elif stat == "af":
            calls = max(1, round(hands * OCCASIONS["af"] / (1 + rate)))
            values[stat] = [round(calls * rate), calls]
        else:
            occasions = max(1, round(hands * OCCASIONS[stat]))
            values[stat] = [round(occasions * rate), occasions]
    return values


def profile(preflop, postflop, confidence, hands, subtags=(), actions=0, extra=None, **rates):
    record = {"preflop_category": preflop, "postflop_category": postflop, "profile_confidence": confidence,
              "key_action_subtags": list(subtags), "metrics": metrics(hands, **rates)}
    record["key_actions"] = [{"action_id": key, "label": label, "occurrences": max(1, 9 - 2 * i)}
                             for i, (key, label) in enumerate(KEY_ACTIONS[:actions])]
    record.update(extra or {})
    return record


def player(player_id, name, seat, hands, prof):
    return {"player_id": player_id, "name": name, "seat": seat, "hands": hands, "profile": prof}


def hand(table_key, number, cards, canonical=None, **extra):
    record = {"storage_hand_id": f"{table_key}:{number}", "hand_id": str(number),
              "canonical_hand_id": canonical or f"{table_key.split(':')[0]}-{number}",
              "hand_date": "2026-12-12T21:14:05.000Z", "hero_cards": cards}
    record.update(extra)
    return record


def window(title, column, row):
    return {"title": title, "left": 20 + column * 530, "top": 30 + row * 390, "width": 500, "height": 360}


# How velarin-demo-tables deals at the table for real: its window's title as the room's client writes it (the
# scenario's own titles are of no real form, so a player's real table is never taken for a scenario table), the
# table's name as its hands write it, the blinds and stacks in cents (cash games) or chips (tournaments).
def play(title, table_name, small_blind, big_blind, stack, tournament_record=None):
    record = {"title": title, "table_name": table_name, "small_blind": small_blind, "big_blind": big_blind,
              "stack": stack}
    if tournament_record:
        record["tournament"] = tournament_record
    return record


def tournament(number, name, buy_in):
    return {"id": number, "name": name, "buy_in": buy_in}


def tables():
    nice = "winamax:Nice 05"
    halley = "pokerstars:Halley II"
    stack = "winamax:Monster Stack 12"
    storm = "pokerstars:Sunday Storm 7"
    nitro = "winamax:Expresso Nitro 41"
    spin = "pokerstars:Spin & Go 88"
    flash = "winamax:Expresso Flash 7"
    return [
        {
            "room": "winamax", "table_identifier": "Nice 05", "table_name": "Nice 05", "executable": "Winamax.exe",
            "format_scope": "cash_game", "seat_capacity": 6, "hero_seat": 1,
            "window": window("Winamax Nice 05", 0, 0),
            "play": play("Winamax Nice 05 / Holdem no limit / 0,01€ - 0,02€", "Nice 05", 1, 2, 200),
            "players": [
                player("wmx-hero", "Hero", 1, 4210, profile("reg", "equilibre", 0.97, 4210, actions=3, bb_100=24.5)),
                player("wmx-1042", "Lulu_Fish", 2, 620, profile(
                    "recreatif_passif_loose", "passif", 0.72, 620, ["calling_station", "cs_preflop"], 6,
                    vpip=0.56, pfr=0.06, wtsd=0.41)),
                player("wmx-2207", "PapyRelance", 3, 1480, profile(
                    "reg_agro", "bluffeur", 0.88, 1480, ["gambler", "surprise"], 7, three_bet=0.17, af=6.2,
                    bb_100=21.0)),
                player("wmx-3310", "Mimi_Tight", 4, 930, profile(
                    "recreatif_tight", "trappeur", 0.55, 930, ["limptrap"], 2, vpip=0.12, pfr=0.08, three_bet=0.04)),
                player(880021, "Gégé 33", 5, 45, profile(
                    "intermediaire_agro", "value_forte_evidente", 0.35, 45, ["thinvalue"], 1,
                    extra={"reliable": False}, three_bet=0.1)),
                player("wmx-5123", "Nouveau_Venu", 6, 0, None),
            ],
            "hands": [hand(nice, 2871190404, ["Ah", "Kd"], favorite={"is_favorite": True, "generation": 1,
                                                                      "revision": 2,
                                                                      "updated_at": "2026-12-12T21:15:00.000Z"})],
        },
        {
            "room": "pokerstars", "table_identifier": "Halley II", "table_name": "Halley II",
            "executable": "PokerStars.exe", "format_scope": "cash_game", "seat_capacity": 9, "hero_seat": 5,
            "window": window("PokerStars Halley II", 1, 0),
            "play": play("Halley II - $0.05/$0.10 USD - No Limit Hold'em - Logged In as Hero",
                         "Halley II", 5, 10, 1000),
            "players": [
                player("ps/Éric #7", "Éric", 1, 2400, profile(
                    "recreatif_passif_loose", "passif", 0.62, 2400, [], 4, vpip=0.47, pfr=0.14, wtsd=0.56)),
                player("ps-2002", "BlueMoon", 2, 1800, profile(
                    "intermediaire_tight", "equilibre", 0.82, 1800, ["petit_bluffeur"], 5, vpip=0.22, pfr=0.17,
                    three_bet=0.08)),
                player("ps-2003", "GrisSouris", 3, 700, profile(
                    "intermediaire_tight", "passif", 0.5, 700, [], 0, vpip=0.2, pfr=0.12, three_bet=0.09,
                    wtsd=0.45)),
                player("ps-2004", "RedHot", 4, 1300, profile(
                    "recreatif_agro_loose", "bluffeur", 0.66, 1300, ["gambler"], 3, three_bet=0.05, af=3.1)),
                player("ps-hero", "Hero", 5, 9800, profile("reg", "value_forte_evidente", 1.0, 9800, [], 2,
                                                           bb_100=12.0)),
                player("ps-2006", "Mystère", 6, 60, profile(
                    "inconnu", "trappeur", 0.9, 60, [], 0, extra={"reliable": False})),
                player("ps-2007", "SansAvis", 7, 150, profile(
                    "recreatif_tight", None, 0.45, 150, [], 1, extra={"consultation": False},
                    vpip=0.2, pfr=0.1, three_bet=0.09)),
                player("ps-2008", "Patient", 8, 3100, profile(
                    "intermediaire_agro", "equilibre", 0.98, 3100, [], 6, three_bet=0.11)),
                player("ps-2009", "Débutant", 9, 1, profile(
                    "recreatif_passif_loose", "passif", 0.2, 1, [], 1, extra={"reliable": False},
                    vpip=0.4, pfr=0.0, three_bet=[0, 0], af=[7, 0], wtsd=0.3)),
            ],
            "hands": [hand(halley, 251447730012, None, favorite_status="unavailable")],
        },
        {
            "room": "winamax", "table_identifier": "Monster Stack 12", "table_name": "Monster Stack 12",
            "executable": "Winamax.exe", "format_scope": "tournament", "seat_capacity": 6, "hero_seat": 3,
            "window": window("Winamax Monster Stack 12", 2, 0),
            "play": play("Winamax Monster Stack(412200001)#012 / Holdem no limit / Niveau 3 : 50-100",
                         "Monster Stack(412200001)#012", 50, 100, 20000,
                         tournament("412200001", "Monster Stack", "4.50€ + 0.50€")),
            "players": [
                player("wmx-4101", "Tilt_Total", 1, 510, profile(
                    "recreatif_agro_loose", "bluffeur", 0.91, 510, ["gambler"], 5, three_bet=0.18, af=5.0)),
                player("wmx-4102", "RocheDure", 2, 2600, profile(
                    "recreatif_tight", "passif", 0.78, 2600, ["calling_station"], 2, vpip=0.14, pfr=0.16,
                    three_bet=None)),
                player("wmx-hero", "Hero", 3, 4210, profile("reg_agro", "equilibre", 0.96, 4210, [], 3,
                                                            three_bet=0.12)),
                player("wmx-4104", "Chanceux", 4, 800, profile(
                    "recreatif_passif_loose", "trappeur", 0.58, 800, ["limptrap"], 1, vpip=0.38, pfr=0.12)),
                player("wmx-4105", "ZenMaster", 5, 5200, profile(
                    "reg", "trappeur", 0.83, 5200, ["thinvalue"], 4, bb_100=19.5)),
                player("wmx-4106", "Inconnu", 6, 12, None),
            ],
            "hands": [hand(stack, 2871190999, ["Tc", "Ts"], canonical="winamax-shared-2871190999")],
        },
        {
            "room": "pokerstars", "table_identifier": "Sunday Storm 7", "table_name": "Sunday Storm 7",
            "executable": "PokerStars.exe", "format_scope": "tournament", "seat_capacity": 9, "hero_seat": 9,
            "window": window("PokerStars Sunday Storm 7", 0, 1),
            "play": play("Sunday Storm $11 - Tournament 3117470426 Table 7 - Blinds 50/100 - Logged In as Hero",
                         "3117470426 7", 50, 100, 15000, tournament("3117470426", "Sunday Storm", "$10+$1 USD")),
            "players": [
                player("ps-3001", "Aigle", 1, 2200, profile(
                    "reg_agro", "value_forte_evidente", 0.94, 2200, [], 5, three_bet=0.05, bb_100=8.0)),
                player("ps-3002", "Colombe", 2, 900, profile(
                    "intermediaire_agro", "passif", 0.61, 900, [], 2, three_bet=0.16, wtsd=0.52)),
                player("ps-3003", "Hibou", 3, 1500, profile(
                    "intermediaire_tight", "bluffeur", 0.8, 1500, ["petit_bluffeur"], 3, vpip=0.13, pfr=0.1,
                    three_bet=0.05, af=4.9)),
                player("ps-3004", "Pinson", 4, 400, profile(
                    "recreatif_passif_loose", "equilibre", 0.44, 400, [], 1, vpip=0.52, pfr=0.15)),
                player("ps-3005", "Corbeau", 5, 5600, profile(
                    "reg", "bluffeur", 0.99, 5600, ["gambler"], 7, bb_100=-4.5, af=5.5)),
                player("ps-3006", "Moineau", 6, 80, profile(
                    None, None, 0.5, 80, [], 0, extra={"reliable": False})),
                player("ps-3007", "Faucon", 7, 3300, profile(
                    "intermediaire_agro", "trappeur", 0.7, 3300, [], 2, three_bet=0.06)),
                player("ps-3008", "Merle", 8, 0, None),
                player("ps-hero", "Hero", 9, 9800, profile("reg", "equilibre", 0.97, 9800, [], 1, bb_100=30.0)),
            ],
            "hands": [hand(storm, 251447739001, ["Qh", "Js"]),
                      ],
        },
        {
            "room": "winamax", "table_identifier": "Expresso Nitro 41", "table_name": "Expresso Nitro",
            "executable": "Winamax.exe", "format_scope": "expresso", "seat_capacity": 3, "hero_seat": 2,
            "window": window("Winamax Expresso Nitro 41", 1, 1),
            "play": play("Winamax Expresso Nitro(412325541)#0 / Holdem no limit / Niveau 2 : 15-30",
                         "Expresso Nitro(412325541)#0", 15, 30, 500,
                         tournament("412325541", "Expresso Nitro", "4.75€ + 0.25€")),
            "players": [
                player("wmx-5101", "Turbo_Lolo", 1, 1900, profile(
                    "recreatif_passif_loose", "passif", 0.74, 1900, ["limptrap"], 4, vpip=0.62, pfr=0.21,
                    wtsd=0.58)),
                player("wmx-hero", "Hero", 2, 4210, profile("reg_agro", "bluffeur", 0.9, 4210, [], 2,
                                                            three_bet=0.33, af=5.4)),
                player("wmx-5103", "Speedy", 3, 1100, profile(
                    "recreatif_tight", "equilibre", 0.65, 1100, [], 3, vpip=0.22, pfr=0.15, three_bet=0.1)),
            ],
            "hands": [hand(nitro, 2871191500, ["7d", "2c"], canonical="winamax-shared-2871190999")],
        },
        {
            "room": "pokerstars", "table_identifier": "Spin & Go 88", "table_name": "",
            "executable": "PokerStars.exe", "format_scope": "expresso", "seat_capacity": 3, "hero_seat": 3,
            "window": window("PokerStars Spin & Go 88", 2, 1),
            "play": play("Spin & Go $5 - Tournament 3201119888 Table 1 - Blinds 10/20 - Logged In as Hero",
                         "3201119888 1", 10, 20, 500, tournament("3201119888", "Spin & Go", "$4.86+$0.14 USD")),
            "players": [
                player("ps-6001", "Neon_Nina", 1, 1400, profile(
                    "recreatif_passif_loose", "trappeur", 0.86, 1400, ["cs_preflop"], 3, vpip=0.76, pfr=0.1)),
                player("ps-6002", "Glaçon", 2, 2100, profile(
                    "intermediaire_tight", "value_forte_evidente", 0.57, 2100, [], 2, vpip=0.3, pfr=0.28,
                    three_bet=0.14)),
                player("ps-hero", "Hero", 3, 9800, profile("recreatif_agro_loose", "equilibre", 0.42, 9800, [], 1,
                                                           three_bet=0.1, bb_100=None)),
            ],
            "hands": [hand(spin, 251447740404, ["As", "Ad"])],
        },
        {
            "room": "winamax", "table_identifier": "Expresso Flash 7", "table_name": "Expresso Flash",
            "executable": "Winamax.exe", "format_scope": "expresso", "seat_capacity": 3, "hero_seat": 1,
            "window": window("Winamax Expresso Flash 7", 0, 2),
            "play": play("Winamax Expresso Flash(412325507)#0 / Holdem no limit / Niveau 1 : 10-20",
                         "Expresso Flash(412325507)#0", 10, 20, 500,
                         tournament("412325507", "Expresso Flash", "1.90€ + 0.10€")),
            "players": [
                player("wmx-hero", "Hero", 1, 4210, profile("reg", "equilibre", 0.97, 4210, [], 2, bb_100=26.0)),
                player("wmx-7102", "Cafetière", 2, 760, profile(
                    "recreatif_passif_loose", "passif", 0.69, 760, [], 2, vpip=0.67, pfr=0.13, wtsd=0.38)),
                player("wmx-7103", "Serré", 3, 1250, profile(
                    "intermediaire_agro", "value_forte_evidente", 0.81, 1250, ["thinvalue"], 3, three_bet=0.2)),
            ],
            "hands": [hand(flash, 2871192001, ["9s", "8s"])],
        },
    ]


def scenario():
    return {
        "simulation": {"hand_interval_ms": 4000, "seed": 7, "reliable_hands": 100},
        "history_import_in_progress": False,
        "sources": {"winamax": {"candidates": []}, "pokerstars": {"candidates": []}},
        "notes": [
            {"player_id": "wmx-2207", "text": "3-bet light au bouton.\nFold souvent au 4-bet."},
            {"player_id": 880021, "text": "Joue ses tirages très vite."},
            {"player_id": "ps/Éric #7", "text": "Paie jusqu'à la river avec une paire."},
        ],
        "tables": tables(),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--out", required=True)
    arguments = parser.parse_args()
    with open(arguments.out, "w", encoding="utf-8") as out:
        json.dump(scenario(), out, ensure_ascii=False, indent=1)
        out.write("\n")


if __name__ == "__main__":
    main()
