#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-program figures of the HTTP export (see measure_export.sh).

  rate     /metrics requests a second from N client processes (each a new connection, as the
           server answers one request per connection), headless program
  cost     CPU seconds a minute of the windowed program at the default 1 s interval: without
           the endpoint, with it and not scraped, and with it while scraped once a second
  hostile  the windowed program at a 100 ms interval with the endpoint, under each hostile
           client in turn: the cycle interval kept, the delay of the window switch (clicks on the
           main window's switch button and the mini window's return button), resident memory,
           and whether a well-behaved scrape is answered meanwhile
"""
import argparse
import json
import multiprocessing
import os
import re
import resource
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure_program as mp  # noqa: E402


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Program:
    def __init__(self, program, display, settings, serve_port=None, headless=False):
        self.dir = tempfile.mkdtemp(prefix="varno-export-")
        with open(os.path.join(self.dir, "VARNO.INI"), "wb") as f:
            f.write(("[Settings]\r\n" + "".join(line + "\r\n" for line in settings)).encode())
        args = [program, "--simulate"]
        if serve_port:
            args.append(f"--serve=127.0.0.1:{serve_port}")
        if headless:
            args.append("--headless")
        self.port = serve_port
        env = dict(os.environ, DISPLAY=display)
        self.proc = subprocess.Popen(args, cwd=self.dir, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def request(port, path="/metrics", timeout=5.0):
    """One request on a new connection; (status, body) or (None, reason)."""
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: x\r\n\r\n".encode())
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
    except OSError as e:
        return None, str(e)
    if not data:
        return None, "closed unanswered"
    head, _, body = data.partition(b"\r\n\r\n")
    return int(head.split(b" ")[1]), body.decode("utf-8", "replace")


def cycle_now(port, give_up=15.0):
    """The cycle count the export shows, retried while the server refuses; (cycle, time)."""
    end = time.monotonic() + give_up
    while time.monotonic() < end:
        status, body = request(port, "/readings.json", timeout=2)
        if status == 200:
            return json.loads(body)["cycle"], time.monotonic()
        time.sleep(0.05)
    raise SystemExit("the export did not answer")


def wait_port(port):
    end = time.monotonic() + 10
    while time.monotonic() < end:
        if request(port, "/readings.json", timeout=1)[0] == 200:
            return
        time.sleep(0.05)
    raise SystemExit("the export never answered")


# ---- rate ------------------------------------------------------------------------------------

def _client(port, seconds, out):
    n = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        status, _ = request(port)
        if status == 200:
            n += 1
    out.put(n)


def measure_rate(args, display):
    port = free_port()
    p = Program(args.program, args.display, ["Update=1000"], serve_port=port, headless=True)
    try:
        wait_port(port)
        for clients in (1, 2, 4):
            q = multiprocessing.Queue()
            procs = [multiprocessing.Process(target=_client, args=(port, args.rate_seconds, q)) for _ in range(clients)]
            c0 = mp.cpu_seconds(p.proc.pid)[1]
            for pr in procs:
                pr.start()
            total = sum(q.get() for _ in procs)
            for pr in procs:
                pr.join()
            used = mp.cpu_seconds(p.proc.pid)[1] - c0
            print(f"/metrics, {clients} client process(es): {total / args.rate_seconds:.0f} requests a second; "
                  f"server CPU {used / max(total, 1) * 1e6:.0f} us a request")
    finally:
        p.stop()


# ---- cost ------------------------------------------------------------------------------------

def measure_cost(args, display):
    for serve, scraped in ((False, False), (True, False), (True, True)):
        port = free_port() if serve else None
        p = Program(args.program, args.display, ["Update=1000"], serve_port=port)
        try:
            if not mp.wait_viewable(display, mp.MAIN, 10):
                raise SystemExit("the main window never appeared")
            time.sleep(args.settle)
            stop = threading.Event()
            scrapes = []

            def scraper():
                while not stop.wait(1.0):
                    t0 = time.monotonic()
                    status, _ = request(port)
                    scrapes.append(((time.monotonic() - t0) * 1000, status))

            t = threading.Thread(target=scraper) if scraped else None
            _, c0 = mp.cpu_seconds(p.proc.pid)
            if t:
                t.start()
            time.sleep(args.seconds)
            _, c1 = mp.cpu_seconds(p.proc.pid)
            if t:
                stop.set()
                t.join()
            rss = mp.rss_kb(p.proc.pid)
        finally:
            p.stop()
        per_minute = (c1 - c0) * 60.0 / args.seconds
        label = ("with the endpoint, scraped once a second" if scraped else
                 "with the endpoint, not scraped" if serve else "without the endpoint")
        extra = ""
        if scraped:
            ok = [d for d, s in scrapes if s == 200]
            extra = (f"; {len(ok)}/{len(scrapes)} scrapes answered, median {statistics.median(ok):.1f} ms, "
                     f"max {max(ok):.1f} ms")
        print(f"1 s interval, {label}: {per_minute:.3f} s CPU a minute ({per_minute / 60 * 1000:.2f} ms a cycle, "
              f"with the scrape if any); resident {rss / 1024:.1f} MB{extra}")


# ---- hostile ---------------------------------------------------------------------------------

def endless_header(port, stop, stats):
    """Sends header bytes without end, reconnecting whenever it is cut off."""
    sent = 0
    stats["connections"] = 0
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                stats["connections"] += 1
                s.sendall(b"GET /metrics HTTP/1.1\r\n")
                while not stop.is_set():
                    s.sendall(b"X-Long: " + b"a" * 4000 + b"\r\n")
                    sent += 4010
                    stats["sent"] = f"{sent / 1024:.0f} KiB sent"
        except OSError:
            time.sleep(0.01)
    stats["note"] = f"{stats.get('sent', '0 KiB sent')} on {stats['connections']} connections (cut off)"


def idle_connections(port, stop, stats, count=10000):
    """Opens count connections and leaves them idle (kept open on this side)."""
    socks = []
    for _ in range(count):
        if stop.is_set():
            break
        try:
            s = socket.socket()
            s.setblocking(False)
            s.connect_ex(("127.0.0.1", port))
            socks.append(s)
        except OSError:
            break
    time.sleep(2)
    established = 0
    for s in socks:
        try:
            s.getpeername()
            established += 1
        except OSError:
            pass
    stop.wait()
    closed = 0
    for s in socks:
        try:
            if s.recv(1) == b"":
                closed += 1
        except BlockingIOError:
            pass
        except OSError:
            closed += 1
        s.close()
    stats["note"] = (f"{len(socks)} opened, {established} established after 2 s, "
                     f"{closed} closed by the server at the end")


def long_request_line(port, stop, stats):
    """Requests with a 1 MB request line, one after another."""
    n = 0
    answers = {}
    while not stop.is_set():
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=2) as s:
                s.sendall(b"GET /" + b"a" * (1 << 20) + b" HTTP/1.1\r\n\r\n")
                line = s.recv(4096).split(b"\r\n")[0].decode(errors="replace") or "closed"
                answers[line] = answers.get(line, 0) + 1
                n += 1
        except OSError as e:
            answers[type(e).__name__] = answers.get(type(e).__name__, 0) + 1
            time.sleep(0.01)
    stats["note"] = ", ".join(f"{v}x {k}" for k, v in answers.items())


def reads_nothing(port, stop, stats):
    """Clients that send a request and never read the answer, 32 at a time, renewed."""
    socks = []
    stats["clients"] = 0
    while not stop.is_set():
        try:
            s = socket.socket()
            s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
            s.connect(("127.0.0.1", port))
            s.sendall(b"GET /readings.json HTTP/1.1\r\n\r\n")
            socks.append(s)
            stats["clients"] += 1
        except OSError:
            time.sleep(0.01)
        if len(socks) >= 32:
            stop.wait(1.0)
            for s in socks:
                s.close()
            socks = []
    for s in socks:
        s.close()
    stats["note"] = f"{stats['clients']} clients"


ATTACKS = [
    ("none", None),
    ("endless header", endless_header),
    ("10,000 idle connections", idle_connections),
    ("1 MB request line", long_request_line),
    ("client that reads nothing", reads_nothing),
]


def measure_hostile(args, display):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, 20000), hard))
    port = free_port()
    interval_ms = 100
    p = Program(args.program, args.display, [f"Update={interval_ms}", "AlOntop=False"], serve_port=port)
    rows = []
    try:
        if not mp.wait_viewable(display, mp.MAIN, 10):
            raise SystemExit("the main window never appeared")
        wait_port(port)
        for name, attack in ATTACKS:
            c0, t0 = cycle_now(port)
            rss0 = mp.rss_kb(p.proc.pid)
            stop = threading.Event()
            stats = {}
            worker = threading.Thread(target=attack, args=(port, stop, stats)) if attack else None
            if worker:
                worker.start()
            time.sleep(1.0)
            peak = rss0
            delays = []
            legit = []
            began = time.monotonic()
            while time.monotonic() - began < args.attack_seconds:
                delays += mp.click_delays(display, 1)
                t = time.monotonic()
                status, _ = request(port, timeout=2)
                legit.append((status == 200, (time.monotonic() - t) * 1000))
                peak = max(peak, mp.rss_kb(p.proc.pid))
                time.sleep(0.2)
            stop.set()
            if worker:
                worker.join()
            # The cycle count right after the attack: interval = time / cycles since before it.
            c1, t1 = cycle_now(port)
            rss1 = mp.rss_kb(p.proc.pid)
            interval = (t1 - t0) * 1000 / max(c1 - c0, 1)
            answered = sum(1 for ok, _ in legit if ok)
            rows.append((name, interval, statistics.median(delays), max(delays), rss0, peak, rss1, answered, len(legit),
                         stats.get("note", "")))
            time.sleep(6)  # the deadline frees what is left
    finally:
        p.stop()
    print(f"windowed program, Update={interval_ms} ms, export on; each attack {args.attack_seconds:.0f} s")
    print("| client | cycle interval | window switch median / max | resident memory before / peak / after | "
          "scrapes answered meanwhile | the attacker saw |")
    print("|---|---|---|---|---|---|")
    for name, interval, med, mx, r0, pk, r1, ok, n, note in rows:
        print(f"| {name} | {interval:.1f} ms | {med:.1f} / {mx:.1f} ms | {r0 / 1024:.1f} / {pk / 1024:.1f} / "
              f"{r1 / 1024:.1f} MB | {ok}/{n} | {note} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["rate", "cost", "hostile", "all"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--display", required=True)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--rate-seconds", type=float, default=5)
    parser.add_argument("--attack-seconds", type=float, default=10)
    args = parser.parse_args()
    display = mp.Display(args.display)
    if args.what in ("rate", "all"):
        measure_rate(args, args.display)
    if args.what in ("cost", "all"):
        measure_cost(args, display)
    if args.what in ("hostile", "all"):
        measure_hostile(args, display)


if __name__ == "__main__":
    sys.exit(main())
