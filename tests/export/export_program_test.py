#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program's export: --json and /metrics against golden files for the simulated board
(with a board file), for a fake kernel tree and for the big desktop and the laptop of the sensors
tests (every input of every device), promtool on the live /metrics, --json's exit
code without readings, --headless's alarm line and clean end on SIGTERM, SIGINT and SIGHUP, its
first scrape carrying readings, and the alarm policy without windows (a fan minimum running the
alarm command, whose process group ends with the program).

Usage: export_program_test.py VARNO GOLDEN_DIR [PROMTOOL [ON_FAKE_TREE]]
Set VARNO_UPDATE_GOLDEN=1 to write the golden files instead of comparing."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

VARNO, GOLDEN = sys.argv[1], sys.argv[2]
PROMTOOL = sys.argv[3] if len(sys.argv) > 3 else shutil.which("promtool")
# tests/sensors' on_fake_tree: runs a command on a fake machine (the big desktop, the laptop).
ON_FAKE_TREE = sys.argv[4] if len(sys.argv) > 4 else None
UPDATE = os.environ.get("VARNO_UPDATE_GOLDEN") == "1"
failures = []

SETTINGS = "[Settings]\nMesUnits=1\nTempAdj=2\nUpdate=200\nMaxCPUT=70\nMaxMBT=45\nCPUEn=True\nMBEn=False\nPlayW=False\n"


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def normalise(text):
    """Cycle counts depend on timing; everything else must match byte for byte."""
    text = re.sub(r"varno_cycles_total \d+", "varno_cycles_total N", text)
    return re.sub(r'"cycle": \d+', '"cycle": N', text)


def golden(name, text):
    path = os.path.join(GOLDEN, name)
    if UPDATE:
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return
    with open(path, encoding="utf-8") as f:
        expected = f.read()
    check(text == expected, f"{name} differs from the golden file:\n--- expected\n{expected}\n--- got\n{text}")


def write_tree(root):
    """A fake /sys/class/hwmon: a board chip with one fan missing, a processor sensor."""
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
    return os.path.join(root, "class/hwmon")


def over_tree(class_dir):
    """A command prefix that runs the program in a private mount namespace with class_dir bind-
    mounted over /sys/class, so that libsensors reads the fake kernel tree (needs root)."""
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$0" /sys/class && exec "$@"', class_dir]


def start_headless(cwd, args, env, prefix=()):
    p = subprocess.Popen([*prefix, VARNO, "--headless", "--serve=127.0.0.1:0", *args], cwd=cwd, env=env,
                         stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    port = None
    p.early = []  # the lines before the serving line (the first pass's alarms come before it)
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
        return r.status, r.headers.get("Content-Type"), r.read().decode("utf-8")


def wait_cycles(port, n):
    deadline = time.time() + 10
    while time.time() < deadline:
        text = get(port, "/metrics")[2]
        m = re.search(r"varno_cycles_total (\d+)", text)
        if m and int(m.group(1)) >= n:
            return
        time.sleep(0.1)


def stop(p, sig=signal.SIGTERM):
    p.send_signal(sig)
    try:
        _, err = p.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        _, err = p.communicate()
    return p.returncode, "".join(getattr(p, "early", [])) + err


def run_case(name, args, env, tmp, prefix=()):
    json_run = subprocess.run([*prefix, VARNO, "--json", *args], cwd=tmp, env=env, capture_output=True, text=True,
                              timeout=20)
    check(json_run.returncode == 0, f"{name}: --json exit {json_run.returncode}: {json_run.stderr}")
    golden(f"{name}.json", normalise(json_run.stdout))

    p, port = start_headless(tmp, args, env, prefix)
    check(port is not None, f"{name}: headless server did not start")
    if port is None:
        stop(p)
        return
    wait_cycles(port, 2)
    status, ctype, metrics = get(port, "/metrics")
    check(status == 200 and ctype.startswith("text/plain; version=0.0.4"), f"{name}: /metrics {status} {ctype}")
    golden(f"{name}.metrics", normalise(metrics))
    status, ctype, served_json = get(port, "/readings.json")
    check(normalise(served_json) == normalise(json_run.stdout), f"{name}: /readings.json differs from --json")
    if PROMTOOL:
        lint = subprocess.run([PROMTOOL, "check", "metrics"], input=metrics, capture_output=True, text=True)
        check(lint.returncode == 0, f"{name}: promtool check metrics: {lint.stdout}{lint.stderr}")
    try:
        get(port, "/nothing")
        check(False, f"{name}: /nothing answered")
    except urllib.error.HTTPError as e:
        check(e.code == 404, f"{name}: /nothing gave {e.code}")
    code, err = stop(p)
    check(code == 0, f"{name}: headless exit {code} after SIGTERM: {err}")
    check("stopped after" in err, f"{name}: no clean end: {err}")


def live_in_group(group):
    """Processes of a process group that are alive (not zombies)."""
    live = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if fields[0] != "Z" and int(fields[2]) == group:
            live += 1
    return live


def first_scrape(tmp, env):
    """A long interval: the first answer right after the start must carry the first pass."""
    work = os.path.join(tmp, "first-scrape")
    os.makedirs(work)
    with open(os.path.join(work, "VARNO.INI"), "w") as f:
        f.write(SETTINGS.replace("Update=200", "Update=30000"))
    p, port = start_headless(work, ["--simulate"], env)
    check(port is not None, "first scrape: headless server did not start")
    if port:
        try:
            status, _, text = get(port, "/readings.json")
            readings = json.loads(text)
            check(status == 200 and readings["cycle"] == 1 and readings["readings"]["cpu_temp"]["value"] is not None,
                  f"first scrape: {status} {text[:300]}")
            metrics = get(port, "/metrics")[2]
            check('varno_temperature_celsius{reading="cpu_temp"' in metrics, f"first /metrics without readings: {metrics}")
        except urllib.error.HTTPError as e:
            check(False, f"first scrape answered {e.code}")
    code, err = stop(p, signal.SIGHUP)
    check(code == 0 and "stopped after" in err, f"SIGHUP: exit {code}, no closing line: {err}")


def headless_policy(tmp, env):
    """Fan1Min above the fan's speed and an AlarmCommand that hangs with a child of its own:
    the command runs with the reading's key, value and limit, once, and nothing of it is left
    once the program has ended."""
    work = os.path.join(tmp, "policy")
    os.makedirs(work)
    script = os.path.join(work, "alarm.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\necho "$$ $*" >> "$(dirname "$0")/calls"\nsleep 1000 &\nsleep 1000\n')
    os.chmod(script, 0o700)
    with open(os.path.join(work, "VARNO.INI"), "w") as f:
        f.write(SETTINGS + f"Fan1Min=99999\nAlarmCommand={script}\n")
    p, port = start_headless(work, ["--simulate"], env)
    calls = os.path.join(work, "calls")
    deadline = time.time() + 10
    while time.time() < deadline and not os.path.exists(calls):
        time.sleep(0.1)
    time.sleep(1)  # more cycles: the fan stays below its minimum
    code, err = stop(p, signal.SIGTERM)
    check(code == 0 and "stopped after" in err, f"policy run: exit {code}: {err}")
    lines = [l for l in err.splitlines() if "varno: alarm: fan_chassis" in l]
    check(len(lines) == 1 and "reached its limit 99999 rpm: The chassis fan is too slow" in lines[0],
          f"fan alarm line: {lines} in {err}")
    recorded = open(calls).read().split("\n") if os.path.exists(calls) else []
    recorded = [r for r in recorded if r]
    check(len(recorded) == 1 and re.match(r"^\d+ fan_chassis \d+ 99999$", recorded[0]) is not None,
          f"command calls: {recorded}")
    for r in recorded:
        group = int(r.split()[0])
        check(live_in_group(group) == 0, f"the alarm command's group {group} outlived the program")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "VARNO.INI"), "w") as f:
            f.write(SETTINGS)
        env = dict(os.environ)
        env.pop("DISPLAY", None)  # nothing here may need a display
        env.pop("WAYLAND_DISPLAY", None)
        env["QT_QPA_PLATFORM"] = "xcb"  # a window would fail at once without a display

        board = os.path.join(tmp, "board.txt")
        with open(board, "w") as f:
            f.write("lm75 = 45\nsmbus.busy = 0\n")
        run_case("board", [f"--simulate={board}"], env, tmp)

        timeout_board = os.path.join(tmp, "board-timeout.txt")
        with open(timeout_board, "w") as f:
            f.write("lm75 = 45\nsmbus.busy = 50\n")
        run_case("board-timeout", [f"--simulate={timeout_board}"], env, tmp)

        # The kernel's sensors: libsensors reads a fake tree mounted over /sys/class in a private
        # mount namespace, with an empty configuration of ours instead of the system's.
        if os.geteuid() == 0:
            config = os.path.join(tmp, "empty-sensors.conf")
            open(config, "w").close()
            tree = write_tree(os.path.join(tmp, "sys"))
            run_case("hwmon", ["--source=hwmon", f"--sensors-config={config}"], env, tmp,
                     over_tree(os.path.dirname(tree)))

            # Every input of every device: the fake machines of the sensors tests, with their
            # configuration (Debian's default) mounted where libsensors reads it.
            if ON_FAKE_TREE:
                for machine in ("big-desktop", "laptop"):
                    run_case(machine, ["--source=hwmon"], env, tmp, (ON_FAKE_TREE, machine))

            # No source gives anything: exit 1 and a message.
            os.makedirs(os.path.join(tmp, "empty", "hwmon"))
            empty = subprocess.run([*over_tree(os.path.join(tmp, "empty")), VARNO, "--json", "--source=hwmon",
                                    f"--sensors-config={config}"],
                                   cwd=tmp, capture_output=True, text=True, env=env, timeout=20)
            check(empty.returncode == 1 and empty.stdout == "" and "varno:" in empty.stderr,
                  f"empty tree: exit {empty.returncode}, out {empty.stdout!r}, err {empty.stderr!r}")
        else:
            print("kernel-tree cases skipped: a private mount namespace needs root")

        first_scrape(tmp, env)
        headless_policy(tmp, env)

        # An alarm without windows: one line with time, reading, value and limit; then disarmed.
        hot = os.path.join(tmp, "hot.txt")
        with open(hot, "w") as f:
            f.write("lm75 = 90\nsmbus.busy = 0\n")
        p, port = start_headless(tmp, [f"--simulate={hot}"], env)
        if port:
            wait_cycles(port, 4)
            check("varno_alarm_enabled{reading=\"cpu_temp\"} 0" in get(port, "/metrics")[2],
                  "the CPU alarm is still armed after it fired")
        code, err = stop(p, signal.SIGINT)
        check(code == 0, f"alarm run: exit {code} after SIGINT")
        lines = [l for l in err.splitlines() if "varno: alarm:" in l]
        check(len(lines) == 1, f"expected one alarm line, got {lines}")
        if lines:
            check(re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ varno: alarm: cpu_temp 92 °C reached its limit 70 °C: "
                           r"Your CPU temperature is out of range !!!$", lines[0]) is not None, f"alarm line: {lines[0]}")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("ok")
    return 0


sys.exit(main())
