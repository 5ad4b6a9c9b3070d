#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program on a Wayland session, under weston's headless backend, inside a private D-Bus
session (run by dbus-run-session):
- with XWayland it goes through it: the main window is an X window at its stored position
  (two stored positions move it by exactly their difference; weston's frame adds the same
  offset to both), and nothing is said about Wayland;
- QT_QPA_PLATFORM=wayland set by the user still wins: no X window, and the notice;
- without XWayland it runs natively, says once on standard error that positions and keep-above
  are not available, and its status line (read through the accessibility bus) says the same.
Exits 77 (skipped) where weston cannot run.

Usage: wayland_check.py VARNO"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

VARNO = sys.argv[1]
NOTICE = "Positions and keep-above are not available on this Wayland session"
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message)


def start_weston(runtime, socket, xwayland):
    log = os.path.join(runtime, socket + ".log")
    args = ["weston", "--backend=headless-backend.so", f"--socket={socket}", "--width=1024", "--height=768",
            "--idle-time=0"] + (["--xwayland"] if xwayland else [])
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    weston = subprocess.Popen(args, env=env, stdout=open(log, "w"), stderr=subprocess.STDOUT)
    display = None
    deadline = time.time() + 15
    while time.time() < deadline and weston.poll() is None:
        text = open(log).read()
        if os.path.exists(os.path.join(runtime, socket)) and (not xwayland or display):
            return weston, display
        m = re.search(r"xserver listening on display (:\d+)", text)
        if m:
            display = m.group(1)
        time.sleep(0.1)
    weston.kill()
    weston.wait()
    print(open(log).read())
    return None, None


def program_env(runtime, socket, display, platform=None):
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=socket, XDG_SESSION_TYPE="wayland",
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("QT_QPA_PLATFORM", None)
    env.pop("DISPLAY", None)
    if display:
        env["DISPLAY"] = display
    if platform:
        env["QT_QPA_PLATFORM"] = platform
    return env


def start(work, env, left=None, bottom=None):
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, "VARNO.INI"), "w") as f:
        f.write("[Settings]\nUpdate=500\n" + (f"Pos_LEFT={left}\nPos_BOTTOM={bottom}\n" if left is not None else ""))
    return subprocess.Popen([VARNO, "--simulate", "--settings=VARNO.INI"], cwd=work, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def stop(proc):
    proc.send_signal(signal.SIGTERM)
    try:
        _, err = proc.communicate(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        _, err = proc.communicate()
    return err


def x_window(display, timeout=15.0):
    """The main window's client position on the X display, or None."""
    env = dict(os.environ, DISPLAY=display)
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^VARNO Monitor$"], env=env,
                               capture_output=True, text=True).stdout.split()
        if found:
            time.sleep(0.5)  # the window manager's placement
            shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", found[0]], env=env,
                                   capture_output=True, text=True).stdout
            values = dict(line.split("=", 1) for line in shape.split())
            return int(values["X"]), int(values["Y"])
        time.sleep(0.2)
    return None


def status_line(proc, timeout=20.0):
    """The main window's status line as a screen reader reads it, or None."""
    from atspi_tree import applications, walk

    deadline = time.time() + timeout
    while time.time() < deadline and proc.poll() is None:
        for app in applications():
            for node in walk(app):
                if node.get_role_name() == "status bar" and node.get_name():
                    return node.get_name()
        time.sleep(0.3)
    return None


def main():
    if not shutil.which("weston") or not shutil.which("Xwayland"):
        print("weston or Xwayland is not installed")
        return 77
    runtime = tempfile.mkdtemp(prefix="varno-wayland-")
    os.chmod(runtime, 0o700)
    weston, display = start_weston(runtime, "varno-x", xwayland=True)
    if weston is None:
        print("weston's headless backend with XWayland did not start")
        return 77
    try:
        env = program_env(runtime, "varno-x", display)
        places = []
        for n, (left, bottom) in enumerate(((100, 200), (300, 120))):
            proc = start(os.path.join(runtime, f"x{n}"), env, left, bottom)
            places.append(x_window(display))
            err = stop(proc)
            check(NOTICE not in err, f"through XWayland the program spoke of Wayland: {err}")
        check(None not in places, f"no X window for the main window through XWayland: {places}")
        if None not in places:
            (x0, y0), (x1, y1) = places
            # Left counts rightwards, Bottom upwards from the lower-left corner.
            check((x1 - x0, y1 - y0) == (200, 80), f"stored positions not kept: window at {places}")

        proc = start(os.path.join(runtime, "chosen"), program_env(runtime, "varno-x", display, "wayland"))
        check(x_window(display, timeout=4) is None, "QT_QPA_PLATFORM=wayland ran through XWayland all the same")
        err = stop(proc)
        check(err.count(NOTICE) == 1, f"the user's wayland choice: notice {err.count(NOTICE)} times in {err!r}")
    finally:
        weston.terminate()
        weston.wait()

    weston, _ = start_weston(runtime, "varno-native", xwayland=False)
    if weston is None:
        print("weston's headless backend did not start")
        return 77
    try:
        proc = start(os.path.join(runtime, "native"), program_env(runtime, "varno-native", None))
        shown = status_line(proc)
        time.sleep(1)
        ended = proc.poll()
        err = stop(proc)
        check(ended is None, f"the program did not keep running natively (exit {ended}): {err[-6000:]}")
        check(err.count(NOTICE) == 1, f"native: notice {err.count(NOTICE)} times on standard error: {err!r}")
        check(shown is not None and shown.startswith(NOTICE), f"native: the status line says {shown!r}")
    finally:
        weston.terminate()
        weston.wait()
    shutil.rmtree(runtime, ignore_errors=True)
    return 1 if failures else 0


sys.exit(main())
