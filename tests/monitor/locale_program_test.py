#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""What the program writes for other programs stays the same whatever the user's language: the
real program run under the C locale and under German (de_DE.UTF-8, made with localedef so the C
library really switches, and Qt's locale with it) gives byte for byte the same --json, /metrics,
/readings.json, alarm command arguments, alarm lines and history file, and the same VARNO.INI
(the main window's Exit button writes it, under a private Xvfb).

Usage: locale_program_test.py VARNO"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

VARNO = sys.argv[1]
failures = []

SETTINGS = ("[Settings]\nMesUnits=1\nTempAdj=2\nUpdate=200\nMaxCPUT=70\nMaxMBT=45\nCPUEn=True\nMBEn=False\n"
            "PlayW=False\nVoltTolerance=5\nFan1Min=99999\nAlarmDelay=0\n")
# +12 V well below its nominal value, so the voltage alarm has a fraction to write.
BOARD = "lm75 = 45\nsmbus.busy = 0\nreg.24 = 180\n"


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def german_locale(root):
    """LOCPATH holding de_DE.UTF-8, or None where localedef cannot make it."""
    path = os.path.join(root, "locales")
    os.makedirs(path)
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(path, "de_DE.UTF-8")],
                          capture_output=True, text=True) if shutil.which("localedef") else None
    if made is None or not os.path.isdir(os.path.join(path, "de_DE.UTF-8")):
        print("localedef could not make de_DE.UTF-8: the C library keeps its own locale, Qt's is German")
        return None
    return path


def environment(base, lang, locpath):
    env = dict(base)
    for name in list(env):
        if name.startswith("LC_") or name in ("LANG", "LANGUAGE"):
            del env[name]
    env["LANG"] = env["LC_ALL"] = lang
    if locpath:
        env["LOCPATH"] = locpath
    return env


def get(port, path):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{path}", timeout=5) as r:
        return r.read().decode("utf-8")


def normalise(text, work):
    text = text.replace(work, "WORK")
    text = re.sub(r"varno_cycles_total \d+", "varno_cycles_total N", text)
    text = re.sub(r'"cycle": \d+', '"cycle": N', text)
    text = re.sub(r"\d{4}-\d\d-\d\d[T ]\d\d:\d\d:\d\dZ?", "TIME", text)
    return re.sub(r"^\d+ ", "PID ", text, flags=re.M)


def outputs(work, env):
    """Everything the program writes for others, in a fresh folder, under env."""
    os.makedirs(work)
    board = os.path.join(work, "board.txt")
    with open(board, "w") as f:
        f.write(BOARD)
    script = os.path.join(work, "alarm.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\necho "$$ $*" >> "$(dirname "$0")/calls"\n')
    os.chmod(script, 0o700)
    with open(os.path.join(work, "VARNO.INI"), "w") as f:
        f.write(SETTINGS + f"AlarmCommand={script}\nHistoryFile={work}/history.csv\n")
    got = {}
    run = subprocess.run([VARNO, "--json", f"--simulate={board}"], cwd=work, env=env, capture_output=True,
                         text=True, timeout=30)
    got["--json"] = run.stdout

    p = subprocess.Popen([VARNO, "--headless", "--serve=127.0.0.1:0", f"--simulate={board}"], cwd=work, env=env,
                         stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True)
    early, port = [], None
    deadline = time.time() + 10
    while time.time() < deadline and port is None:
        line = p.stderr.readline()
        early.append(line)
        m = re.search(r"serving http://127\.0\.0\.1:(\d+)/metrics", line)
        if m:
            port = int(m.group(1))
        if not line and p.poll() is not None:
            break
    calls = os.path.join(work, "calls")
    deadline = time.time() + 10
    while time.time() < deadline and not (os.path.exists(calls) and len(open(calls).read().splitlines()) >= 2):
        time.sleep(0.1)
    if port:
        time.sleep(0.5)
        got["/metrics"] = get(port, "/metrics")
        got["/readings.json"] = get(port, "/readings.json")
    p.send_signal(signal.SIGTERM)
    try:
        _, err = p.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        p.kill()
        _, err = p.communicate()
    got["alarm lines"] = "".join(sorted(normalise(l, work) for l in ("".join(early) + err).splitlines(True)
                                         if "varno: alarm:" in l))
    got["alarm command arguments"] = "".join(sorted(normalise(l, work) for l in open(calls))) if os.path.exists(calls) else ""
    history = os.path.join(work, "history.csv")
    got["history file"] = open(history).read() if os.path.exists(history) else ""
    got["VARNO.INI"] = settings_written_by_exit(work, env)
    return {name: normalise(text, work) for name, text in got.items()}


def settings_written_by_exit(work, env):
    """Starts the windows on a private Xvfb and leaves by the Exit button: the settings it writes."""
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        return "(no Xvfb)"
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                            pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as displays:
        number = displays.readline().strip()
    if not number:
        xvfb.wait()
        return "(Xvfb did not start)"
    env = dict(env, DISPLAY=f":{number}", QT_QPA_PLATFORM="xcb")
    env.pop("WAYLAND_DISPLAY", None)
    board = os.path.join(work, "board.txt")
    app = subprocess.Popen([VARNO, f"--simulate={board}"], cwd=work, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
    try:
        window = ""
        deadline = time.time() + 20
        while time.time() < deadline and not window:
            window = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "varno"], env=env,
                                    capture_output=True, text=True).stdout.split("\n")[0]
            time.sleep(0.2)
        time.sleep(1)
        # Exit (client 176,195, 60x30) stores the window's place and ends the program.
        subprocess.run(["xdotool", "mousemove", "--window", window, "206", "210", "click", "1"], env=env)
        app.wait(timeout=20)
    except subprocess.TimeoutExpired:
        app.kill()
    finally:
        xvfb.terminate()
        xvfb.wait()
    with open(os.path.join(work, "VARNO.INI"), encoding="latin-1", newline="") as f:
        return f.read()


with tempfile.TemporaryDirectory() as tmp:
    base = dict(os.environ)
    base.pop("DISPLAY", None)
    base.pop("WAYLAND_DISPLAY", None)
    base["QT_QPA_PLATFORM"] = "offscreen"
    c = outputs(os.path.join(tmp, "c"), environment(base, "C", None))
    german = outputs(os.path.join(tmp, "de"), environment(base, "de_DE.UTF-8", german_locale(tmp)))
    for name, text in c.items():
        check(text.strip() != "", f"{name}: nothing written under the C locale")
        check(german.get(name) == text, f"{name} differs under German:\n--- C\n{text}\n--- de_DE\n{german.get(name)}")
    # The voltage alarm's arguments carry a fraction: the separator is a point.
    check(re.search(r"v12 \d+\.\d\d 12\.00", c.get("alarm command arguments", "")) is not None,
          f"no voltage alarm with a fraction in {c.get('alarm command arguments')!r}")

sys.exit(1 if failures else 0)
