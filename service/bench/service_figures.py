"""Figures of the tracking-service stand-in with the seven demo tables on a private display (prints, never asserts):
idle CPU of the service and of the X server, delay from moving a table to seeing it moved, GET /health latency
with 50 slow clients connected, and the time from closing its standard input to its end with a slow client
connected. Usage: service_figures.py <service> <demo-tables> <demo-scenario.json>"""
import json
import os
import re
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

service_binary, tables_binary, scenario = sys.argv[1:4]
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def cpu_percent(pids, seconds):
    before = [cpu_seconds(pid) for pid in pids]
    time.sleep(seconds)
    return [100 * (cpu_seconds(pid) - start) / seconds for pid, start in zip(pids, before)]


def get(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=10) as answer:
        return answer.read()


def health_once(port):
    with socket.create_connection(("127.0.0.1", port), timeout=10) as connection:
        started = time.perf_counter()
        connection.sendall(b"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
        while connection.recv(4096):
            pass
        return (time.perf_counter() - started) * 1000


class SlowClients:
    """Connections that each send a request one byte per second; one that is cut off is opened again."""

    def __init__(self, port, count):
        self.port, self.stop = port, threading.Event()
        self.sockets = [self.open() for _ in range(count)]
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def open(self):
        connection = socket.create_connection(("127.0.0.1", self.port))
        connection.sendall(b"G")
        return connection

    def run(self):
        while not self.stop.wait(1.0):
            for index, connection in enumerate(self.sockets):
                try:
                    connection.sendall(b"E")
                except OSError:
                    connection.close()
                    self.sockets[index] = self.open()

    def close(self):
        self.stop.set()
        self.thread.join()
        for connection in self.sockets:
            connection.close()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def start_service(work, display):
    environment = dict(os.environ, VELARIN_SERVICE_PORT="0", VELARIN_SERVICE_DATA=f"{work}/data",
                       VELARIN_SERVICE_SCENARIO=scenario, DISPLAY=display)
    log = open(f"{work}/service.log", "w")
    process = subprocess.Popen([service_binary], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=log,
                               env=environment)
    process.stdout.readline()  # the ready line
    with open(f"{work}/service.log") as text:
        port = int(re.search(r"listening on 127\.0\.0\.1:(\d+)", text.read()).group(1))
    return process, port


def wait_for(condition, limit=20.0, interval=0.005):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(interval)
    return False


def matches(port):
    return json.loads(get(port, "/window-matches"))["matches"]


def main():
    work = tempfile.mkdtemp(prefix="velarin-service-figures-")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x1200x24", "-nolisten",
                             "tcp"], pass_fds=[write_end], stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = ":" + os.read(read_end, 16).decode().strip()
    os.close(read_end)
    children = [xvfb]
    try:
        environment = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1")
        children.append(subprocess.Popen(["openbox"], env=environment, stderr=subprocess.DEVNULL))
        wait_for(lambda: "window id" in subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=environment,
                                                        capture_output=True, text=True).stdout, 10, 0.1)
        time.sleep(0.5)  # openbox announces itself before it has finished starting; a map sent then is lost
        children.append(subprocess.Popen([tables_binary, scenario], env=environment, stderr=subprocess.DEVNULL))
        service, port = start_service(work, display)
        table_count = len(json.load(open(scenario))["tables"])
        if not wait_for(lambda: len(matches(port)) == table_count, 30, 0.1):
            shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=environment,
                                   capture_output=True, text=True).stdout.split()
            print(f"service figures: {len(matches(port))} of {table_count} demo tables matched, "
                  f"{len(shown)} windows shown")
            return
        time.sleep(2)
        service_cpu, x_cpu = cpu_percent([service.pid, xvfb.pid], 10)
        print(f"service idle with {table_count} demo tables, no client (10 s): service {service_cpu:.2f} % of a "
              f"core, X server {x_cpu:.2f} %")

        title = matches(port)[0]["window"]["title"]
        window = subprocess.run(["xdotool", "search", "--name", f"^{re.escape(title)}$"], env=environment,
                                capture_output=True, text=True).stdout.split()[0]
        delays = []
        for step in range(10):
            target = 100 + 37 * step
            subprocess.run(["xdotool", "windowmove", window, str(target), "150"], env=environment, check=True)
            before = time.perf_counter()
            wait_for(lambda: any(m["window"]["title"] == title and abs(m["window"]["left"] - target) < 20
                                 for m in matches(port)), 5)
            delays.append((time.perf_counter() - before) * 1000)
        print(f"moved table seen in /window-matches (10 moves, from xdotool's return, polled every 5 ms): median "
              f"{statistics.median(delays):.0f} ms, max {max(delays):.0f} ms, load average "
              f"{os.getloadavg()[0]:.1f}")

        quiet = [health_once(port) for _ in range(200)]
        slow = SlowClients(port, 50)
        time.sleep(1)
        try:
            loaded = [health_once(port) for _ in range(200)]
            figure = f"p50 {percentile(loaded, 0.5):.1f} ms, p99 {percentile(loaded, 0.99):.1f} ms"
        except TimeoutError:
            figure = "no answer within 10 s"
        slow.close()
        print(f"GET /health, new connection each (200): p50 {percentile(quiet, 0.5):.1f} ms, p99 "
              f"{percentile(quiet, 0.99):.1f} ms alone; with 50 slow clients {figure}")

        slow = SlowClients(port, 1)
        time.sleep(1)
        started = time.perf_counter()
        service.stdin.close()
        try:
            service.wait(timeout=30)
            print(f"end after stdin closed, one slow client connected: "
                  f"{(time.perf_counter() - started) * 1000:.0f} ms")
        except subprocess.TimeoutExpired:
            print("end after stdin closed, one slow client connected: still running after 30 s")
            service.kill()
            service.wait()
        slow.close()
    finally:
        for child in reversed(children):
            child.terminate()
            child.wait()
        subprocess.run(["rm", "-rf", work])


main()
