#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The panel icon end to end: a StatusNotifierItem host of the test's own on the private session
bus (a small org.kde.StatusNotifierWatcher), the real program registering its item with it. The
item's tool tip lists the readings, its picture changes with the temperature and when the alarm
fires, Activate toggles the monitor, and the menu's Exit ends the program with exit code 0 and
the window's place stored. Without a watcher the program shows no icon, says nothing and starts
as fast.

Usage: tray_check.py PROGRAM  (run inside dbus-run-session, DISPLAY set)
"""
import os
import subprocess
import sys
import tempfile
import threading
import time

from gi.repository import Gio, GLib

from session_bus import BusService, check, close_request, failures, wait_until, xdotool

PROGRAM = sys.argv[1]

WATCHER_XML = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>
"""

items = []  # (bus name, object path) of registered items


def on_call(conn, sender, path, iface, method, params, invocation):
    if method == "RegisterStatusNotifierItem":
        (service,) = params.unpack()
        # An item names either its object path (then it lives on the caller's name) or a bus name.
        if service.startswith("/"):
            items.append((sender, service))
        else:
            items.append((service, "/StatusNotifierItem"))
        invocation.return_value(None)
    else:
        invocation.return_value(None)


def on_get(conn, sender, path, iface, name):
    if name == "RegisteredStatusNotifierItems":
        return GLib.Variant("as", [i[0] for i in items])
    if name == "IsStatusNotifierHostRegistered":
        return GLib.Variant("b", True)
    if name == "ProtocolVersion":
        return GLib.Variant("i", 0)
    return None


WATCHER = BusService(WATCHER_XML, "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher", on_call, on_get)


def visible(title):
    return bool(xdotool("search", "--onlyvisible", "--name", "^" + title + "$"))


BUS = None


def item_property(name):
    service, path = items[0]
    reply = BUS.call_sync(service, path, "org.freedesktop.DBus.Properties", "Get",
                          GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", name)), None,
                          Gio.DBusCallFlags.NONE, 3000, None)
    return reply.unpack()[0]


def item_call(method, args, signature):
    service, path = items[0]
    BUS.call_sync(service, path, "org.kde.StatusNotifierItem", method, GLib.Variant(signature, args), None,
                  Gio.DBusCallFlags.NONE, 3000, None)


def picture():
    return bytes(b for (_, _, data) in item_property("IconPixmap") for b in data)


def menu_click(label):
    """Clicks the item's menu entry whose label (mnemonic marks left out) is label."""
    service, _ = items[0]
    menu_path = item_property("Menu")
    layout = BUS.call_sync(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                           GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE, 3000, None).unpack()[1]

    def find(node):
        ident, props, children = node
        if props.get("label", "").replace("_", "") == label:
            return ident
        for child in children:
            found = find(child)
            if found is not None:
                return found
        return None

    ident = find(layout)
    if ident is None:
        return False
    BUS.call_sync(service, menu_path, "com.canonical.dbusmenu", "Event",
                  GLib.Variant("(isvu)", (ident, "clicked", GLib.Variant("i", 0), 0)), None,
                  Gio.DBusCallFlags.NONE, 3000, None)
    return True


def start(work, extra_env=None):
    env = dict(os.environ, HOME=work, **(extra_env or {}))
    env.pop("XDG_CONFIG_HOME", None)
    return subprocess.Popen([PROGRAM, "--settings=VARNO.INI", "--simulate=board.txt"], cwd=work, env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def main():
    global BUS
    BUS = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    work = tempfile.mkdtemp(prefix="varno-tray-e2e-")
    board = os.path.join(work, "board.txt")

    def set_board(cpu):
        with open(board + ".new", "w") as f:
            f.write("lm78 = present\nlm75 = %d\nreg.27 = 30\n" % cpu)
        os.replace(board + ".new", board)

    with open(os.path.join(work, "VARNO.INI"), "w") as f:
        f.write("[Settings]\r\nMesUnits=True\r\nAlOntop=False\r\nTempAdj=0\r\nUpdate=200\r\n"
                "MaxCPUT=70\r\nMaxMBT=60\r\nCPUEn=True\r\nMBEn=True\r\nPlayW=False\r\n"
                "AlarmNotify=notify\r\nCloseToTray=True\r\n")

    # Without a watcher: no icon, nothing said, the window up as fast as ever.
    set_board(50)
    began = time.time()
    prog = start(work)
    output = []
    threading.Thread(target=lambda: output.extend(prog.stdout), daemon=True).start()
    check(wait_until(lambda: visible("VARNO Monitor"), 15), "without a tray the main window is shown")
    without = time.time() - began
    time.sleep(1.0)
    # CloseToTray without a tray: the close control still ends the program, nothing is lost.
    check(close_request(xdotool("search", "--onlyvisible", "--name", "^VARNO Monitor$").split()[0]),
          "a close request is sent")
    try:
        code = prog.wait(5)
        check(code == 0, "without a tray the close control ends the program (%r)" % code)
    except subprocess.TimeoutExpired:
        check(False, "without a tray the close control ends the program")
        prog.terminate()
        prog.wait(5)
    said = [l for l in output if "tray" in l.lower() or "statusnotifier" in l.lower()]
    check(not said, "without a tray nothing is said: %r" % said)

    check(WATCHER.start(), "the watcher owns its name on the test's session bus")

    began = time.time()
    prog = start(work)
    output = []
    threading.Thread(target=lambda: output.extend(prog.stdout), daemon=True).start()
    try:
        check(wait_until(lambda: visible("VARNO Monitor"), 15), "the main window is shown")
        with_tray = time.time() - began
        print("window up in %.2f s without a tray, %.2f s with one" % (without, with_tray))
        check(wait_until(lambda: items, 10), "the item registers with the watcher")
        if not items:
            return 1
        check(wait_until(lambda: "CPU temperature: 50" in item_property("ToolTip")[2], 5),
              "the tool tip lists the readings: %r" % (item_property("ToolTip")[2],))
        tip = item_property("ToolTip")[2]
        for row in ("Chassis fan: ", "CPU fan: ", "Power fan: ", "Mainboard temperature: ", "vCore: ", "+12 V: ",
                    "-5 V: "):
            check("\n" + row in tip, "the tool tip has a row %r" % row)

        first = picture()
        set_board(55)
        check(wait_until(lambda: picture() != first, 5), "the picture changes with the temperature")
        cool = picture()
        set_board(75)  # at or beyond the CPU limit of 70: the alarm fires
        check(wait_until(lambda: picture() != cool, 5), "the picture changes when the alarm fires")
        hot = picture()
        # Same digits in red and in black differ: red has pixels with red far above blue.
        pixmaps = item_property("IconPixmap")
        width, height, data = max(pixmaps, key=lambda p: p[0])
        reds = sum(1 for i in range(0, len(data), 4) if data[i] > 128 and data[i + 1] > 128 and data[i + 3] < 64)
        check(reds > 10, "the alarm's digits are red (%d pixels)" % reds)
        check(hot != cool, "the alarm's picture differs")

        item_call("Activate", (0, 0), "(ii)")
        check(wait_until(lambda: not visible("VARNO Monitor"), 5), "Activate hides the monitor")
        item_call("Activate", (0, 0), "(ii)")
        check(wait_until(lambda: visible("VARNO Monitor"), 5), "Activate shows it again")
        # CloseToTray with a tray: the close control hides the monitor and the program goes on.
        close_request(xdotool("search", "--onlyvisible", "--name", "^VARNO Monitor$").split()[0])
        check(wait_until(lambda: not visible("VARNO Monitor"), 5), "the close control hides the monitor")
        time.sleep(0.5)
        check(prog.poll() is None, "and the program goes on")
        item_call("Activate", (0, 0), "(ii)")
        check(wait_until(lambda: visible("VARNO Monitor"), 5), "Activate brings it back")

        check(menu_click("Exit"), "the menu has Exit")
        try:
            code = prog.wait(5)
            check(code == 0, "the menu's Exit ends the program with code 0 (%r)" % code)
        except subprocess.TimeoutExpired:
            check(False, "the menu's Exit ends the program")
        with open(os.path.join(work, "VARNO.INI"), "rb") as f:
            stored = f.read()
        check(b"Pos_LEFT=" in stored and b"Pos_BOTTOM=" in stored, "Exit stored the window's place")
    finally:
        if prog.poll() is None:
            prog.kill()
        WATCHER.stop()
    if failures:
        print("".join(output)[-4000:])
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
