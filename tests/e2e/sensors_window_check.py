#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Starts the program with --sensors on the big desktop's fake tree and reads the Sensors window
through the accessibility bus (AT-SPI) as a screen reader does: the filter and the tree by their
names, the devices by the names and kinds a person knows, the marks of an input at its crit and
of one whose chip raised its alarm flag. Usage: sensors_window_check.py <program>; run inside a
D-Bus session on an X display. Exits 0 when every check passed."""
import os
import subprocess
import sys
import tempfile
import time

from atspi_tree import find_window, walk


# Texts a user must be able to hear in the tree: devices, kinds, an input and the two marks.
EXPECTED_CELLS = [
    "Mainboard (nct6798)", "CPU", "Graphics card", "Samsung SSD 980 PRO 1TB", "WD_BLACK SN850X 2000GB",
    "ST4000DM004-2CV1", "Composite", "PPT", "33.25 W", "CRIT", "ALARM",
]






def main():
    program = sys.argv[1]
    failures = []
    workdir = tempfile.mkdtemp()
    env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb")
    proc = subprocess.Popen([program, "--settings=VARNO.INI", "--sensors"], cwd=workdir, env=env)
    try:
        window = find_window(proc, "Sensors")
        if window is None:
            print("FAIL: no Sensors window on the accessibility bus")
            return 1
        # The first pass arrives one interval after the start.
        deadline = time.time() + 10
        texts = set()
        while time.time() < deadline:
            nodes = list(walk(window))
            texts = {n.get_name() for n in nodes} | {
                n.get_text_iface().get_text(0, -1) for n in nodes if n.get_text_iface() is not None}
            if all(cell in texts for cell in EXPECTED_CELLS):
                break
            time.sleep(0.5)
        for cell in EXPECTED_CELLS:
            if cell not in texts:
                failures.append(f"the tree does not say {cell!r}")
        roles = {(n.get_role_name(), n.get_name()) for n in walk(window)}
        if not any(name == "Sensors" and role in ("tree table", "tree", "table") for role, name in roles):
            failures.append(f"no tree named 'Sensors' (roles seen: {sorted(r for r in roles if r[1])[:20]})")
        if not any(name == "Filter sensors" for _, name in roles):
            failures.append("no field named 'Filter sensors'")
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(EXPECTED_CELLS) + 2 - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
