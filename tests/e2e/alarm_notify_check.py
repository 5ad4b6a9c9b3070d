#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The optional alarms end to end: the real program on a private display and D-Bus session,
a small notification service of our own on that bus, an alarm command that records its
arguments, and the "Alarm log" window after three alarms.

Usage: alarm_notify_check.py PROGRAM [SCREENSHOT_DIR]  (run inside dbus-run-session, DISPLAY set)
"""
import hashlib
import os
import subprocess
import sys
import tempfile
import threading
import time

from gi.repository import GLib

from session_bus import BusService, check, failures, wait_until, xdotool

PROGRAM = sys.argv[1]
SHOTS = sys.argv[2] if len(sys.argv) > 2 else None

SERVER_XML = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>
"""

notifications = []  # (app, summary, body, urgency)
lock = threading.Lock()


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == "Notify":
        app, _, icon, summary, body, _, hints, _ = params.unpack()
        with lock:
            notifications.append((app, summary, body, hints.get("urgency"), icon, hints.get("desktop-entry")))
            number = len(notifications)
        invocation.return_value(GLib.Variant("(u)", (number,)))
    elif method == "GetCapabilities":
        invocation.return_value(GLib.Variant("(as)", (["body"],)))
    else:
        invocation.return_value(GLib.Variant("(ssss)", ("fake", "varno-tests", "1", "1.2")))


SERVICE = BusService(SERVER_XML, "/org/freedesktop/Notifications", "org.freedesktop.Notifications", on_call)


def window(title):
    ids = xdotool("search", "--onlyvisible", "--name", "^" + title + "$").split()
    return ids[0] if ids else None


def picture(win):
    raw = subprocess.run(["import", "-window", win, "rgb:-"], capture_output=True).stdout
    return hashlib.sha256(raw).hexdigest()


def main():
    check(SERVICE.start(), "the fake notification service owns its name on the test's session bus")

    work = tempfile.mkdtemp(prefix="varno-alarm-e2e-")
    record = os.path.join(work, "calls")
    script = os.path.join(work, "on alarm.sh")
    with open(script, "w") as f:
        f.write('#!/bin/sh\necho "$* | $VARNO_READING $VARNO_VALUE $VARNO_LIMIT" >> "%s"\n' % record)
    os.chmod(script, 0o700)
    board = os.path.join(work, "board.txt")

    def set_board(cpu, mb):
        # The board file is read again whenever it changes; 0x27 is the mainboard temperature.
        with open(board + ".new", "w") as f:
            f.write("lm78 = present\nlm75 = %d\nreg.27 = %d\n" % (cpu, mb))
        os.replace(board + ".new", board)

    set_board(50, 30)
    with open(os.path.join(work, "VARNO.INI"), "w") as f:
        f.write("[Settings]\r\nMesUnits=True\r\nAlOntop=False\r\nTempAdj=0\r\nUpdate=200\r\n"
                "MaxCPUT=70\r\nMaxMBT=40\r\nCPUEn=True\r\nMBEn=True\r\nPlayW=False\r\n"
                "AlarmNotify=notify\r\nAlarmRearm=5\r\n"
                "AlarmCommand=\"%s\" first 'second arg'\r\n" % script)

    env = dict(os.environ, HOME=work)
    env.pop("XDG_CONFIG_HOME", None)
    prog = subprocess.Popen([PROGRAM, "--settings=VARNO.INI", "--simulate=board.txt"], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    output = []
    threading.Thread(target=lambda: output.extend(prog.stdout), daemon=True).start()
    try:
        check(wait_until(lambda: window("VARNO Monitor"), 15), "the main window is shown")
        main_win = window("VARNO Monitor")

        set_board(75, 30)  # CPU alarm 1
        check(wait_until(lambda: len(notifications) >= 1, 10), "the CPU alarm arrives as a notification")
        with lock:
            first = notifications[0] if notifications else None
        check(first is not None and first[0] == "VARNO" and first[2] == "Your CPU temperature is out of range !!!",
              "the notification's text: %r" % (first,))
        check(first is not None and first[3] == 2, "the notification is critical")
        check(first is not None and first[4] == "io.github.varno.Varno" and first[5] == "io.github.varno.Varno",
              "the notification carries the program's icon and desktop entry: %r" % (first,))
        check(window("Warning") is None, "no box blocks the readings")

        # The readings keep moving while the notification is out.
        before = picture(main_win)
        set_board(78, 30)
        check(wait_until(lambda: picture(main_win) != before, 5, 0.3), "the readings keep moving after the alarm")

        set_board(60, 30)  # at or below 70 - 5: re-armed
        time.sleep(1.0)
        set_board(72, 30)  # CPU alarm 2
        check(wait_until(lambda: len(notifications) >= 2, 10), "re-armed, the CPU alarm comes back")
        set_board(72, 45)  # mainboard alarm 3
        check(wait_until(lambda: len(notifications) >= 3, 10), "the mainboard alarm arrives")
        time.sleep(1.0)
        check(len(notifications) == 3, "three alarms, three notifications (%d)" % len(notifications))

        def calls():
            try:
                with open(record) as f:
                    return f.read().splitlines()
            except FileNotFoundError:
                return []

        wait_until(lambda: len(calls()) >= 3, 5)
        check(calls() == ["first second arg cpu_temp 75 70 | cpu_temp 75 70",
                          "first second arg cpu_temp 72 70 | cpu_temp 72 70",
                          "first second arg mb_temp 45 40 | mb_temp 45 40"],
              "the command ran once per alarm with its arguments: %r" % calls())

        # The log window from the main window's context menu.
        geometry = xdotool("getwindowgeometry", "--shell", main_win)
        pos = dict(line.split("=") for line in geometry.splitlines())
        xdotool("mousemove", str(int(pos["X"]) + 20), str(int(pos["Y"]) + 20), "click", "3")
        time.sleep(0.7)
        if SHOTS:
            subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "alarm-context-menu.png")])
        xdotool("key", "l")  # the item's mnemonic: Alarm &log
        check(wait_until(lambda: window("Alarm log"), 5) is not None, "the context menu opens the alarm log window")
        time.sleep(1.0)
        if SHOTS and window("Alarm log"):
            subprocess.run(["import", "-window", window("Alarm log"), os.path.join(SHOTS, "alarm-log.png")])
        lines = [l for l in "".join(output).splitlines() if l.startswith("varno: alarm: ")]
        check(len(lines) == 3, "three alarm lines on standard error: %r" % lines)
        check(all(l.endswith("command, notification, switched off") for l in lines), "each says what was done")

        # No notification service any more: the alarm falls back to the box, and says so.
        check(SERVICE.stop(), "the notification service goes away")
        set_board(60, 30)  # re-arms the CPU alarm
        time.sleep(1.0)
        set_board(75, 30)
        check(wait_until(lambda: window("Warning") is not None, 10), "without a service the alarm shows the box")
        time.sleep(0.5)
        if SHOTS:
            subprocess.run(["import", "-window", "root", os.path.join(SHOTS, "alarm-fallback.png")])
        moved = picture(main_win)
        set_board(77, 30)
        check(wait_until(lambda: picture(main_win) != moved, 5, 0.3), "the readings go on while that box is open")
        box = window("Warning")
        xdotool("windowfocus", "--sync", box)
        xdotool("key", "Return")
        check(wait_until(lambda: window("Warning") is None, 5), "the box closes")
        check(len(notifications) == 3, "no notification reached a service that is gone")

        # The dialog for the new keys, from the same menu.
        xdotool("windowactivate", main_win)
        xdotool("mousemove", str(int(pos["X"]) + 20), str(int(pos["Y"]) + 20), "click", "3")
        time.sleep(0.7)
        xdotool("key", "a")  # More &alarm settings
        check(wait_until(lambda: window("More alarm settings"), 5) is not None, "the context menu opens the dialog")
        time.sleep(0.7)
        if SHOTS and window("More alarm settings"):
            subprocess.run(["import", "-window", window("More alarm settings"),
                            os.path.join(SHOTS, "more-alarm-settings.png")])
        # Cancel (client 220,264 100x30) closes the dialog; Exit (176,195 60x30) ends the program.
        dialog = window("More alarm settings")
        if dialog:
            geo = dict(l.split("=") for l in xdotool("getwindowgeometry", "--shell", dialog).splitlines())
            xdotool("mousemove", str(int(geo["X"]) + 270), str(int(geo["Y"]) + 279), "click", "1")
        check(wait_until(lambda: window("More alarm settings") is None, 5), "Cancel closes the dialog")
        xdotool("mousemove", str(int(pos["X"]) + 206), str(int(pos["Y"]) + 210), "click", "1")
        try:
            code = prog.wait(15)
        except subprocess.TimeoutExpired:
            code = None
        check(code == 0, "Exit ends the program with code 0 (%r)" % code)
        time.sleep(0.2)
        text = "".join(output)
        check("Sanitizer" not in text, "no sanitizer report")
    finally:
        prog.terminate()
        try:
            prog.wait(5)
        except subprocess.TimeoutExpired:
            prog.kill()
    if failures:
        print("program output:\n" + "".join(output))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
