#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real program (--headless on the simulated board) with HistoryFile= set to what it cannot
write: a folder that does not exist, a FIFO without a reader, a folder. Each is said once on
standard error, the cycle runs on, SIGTERM ends it with exit code 0, and a FIFO never makes it
wait. A file that can be written gets its header at the start.

Usage: history_file_program_test.py VARNO"""
import os
import signal
import subprocess
import sys
import tempfile
import time

VARNO = sys.argv[1]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def run(folder, setting, seconds=2.5):
    """Starts --headless with the setting, lets it run, ends it; returns (exit code, stderr)."""
    ini = os.path.join(folder, "VARNO.INI")
    with open(ini, "w") as f:
        f.write(f"[Settings]\r\nUpdate=100\r\nHistoryFile={setting}\r\n")
    env = dict(os.environ, HOME=folder)
    proc = subprocess.Popen([VARNO, "--headless", "--simulate", f"--settings={ini}"], cwd=folder, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    time.sleep(seconds)
    proc.send_signal(signal.SIGTERM)
    try:
        _, err = proc.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
        check(False, f"{setting}: did not end on SIGTERM")
    return proc.returncode, err


with tempfile.TemporaryDirectory() as folder:
    os.mkfifo(os.path.join(folder, "fifo"), 0o600)
    os.mkdir(os.path.join(folder, "adir"))
    cases = [
        ("missing/h.csv", f"{folder}/missing/h.csv: No such file or directory"),
        ("fifo", f"{folder}/fifo: not a regular file"),
        ("~/adir", f"{folder}/adir: not a regular file"),
    ]
    for setting, reason in cases:
        code, err = run(folder, setting)
        told = [line for line in err.splitlines() if "History file" in line]
        check(code == 0, f"{setting}: exit code {code}\n{err}")
        check(told == [f"varno: History file not written: {reason}"], f"{setting}: told {told!r}")
        cycles = [line for line in err.splitlines() if line.startswith("varno: stopped after")]
        check(cycles and int(cycles[0].split()[3]) >= 10, f"{setting}: the cycle did not run on: {cycles!r}")

    code, err = run(folder, "h.csv", seconds=1.0)
    check(code == 0 and "History file" not in err, f"h.csv: {code} {err}")
    with open(os.path.join(folder, "h.csv")) as f:
        text = f.read()
    check(text.startswith("time,cpu_temp_min,cpu_temp_avg,cpu_temp_max,") and text.count("\n") == 1,
          f"h.csv holds {text!r}")
    check(os.stat(os.path.join(folder, "h.csv")).st_mode & 0o777 == 0o600, "h.csv is not 0600")

if failures:
    print(f"{len(failures)} failure(s)")
    sys.exit(1)
print("history file program test passed")
