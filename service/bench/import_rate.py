#!/usr/bin/env python3
"""Prints how fast the Linux service and the Windows one under Wine import the same folder of hand histories, and
the ratio of the two rates (a figure, never an assertion). Run inside a Wine prefix (tests/wine/run-under-wine.sh).

Usage: import_rate.py <linux velarin-hud-service> <windows velarin-hud-service.exe> <folder with pokerstars/ and
winamax/ subfolders>
"""
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.request


def windows_path(path):
    return subprocess.run(["winepath", "-w", path], capture_output=True, text=True, check=True).stdout.strip()


def stamp(line):
    return datetime.datetime.fromisoformat(line.split(" ", 1)[0].replace("Z", "+00:00"))


def measure(command, hands, native):
    """Hands stored and seconds from the first folder taken up to the last one imported."""
    with tempfile.TemporaryDirectory() as work:
        scenario = os.path.join(work, "scenario.json")
        with open(scenario, "w") as out:
            out.write('{"tables": []}')
        env = dict(os.environ, VELARIN_SERVICE_PORT="0", VELARIN_SERVICE_DATA=native(os.path.join(work, "data")),
                   VELARIN_SERVICE_SCENARIO=native(scenario))
        log_path = os.path.join(work, "log")
        with open(log_path, "w") as log:
            service = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=log, env=env)
        try:
            port = None
            deadline = time.monotonic() + 120
            while port is None and time.monotonic() < deadline:
                found = re.search(r"listening on 127\.0\.0\.1:(\d+)", open(log_path).read())
                port = found and int(found.group(1))
                time.sleep(0.1)
            if port is None:
                raise SystemExit("no service came up: " + open(log_path).read())
            rooms = ["pokerstars", "winamax"]
            for room in rooms:
                body = json.dumps({"path": native(os.path.join(hands, room))}).encode()
                request = urllib.request.Request(f"http://127.0.0.1:{port}/sources/{room}", data=body, method="PUT",
                                                 headers={"Content-Type": "application/json"})
                urllib.request.urlopen(request, timeout=60).read()
            deadline = time.monotonic() + 600
            while time.monotonic() < deadline:
                lines = open(log_path).read().splitlines()
                done = [line for line in lines if re.search(r" histories: \d+ hands stored$", line)]
                if len(done) == len(rooms):
                    break
                time.sleep(0.2)
            else:
                raise SystemExit("the import did not end: " + "\n".join(lines[-5:]))
            started = [stamp(line) for line in lines if " histories from " in line]
            stored = sum(int(re.search(r"(\d+) hands stored", line).group(1)) for line in done)
            return stored, (max(stamp(line) for line in done) - min(started)).total_seconds()
        finally:
            service.stdin.close()
            service.wait(timeout=60)


def main():
    linux, windows, hands = sys.argv[1:4]
    figures = {}
    for name, command, native in (("Linux", [linux], lambda path: path),
                                  ("Windows under Wine", ["wine", windows], windows_path)):
        stored, seconds = measure(command, hands, native)
        figures[name] = stored / seconds if seconds > 0 else float("inf")
        print(f"figures: import by the {name} service: {stored} hands in {seconds:.2f} s, "
              f"{figures[name]:.0f} hands/s")
    print(f"figures: import rate under Wine / on Linux: {figures['Windows under Wine'] / figures['Linux']:.2f}")


if __name__ == "__main__":
    main()
