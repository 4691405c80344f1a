"""History figures of the tracking service, in one run (prints, never asserts): import rate over a generated corpus
of both rooms and its ratio to the floor (the same files read and cut into hands, nothing parsed), database size
per 100 000 hands, resident memory and idle CPU with both folders watched, GET /window-matches with 12 tables of
9 real players. The corpus is 10 000 files (5 000 per room); the first import reads `first` hands, then `total`
hands in all are reached by appending to every file while the service is stopped, so the restart reads on from the
progress it kept. Usage: history_figures.py <service> <history-bench> <first> <total>"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

service_binary, bench_binary = sys.argv[1:3]
first_hands, total_hands = int(sys.argv[3]), int(sys.argv[4])
TABLES_PER_ROOM = 5000
TICKS = os.sysconf("SC_CLK_TCK")
ROOMS = ("pokerstars", "winamax")


def bench(*args):
    return json.loads(subprocess.run([bench_binary, *map(str, args)], check=True, capture_output=True,
                                     text=True).stdout)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def memory_mib(pid, field):
    with open(f"/proc/{pid}/status") as status:
        return int(re.search(rf"^{field}:\s+(\d+) kB", status.read(), re.M).group(1)) / 1024


def request(port, method, path, body=None):
    data = None if body is None else json.dumps(body).encode()
    call = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=data, method=method,
                                  headers={"Content-Type": "application/json"})
    with urllib.request.urlopen(call, timeout=30) as answer:
        return json.loads(answer.read())


def scenario(lineups):
    """The 12 tables on fixed windows, each seating 9 players of the corpus."""
    tables = []
    for index, lineup in enumerate(lineups):
        tables.append({
            "room": lineup["room"], "table_identifier": lineup["table_name"], "table_name": lineup["table_name"],
            "executable": "PokerStars.exe" if lineup["room"] == "pokerstars" else "Winamax.exe",
            "format_scope": "cash_game", "seat_capacity": 9, "hero_seat": 1,
            "window": {"handle": 5000 + index, "title": lineup["table_name"], "left": 40 * index, "top": 30},
            "players": [{"player_id": f"{lineup['room']}:{name}", "name": name, "seat": seat + 1, "hands": 0}
                        for seat, name in enumerate(lineup["players"])],
        })
    return {"tables": tables}


class Service:
    def __init__(self, work):
        self.log_path = f"{work}/service.log"
        environment = dict(os.environ, VELARIN_SERVICE_PORT="0", VELARIN_SERVICE_DATA=f"{work}/data",
                           VELARIN_SERVICE_SCENARIO=f"{work}/scenario.json")
        environment.pop("DISPLAY", None)
        self.log = open(self.log_path, "a")
        self.log_start = self.log.tell()
        self.process = subprocess.Popen([service_binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=self.log, env=environment)
        self.process.stdout.readline()  # the ready line
        self.started = time.perf_counter()
        self.port = int(re.findall(r"listening on 127\.0\.0\.1:(\d+)", self.new_log())[-1])

    def new_log(self):
        with open(self.log_path) as text:
            text.seek(self.log_start)
            return text.read()

    def wait_imported(self, limit=3600):
        """Seconds until both rooms logged the end of their import, and the hands they stored."""
        deadline = time.perf_counter() + limit
        while time.perf_counter() < deadline:
            stored = re.findall(r"(pokerstars|winamax) histories: (\d+) hands stored", self.new_log())
            if len({room for room, _ in stored}) == 2:
                return time.perf_counter(), sum(int(count) for _, count in stored)
            time.sleep(0.01)
        raise RuntimeError("import not ended")

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=120)
        self.log.close()


def database_bytes(work):
    return sum(os.path.getsize(f"{work}/data/{name}") for name in os.listdir(f"{work}/data")
               if name.startswith("hud-service.sqlite3"))


def skipped(port):
    rooms = request(port, "GET", "/sources")["rooms"]
    return sum(sum(rooms[room].get("skipped_hands", {}).values()) for room in ROOMS)


def main():
    work = tempfile.mkdtemp(prefix="velarin-history-figures-")
    histories = f"{work}/histories"
    try:
        per_table = first_hands // (2 * TABLES_PER_ROOM)
        made = bench("corpus", histories, TABLES_PER_ROOM, 0, per_table)
        print(f"history figures: corpus of {made['hands']} hands in {made['files']} files of both rooms "
              f"({made['bytes'] / 2**20:.0f} MiB, generated in {made['seconds']:.1f} s), load average "
              f"{os.getloadavg()[0]:.1f}")
        floor = min((bench("floor", histories) for _ in range(3)), key=lambda run: run["seconds"])
        floor_rate = floor["hands"] / floor["seconds"]

        with open(f"{work}/scenario.json", "w") as out:
            json.dump(scenario(bench("lineups", 6)), out)
        service = Service(work)
        started = time.perf_counter()
        for room in ROOMS:
            request(service.port, "PUT", f"/sources/{room}", {"path": f"{histories}/{room}"})
        ended, stored = service.wait_imported()
        rate = stored / (ended - started)
        print(f"import, first import of both folders: {stored} hands in {ended - started:.1f} s = {rate:,.0f} hands/s "
              f"(goal >= 20,000); floor {floor_rate:,.0f} hands/s, import = {100 * rate / floor_rate:.1f} % of it "
              f"(goal >= 25 %); {skipped(service.port)} hands skipped")
        rss = memory_mib(service.process.pid, "VmRSS")
        service.stop()
        hands = stored
        size = database_bytes(work)
        print(f"database: {size / 2**20:.1f} MiB for {stored} hands = {size / 2**20 * 100000 / stored:.1f} MiB "
              f"per 100 000 hands; resident memory after the import {rss:.0f} MiB")

        if total_hands > first_hands:
            more = total_hands // (2 * TABLES_PER_ROOM) - per_table
            made = bench("corpus", histories, TABLES_PER_ROOM, per_table, more)
            print(f"{made['hands']} more hands appended to the same files ({made['bytes'] / 2**20:.0f} MiB, "
                  f"{made['seconds']:.1f} s)")
            service = Service(work)
            ended, stored = service.wait_imported()
            hands += stored
            print(f"import on restart, read on from each file's progress: {stored} hands in "
                  f"{ended - service.started:.1f} s = {stored / (ended - service.started):,.0f} hands/s")
        else:
            service = Service(work)
            service.wait_imported()
        rss = memory_mib(service.process.pid, "VmRSS")
        peak = memory_mib(service.process.pid, "VmHWM")
        print(f"resident memory with {hands} hands imported: {rss:.0f} MiB (goal <= 100 MiB), peak {peak:.0f} MiB")
        size = database_bytes(work)
        print(f"database with {hands} hands: {size / 2**20:.0f} MiB")

        time.sleep(2)
        before = cpu_seconds(service.process.pid)
        time.sleep(20)
        idle = 100 * (cpu_seconds(service.process.pid) - before) / 20
        print(f"idle, both folders watched ({2 * TABLES_PER_ROOM} files), 20 s: {idle:.2f} % of a core "
              f"(goal <= 0.5 %)")

        figures = bench("matches", service.port, histories, 2000)
        kept, rebuilt = figures["kept"], figures["rebuilt"]
        print(f"GET /window-matches, {figures['tables']} tables, {figures['real_players']} of {figures['players']} "
              f"players from the histories, {figures['bytes']} bytes, {hands} hands in the database, one client on "
              f"a kept-alive loopback connection:")
        print(f"  answer kept (no new hand), {kept['count']} requests: p50 {kept['p50']:.2f} ms, p99 "
              f"{kept['p99']:.2f} ms, max {kept['max']:.2f} ms")
        print(f"  answer rebuilt (a hand stored before each), {rebuilt['count']} requests: p50 {rebuilt['p50']:.2f} ms, "
              f"p99 {rebuilt['p99']:.2f} ms (goal <= 5 ms), max {rebuilt['max']:.2f} ms"
              f"{', failures ' + str(figures['failures']) if figures['failures'] else ''}")
        service.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)


main()
