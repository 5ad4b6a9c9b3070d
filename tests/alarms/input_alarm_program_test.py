#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Alarms on the inputs of the sensor devices, in the programs as built: varno --headless and
varno-exporter on the big desktop's fake kernel tree with Limit. keys and ChipLimits print one
alarm line per input (the fan under its low limit, the supply its chip flags, the temperature at
its high limit, a drive at its crit) and run the AlarmCommand once per input with the input's key, value and limit;
without those keys no input raises an alarm; a Limit. value that is not one ends the start with
exit code 1 and a message naming key and file.

Usage: input_alarm_program_test.py VARNO VARNO_EXPORTER ON_FAKE_TREE"""
import os
import signal
import subprocess
import sys
import tempfile
import time

VARNO, EXPORTER, ON_FAKE_TREE = sys.argv[1], sys.argv[2], sys.argv[3]
failures = []

BASE = "[Settings]\nUpdate=200\nMaxCPUT=110\nMaxMBT=110\n"
# fan2 turns at 1530 rpm, in4 (1.016 V) has its chip's alarm flag set, temp2 (CPUTIN) is 26.0 °C,
# temp1 (SYSTIN, 25.5 °C) and fan1 (1180 rpm) stay inside their limits.
LIMITS = ("Limit.nct6798-isa-0290/fan2=low:2000\nLimit.NCT6798-isa-0290/temp2=..26\n"
          "Limit.nct6798-isa-0290/temp1=20..30\nLimit.nct6798-isa-0290/fan1=low:1000\nChipLimits=True\n")
EXPECTED_LINES = {
    "nct6798-isa-0290/temp2": "nct6798-isa-0290/temp2 26.0 \u00b0C reached its limit 26.0 \u00b0C: "
                              "CPUTIN on Mainboard (nct6798) has reached its limit: 26.0 \u00b0C (limit 26.0 \u00b0C) !!!",
    "nct6798-isa-0290/fan2": "nct6798-isa-0290/fan2 1530 rpm reached its limit 2000 rpm: "
                             "fan2 on Mainboard (nct6798) is under its limit: 1530 rpm (limit 2000 rpm) !!!",
    "nct6798-isa-0290/in4": "nct6798-isa-0290/in4 1.016 V reached its limit alarm flag: "
                            "in4 on Mainboard (nct6798) is flagged by its chip: 1.016 V !!!",
    # The second drive runs at its crit.
    "nvme-pci-0200/temp1": "nvme-pci-0200/temp1 84.8 \u00b0C reached its limit 84.8 \u00b0C: Composite on WD_BLACK "
                           "SN850X 2000GB has reached its critical value: 84.8 \u00b0C (critical 84.8 \u00b0C) !!!",
}
EXPECTED_CALLS = ["nct6798-isa-0290/in4 1.016 flag", "nct6798-isa-0290/temp2 26.0 26.0",
                  "nct6798-isa-0290/fan2 1530 2000", "nvme-pci-0200/temp1 84.8 84.8"]


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def run(program, args, cwd, env, seconds):
    """Runs the program on the big desktop for a while, then stops it; its exit code and standard error."""
    p = subprocess.Popen([ON_FAKE_TREE, "big-desktop", program, *args], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.PIPE, text=True)
    try:
        _, err = p.communicate(timeout=seconds)
        return p.returncode, err
    except subprocess.TimeoutExpired:
        p.send_signal(signal.SIGTERM)
    try:
        _, err = p.communicate(timeout=15)
    except subprocess.TimeoutExpired:
        p.kill()
        _, err = p.communicate()
    return p.returncode, err


def input_alarm_lines(err):
    """The alarm lines of inputs: their key is CHIP/INPUT, a reading's has no slash."""
    return [l for l in err.splitlines() if "varno: alarm: " in l and "/" in l.split("varno: alarm: ")[1].split(" ")[0]]


def settings(folder, text):
    os.makedirs(folder, mode=0o700)
    with open(os.path.join(folder, "VARNO.INI"), "w") as f:
        f.write(text)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o700)
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
        for name, program, args in (("headless", VARNO, ["--headless", "--source=hwmon"]),
                                    ("exporter", EXPORTER, ["--source=hwmon", "--serve=127.0.0.1:0"])):
            # The command records its arguments and environment, one line per call.
            folder = os.path.join(tmp, name)
            calls = os.path.join(folder, "calls.txt")
            record = os.path.join(folder, "record.sh")
            settings(folder, BASE + LIMITS + f"AlarmCommand={record}\n")
            with open(record, "w") as f:
                f.write(f'#!/bin/sh\necho "$*|$VARNO_READING $VARNO_VALUE $VARNO_LIMIT" >> {calls}\n')
            os.chmod(record, 0o700)
            code, err = run(program, args, folder, env, 3)
            check(code == 0 and "stopped after" in err, f"{name}: exit {code}: {err}")
            lines = input_alarm_lines(err)
            for key, text in EXPECTED_LINES.items():
                mine = [l for l in lines if f"varno: alarm: {key} " in l]
                check(len(mine) == 1 and mine[0].endswith(text), f"{name}: alarm lines of {key}: {mine}, expected one ending {text!r}")
            check(len(lines) == len(EXPECTED_LINES), f"{name}: input alarm lines {lines}")
            # The readings' order comes first, then the inputs' in the layout's order.
            keys = [l.split("varno: alarm: ")[1].split(" ")[0] for l in lines]
            check(keys == ["nct6798-isa-0290/in4", "nct6798-isa-0290/fan2", "nct6798-isa-0290/temp2", "nvme-pci-0200/temp1"],
                  f"{name}: alarm order {keys}")
            deadline = time.time() + 5
            while time.time() < deadline and (not os.path.exists(calls) or len(open(calls).read().splitlines()) < len(EXPECTED_CALLS)):
                time.sleep(0.1)
            got = open(calls).read().splitlines() if os.path.exists(calls) else []
            check(sorted(got) == sorted(f"{c}|{c}" for c in EXPECTED_CALLS), f"{name}: command calls {got}")

        # Without the new keys no input raises an alarm, whatever its chip flags.
        plain = os.path.join(tmp, "plain")
        settings(plain, BASE)
        code, err = run(VARNO, ["--headless", "--source=hwmon"], plain, env, 2)
        check(code == 0 and not [l for l in err.splitlines() if "varno: alarm:" in l], f"plain: exit {code}: {err}")

        # A value that is not a limit ends the start, naming it, the key and the file.
        bad = os.path.join(tmp, "bad")
        settings(bad, BASE + "Limit.nct6798-isa-0290/fan2=lower than 400\n")
        for program, args in ((VARNO, ["--headless", "--source=hwmon"]), (EXPORTER, ["--source=hwmon", "--serve=127.0.0.1:0"])):
            code, err = run(program, args, bad, env, 10)
            want = ("varno: 'lower than 400' is not a limit (write HIGH, high:HIGH, low:LOW or LOW..HIGH) "
                    "(Limit.nct6798-isa-0290/fan2 in VARNO.INI)")
            check(code == 1 and want in err, f"bad limit, {os.path.basename(program)}: exit {code}: {err}")
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: the fake kernel tree needs a private mount namespace (root)")
        sys.exit(77)
    sys.exit(main())
