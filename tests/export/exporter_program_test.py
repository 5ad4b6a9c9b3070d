#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""varno-exporter as built: its dynamic section names no widget, graphics or sound library (the
program with windows, read the same way, does: the reading itself is checked; it names no network
library, which it loads with the export module only when it serves), and run on the
simulated board and on a fake kernel tree it serves the same /metrics and /readings.json as the
golden files of varno --headless, with the alarms as lines, and ends cleanly on SIGTERM.

Usage: exporter_program_test.py VARNO_EXPORTER VARNO GOLDEN_DIR"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

EXPORTER, VARNO, GOLDEN = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []

SETTINGS = "[Settings]\nMesUnits=1\nTempAdj=2\nUpdate=200\nMaxCPUT=70\nMaxMBT=45\nCPUEn=True\nMBEn=False\nPlayW=False\n"
# Libraries the exporter must not load, by the start of their file names.
FORBIDDEN = ("libQt6Widgets", "libQt6Gui", "libQt6Multimedia", "libQt6OpenGL", "libQt6Charts", "libgst",
             "libpulse", "libX11", "libxcb", "libGL", "libEGL")


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def needed(binary):
    out = subprocess.run(["readelf", "-d", binary], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def check_libraries():
    # (program, libraries it must name, libraries it must not name)
    cases = [
        (EXPORTER, ("libQt6Core", "libQt6Network", "libsensors"), FORBIDDEN),
        # The program with windows serves through the export module: Qt Network only when asked to.
        (VARNO, ("libQt6Core", "libQt6Widgets", "libQt6Gui"), ("libQt6Network",)),
    ]
    for program, wanted, forbidden in cases:
        libs = needed(program)
        name = os.path.basename(program)
        for w in wanted:
            check(any(l.startswith(w) for l in libs), f"{name} does not name {w}: {libs}")
        bad = [l for l in libs if l.startswith(forbidden)] if forbidden else []
        check(not bad, f"{name} names {bad}")


def normalise(text):
    text = re.sub(r"varno_cycles_total \d+", "varno_cycles_total N", text)
    return re.sub(r'"cycle": \d+', '"cycle": N', text)


def golden(name):
    with open(os.path.join(GOLDEN, name), encoding="utf-8") as f:
        return f.read()


def write_tree(root):
    """A fake /sys/class/hwmon, the one the golden hwmon files were made from."""
    def chip(n, name, files):
        d = os.path.join(root, "devices", f"platform/{name}.0", "hwmon", f"hwmon{n}")
        os.makedirs(d)
        os.makedirs(os.path.join(root, "class/hwmon"), exist_ok=True)
        os.symlink(d, os.path.join(root, "class/hwmon", f"hwmon{n}"))
        for f, v in dict(files, name=name).items():
            with open(os.path.join(d, f), "w") as fh:
                fh.write(f"{v}\n")

    chip(0, "coretemp", {"temp1_input": 51000, "temp1_label": "Package id 0"})
    chip(1, "it87", {"temp1_input": 38000, "fan1_input": 1890, "fan2_input": 2410,
                     "in0_input": 1200, "in0_label": "CPU VCORE", "in2_input": 3312, "in3_input": 5040})
    return os.path.join(root, "class")


def over_tree(class_dir):
    """Runs the program in a private mount namespace with class_dir over /sys/class (root only)."""
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" /sys/class && exec "$@"', class_dir]


def start(cwd, args, env, prefix=()):
    p = subprocess.Popen([*prefix, EXPORTER, *args], cwd=cwd, env=env, stderr=subprocess.PIPE,
                         stdout=subprocess.DEVNULL, text=True)
    p.early, port = [], None
    deadline = time.time() + 10
    while time.time() < deadline and port is None:
        line = p.stderr.readline()
        p.early.append(line)
        m = re.search(r"serving http://127\.0\.0\.1:(\d+)/metrics", line)
        if m:
            port = int(m.group(1))
        if not line and p.poll() is not None:
            break
    return p, port


def get(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=5) as r:
        return r.status, r.read().decode("utf-8")


def wait_cycles(port, n):
    deadline = time.time() + 10
    while time.time() < deadline:
        m = re.search(r"varno_cycles_total (\d+)", get(port, "/metrics")[1])
        if m and int(m.group(1)) >= n:
            return
        time.sleep(0.1)


def stop(p):
    p.send_signal(signal.SIGTERM)
    try:
        _, err = p.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        _, err = p.communicate()
    return p.returncode, "".join(p.early) + err


def run_case(name, args, env, cwd, prefix=(), alarm=None):
    p, port = start(cwd, args, env, prefix)
    check(port is not None, f"{name}: the exporter did not serve")
    if port is not None:
        wait_cycles(port, 2)
        status, metrics = get(port, "/metrics")
        check(status == 200 and normalise(metrics) == golden(f"{name}.metrics"),
              f"{name}: /metrics differs from varno --headless's:\n{metrics}")
        status, served = get(port, "/readings.json")
        check(status == 200 and normalise(served) == golden(f"{name}.json"),
              f"{name}: /readings.json differs from varno --headless's:\n{served}")
    code, err = stop(p)
    check(code == 0 and "stopped after" in err, f"{name}: exit {code} after SIGTERM: {err}")
    lines = [l for l in err.splitlines() if "varno: alarm:" in l]
    if alarm is None:
        check(not lines, f"{name}: unexpected alarm lines {lines}")
    else:
        check(len(lines) == 1 and alarm in lines[0], f"{name}: alarm lines {lines}, expected one with {alarm!r}")


def main():
    check_libraries()
    with tempfile.TemporaryDirectory() as tmp:
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        with open(os.path.join(tmp, "VARNO.INI"), "w") as f:
            f.write(SETTINGS)
        board = os.path.join(tmp, "board.txt")
        with open(board, "w") as f:
            f.write("lm75 = 45\nsmbus.busy = 0\n")
        run_case("board", [f"--simulate={board}", "--serve=127.0.0.1:0"], env, tmp)

        # Without --serve the Serve setting says where.
        served = os.path.join(tmp, "served")
        os.makedirs(served)
        with open(os.path.join(served, "VARNO.INI"), "w") as f:
            f.write(SETTINGS + "Serve=127.0.0.1:0\n")
        run_case("board", [f"--simulate={board}"], env, served)

        # Hot enough for the CPU alarm: one line on standard error instead of a box.
        hot = os.path.join(tmp, "hot.txt")
        with open(hot, "w") as f:
            f.write("lm75 = 90\nsmbus.busy = 0\n")
        p, port = start(tmp, [f"--simulate={hot}", "--serve=127.0.0.1:0"], env)
        check(port is not None, "hot: the exporter did not serve")
        if port is not None:
            wait_cycles(port, 3)
        code, err = stop(p)
        lines = [l for l in err.splitlines() if "varno: alarm:" in l]
        check(code == 0 and len(lines) == 1 and "cpu_temp 92 °C reached its limit 70 °C" in lines[0],
              f"hot: exit {code}, alarm lines {lines}")

        if os.geteuid() == 0:
            config = os.path.join(tmp, "empty-sensors.conf")
            open(config, "w").close()
            tree = write_tree(os.path.join(tmp, "sys"))
            run_case("hwmon", ["--source=hwmon", f"--sensors-config={config}", "--serve=127.0.0.1:0"], env, tmp,
                     over_tree(tree))
        else:
            print("kernel-tree case skipped: a private mount namespace needs root")

        # Options that mean windows are refused, with the usage.
        for args in (["--headless"], ["MINI"]):
            r = subprocess.run([EXPORTER, *args], cwd=tmp, env=env, capture_output=True, text=True, timeout=20)
            check(r.returncode == 2 and "Usage: varno-exporter" in r.stderr, f"{args}: exit {r.returncode} {r.stderr}")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("ok")
    return 0


sys.exit(main())
