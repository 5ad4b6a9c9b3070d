# SPDX-License-Identifier: GPL-3.0-or-later
"""What the end-to-end checks share: a service of the check's own on the private session bus,
waiting for a condition, xdotool, and the list of failed checks."""
import subprocess
import threading
import time

from gi.repository import Gio, GLib

failures = []


def check(ok, what):
    print(("ok    " if ok else "FAIL  ") + what, flush=True)
    if not ok:
        failures.append(what)



class BusService:
    """One object under a well-known name, served on a GLib loop of its own thread."""

    def __init__(self, xml, path, name, on_call, on_get=None):
        self._xml, self._path, self._name = xml, path, name
        self._on_call, self._on_get = on_call, on_get
        self._owner = None
        self._context = None

    def start(self, seconds=10):
        """True once the name is owned."""
        ready = threading.Event()
        threading.Thread(target=self._serve, args=(ready,), daemon=True).start()
        return ready.wait(seconds)

    def stop(self, seconds=5):
        """Gives up the name, as when the real service goes away."""
        done = threading.Event()

        def unown():
            Gio.bus_unown_name(self._owner)
            done.set()
            return False

        self._context.invoke_full(GLib.PRIORITY_DEFAULT, unown)
        return done.wait(seconds)

    def _serve(self, ready):
        loop = GLib.MainLoop()
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        node = Gio.DBusNodeInfo.new_for_xml(self._xml)
        bus.register_object(self._path, node.interfaces[0], self._on_call, self._on_get, None)
        self._context = GLib.MainContext.default()
        self._owner = Gio.bus_own_name_on_connection(bus, self._name, Gio.BusNameOwnerFlags.NONE,
                                                     lambda *_: ready.set(), None)
        loop.run()


def wait_until(cond, seconds, step=0.1):
    end = time.time() + seconds
    while time.time() < end:
        if cond():
            return True
        time.sleep(step)
    return cond()


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def close_request(window_id):
    """Asks a window to close as a window manager does for its close control: a WM_DELETE_WINDOW
    message (these displays have no window manager to ask)."""
    import ctypes
    import ctypes.util

    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]

    display = x11.XOpenDisplay(None)
    if not display:
        return False
    event = ClientMessage()
    event.type = 33  # ClientMessage
    event.window = int(window_id)
    event.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
    event.format = 32
    event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
    sent = x11.XSendEvent(display, event.window, 0, 0, ctypes.byref(event)) != 0
    x11.XFlush(display)
    x11.XCloseDisplay(display)
    return sent
