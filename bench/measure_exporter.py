#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""varno-exporter against varno --headless, run in turn from the same build: the time from exec
to the first answer of /metrics (which carries the first pass), the resident memory at rest,
and the shared libraries each names (readelf -d), loads through them (ldd) and has mapped at
rest (/proc/PID/maps). Simulated board, Update=1000, serving on a free loopback port.

Usage: bench/measure_exporter.py [--build DIR] [--runs N] [--rest SECONDS]"""
import argparse
import os
import re
import statistics
import subprocess
import tempfile
import time
import urllib.request


def start(command, cwd):
    began = time.monotonic()
    p = subprocess.Popen(command, cwd=cwd, stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    port = None
    while port is None:
        line = p.stderr.readline()
        if not line:
            raise RuntimeError(f"{command[0]} ended: exit {p.wait()}")
        m = re.search(r"serving http://127\.0\.0\.1:(\d+)/metrics", line)
        if m:
            port = int(m.group(1))
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as r:
        r.read()
    return p, (time.monotonic() - began) * 1000


def rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        kb = int(re.search(r"VmRSS:\s+(\d+) kB", f.read()).group(1))
    return kb / 1024


def mapped_libraries(pid):
    libs = set()
    with open(f"/proc/{pid}/maps") as f:
        for line in f:
            path = line.split()[-1]
            if ".so" in os.path.basename(path):
                libs.add(os.path.basename(path))
    return libs


def needed(program):
    out = subprocess.run(["readelf", "-d", program], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def loaded(program):
    out = subprocess.run(["ldd", program], capture_output=True, text=True, check=True).stdout
    return [line.split()[0] for line in out.splitlines() if "=>" in line or line.strip().startswith("/")]


def main():
    parser = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "release"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--rest", type=float, default=5.0)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    exporter = os.path.join(build, "bin", "varno-exporter")
    varno = os.path.join(build, "bin", "varno")
    programs = {
        "varno-exporter": [exporter, "--simulate", "--serve=127.0.0.1:0"],
        "varno --headless": [varno, "--headless", "--simulate", "--serve=127.0.0.1:0"],
    }
    starts = {name: [] for name in programs}
    rss = {name: [] for name in programs}
    maps = {}
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "VARNO.INI"), "w") as f:
            f.write("[Settings]\nUpdate=1000\n")
        env_display = {k: os.environ.pop(k) for k in ("DISPLAY", "WAYLAND_DISPLAY") if k in os.environ}
        for _ in range(args.runs):
            for name, command in programs.items():  # in turn, so both see the same machine
                p, ms = start(command, tmp)
                starts[name].append(ms)
                time.sleep(args.rest)
                rss[name].append(rss_mb(p.pid))
                maps[name] = mapped_libraries(p.pid)
                p.terminate()
                p.wait(timeout=10)
        os.environ.update(env_display)

    print(f"{args.runs} runs each, in turn; build {os.path.realpath(args.build)}")
    print("| Measure | varno-exporter | varno --headless |")
    print("|---|---|---|")
    def spread(values, unit, digits):
        return f"{min(values):.{digits}f}–{max(values):.{digits}f} {unit} (median {statistics.median(values):.{digits}f})"
    names = list(programs)
    print(f"| exec to the first /metrics answer | {spread(starts[names[0]], 'ms', 0)} | {spread(starts[names[1]], 'ms', 0)} |")
    print(f"| resident memory {args.rest:g} s after the start | {spread(rss[names[0]], 'MB', 1)} | {spread(rss[names[1]], 'MB', 1)} |")
    for label, of in (("libraries named (readelf -d)", lambda n: needed(programs[n][0])),
                      ("libraries loaded through them (ldd)", lambda n: loaded(programs[n][0])),
                      ("shared objects mapped at rest", lambda n: sorted(maps[n]))):
        print(f"| {label} | {len(of(names[0]))} | {len(of(names[1]))} |")
    for name in names:
        print(f"\n{name} names: {' '.join(needed(programs[name][0]))}")
        qt = sorted(l for l in maps[name] if l.startswith("libQt6"))
        print(f"{name} maps at rest: {' '.join(qt)} and {len(maps[name]) - len(qt)} others")


if __name__ == "__main__":
    main()
