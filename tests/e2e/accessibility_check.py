#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads the main window and the settings dialog through the accessibility bus (AT-SPI) as a
screen reader does, and presses "Settings", "Cancel" and "Exit" through it. Usage: accessibility_check.py <program> ; run inside a D-Bus
session on an X display. Exits 0 when every check passed."""
import os
import re
import subprocess
import sys
import tempfile
import time

from atspi_tree import find_window, walk

# The interface getters are deprecated in newer libatspi but are what Debian 12 offers.

# The readings in the order they are seen: the fan group, the voltage group beside it, then the
# temperature group below.
SEEN_ORDER = [
    "Chassis fan speed", "CPU fan speed", "Power supply fan speed", "CPU core voltage",
    "+3.3 V supply", "+5 V supply", "+12 V supply", "-12 V supply", "-5 V supply",
    "Mainboard temperature", "CPU temperature",
]
READINGS = set(SEEN_ORDER)

# The settings dialog's fields and its two alarm switches, by the names a screen reader says.
DIALOG_NAMES = {
    "text": ["Update monitor every (msec.)", "CPU temperature adjustment", "CPU temperature alarm limit",
             "Mainboard temperature alarm limit", "CPU alarm WAV file", "Mainboard alarm WAV file"],
    "check box": ["CPU alarm on", "Mainboard alarm on"],
}






def press(node):
    action = node.get_action_iface()
    names_of_actions = [action.get_action_name(i) for i in range(action.get_n_actions())]
    index = next(i for i, n in enumerate(names_of_actions) if n.lower() in ("press", "click"))
    action.do_action(index)


def check_dialog(proc, window, failures):
    """Opens the settings dialog with its button and reads its fields' names, then Cancel."""
    button = next((n for n in walk(window) if n.get_role_name() == "push button" and n.get_name() == "Settings"), None)
    if button is None:
        failures.append("no Settings button to open the dialog")
        return
    press(button)
    dialog = find_window(proc, "Settings", timeout=10)
    if dialog is None:
        failures.append("the settings dialog is not on the accessibility bus")
        return
    if dialog.get_role_name() != "frame":
        failures.append(f"the settings dialog is a {dialog.get_role_name()!r}, not a frame")
    found = {}
    for node in walk(dialog):
        found.setdefault(node.get_role_name(), []).append(node.get_name() or "")
    print("dialog roles and names:", found)
    for role, wanted in DIALOG_NAMES.items():
        names = found.get(role, [])
        for name in wanted:
            if name not in names:
                failures.append(f"dialog: no {role} named {name!r} (has {names!r})")
    if "" in found.get("text", []):
        failures.append("dialog: a field without a name")
    cancel = next((n for n in walk(dialog) if n.get_role_name() == "push button" and n.get_name() == "Cancel"), None)
    if cancel is None:
        failures.append("dialog: no Cancel button")
        return
    press(cancel)
    deadline = time.time() + 5
    while time.time() < deadline and find_window(proc, "Settings", timeout=0.3) is not None:
        time.sleep(0.2)


def main():
    program = sys.argv[1]
    failures = []
    workdir = tempfile.mkdtemp()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    # Exit writes the settings: into the scratch folder, never into the user's config folder.
    args = [program, "--settings=VARNO.INI"] + (["--simulate"] if "--no-simulate" not in sys.argv else [])
    proc = subprocess.Popen(args, cwd=workdir, env=env)
    try:
        window = find_window(proc, "VARNO Monitor")
        if window is None:
            ended = proc.poll()
            print("FAIL: main window not found on the accessibility bus"
                  + (f" (the program ended with code {ended})" if ended is not None else ""))
            return 1
        # Give the first readings time to arrive (one refresh interval).
        time.sleep(2.5)
        if window.get_role_name() != "frame":
            failures.append(f"the main window is a {window.get_role_name()!r}, not a frame")
        names = {}
        descriptions = {}
        seen = []
        exit_button = None
        for node in walk(window):
            role = node.get_role_name()
            name = node.get_name() or ""
            description = node.get_description() or ""
            if description:
                # The component's own description, then the reading's lowest and highest.
                base, _, extremes = description.partition(". Lowest ")
                descriptions[base] = (role, name, node, extremes)
                seen.append(base)
            if role == "push button" and name == "Exit":
                exit_button = node
            names.setdefault(role, []).append(name)
        print("roles and names:", {k: v for k, v in names.items()})
        for reading in sorted(READINGS):
            if reading not in descriptions:
                failures.append(f"no reading described as {reading!r}")
                continue
            role, name, node, extremes = descriptions[reading]
            if not re.fullmatch(r"-?[0-9.,]+(\u00b0[CF]|v)?, highest -?[0-9.,]+(\u00b0[CF]|v)? since [0-2][0-9]:[0-5][0-9]",
                                extremes):
                failures.append(f"{reading}: no lowest/highest in the description ({extremes!r})")
            if not name or name == "n/a":
                failures.append(f"{reading}: no reading text ({name!r})")
            if role == "progress bar":
                value = node.get_value_iface()
                if value is None:
                    failures.append(f"{reading}: bar has no value")
                elif not name.endswith(("\u00b0C", "\u00b0F")):
                    failures.append(f"{reading}: bar name {name!r} is not a temperature")
                else:
                    print(f"{reading}: {name!r} position {value.get_current_value()}")
            else:
                # A label shows the bare number; its name carries the unit.
                unit = "rpm" if "fan" in reading else "volts"
                if not re.fullmatch(r"-?[0-9.,]+ " + unit, name):
                    failures.append(f"{reading}: name {name!r} does not carry its unit ({unit})")
                print(f"{reading}: {name!r}")
        if [r for r in seen if r in READINGS] != SEEN_ORDER:
            failures.append(f"the readings are not read in the order they are seen: {seen!r}")
        for label in ("Mini window", "Settings"):
            if label not in names.get("push button", []):
                failures.append(f"no button named {label!r}")
        if not any(n for n in names.get("status bar", []) if "VARNO" in n):
            failures.append("status line not exposed as a status bar with its text")
        check_dialog(proc, window, failures)
        if exit_button is None:
            failures.append("no Exit button")
        else:
            press(exit_button)
            try:
                code = proc.wait(timeout=5)
                if code != 0:
                    failures.append(f"exit code {code} after Exit")
            except subprocess.TimeoutExpired:
                failures.append("Exit pressed through the accessibility bus did not end the program")
    finally:
        if proc.poll() is None:
            proc.kill()
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
