#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Whole-program figures of the monitor under a private Xvfb display (see measure_program.sh).

  startup   time from the start of the process until the main window is viewable (median of N)
  idle      CPU seconds the program uses in a minute at the default 1 s interval, and its
            resident memory after that minute; with --peer, the program of before in turn
            (--runs rounds); with --kernel, on the kernel's sensors instead of the simulated
            board (inside the tests' on_fake_tree for a fake machine), and --sensors-window
            opens the Sensors window
  graphs    CPU seconds a minute and wake-ups a second with the History window open at the 1 s
            interval, and the threads that woke; with --peer, the program of before in turn
  alarm     the first alarm sound: when the warning box follows it, and memory after it
  history   resident memory after a settle time with the history window never opened, then
            5 s after a double click on a reading opened it (Qt Charts loaded); with --peer,
            the same program of before (no history) measured in turn, for the first figure
  flood     100,000 cycles back to back (Update=0): resident memory growth, and how long clicks
            on the main window's switch button and the mini window's return button take until
            the other window is on screen
"""
import argparse
import ctypes
import ctypes.util
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

# ---- X11 through ctypes (no Python X bindings needed) ---------------------------------------

xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
xtst = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst"))
Window = ctypes.c_ulong
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XDefaultRootWindow.restype = Window
xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
xlib.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
xlib.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
xlib.XFree.argtypes = [ctypes.c_void_p]
xlib.XFlush.argtypes = [ctypes.c_void_p]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xlib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int), ctypes.POINTER(Window)]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
IS_VIEWABLE = 2


class Display:
    def __init__(self, name):
        self.d = xlib.XOpenDisplay(name.encode())
        if not self.d:
            raise SystemExit(f"cannot open display {name}")
        self.root = xlib.XDefaultRootWindow(self.d)

    def windows(self):
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not xlib.XQueryTree(self.d, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                               ctypes.byref(count)):
            return []
        result = [children[i] for i in range(count.value)]
        if children:
            xlib.XFree(children)
        return result

    def name(self, w):
        name = ctypes.c_char_p()
        if xlib.XFetchName(self.d, w, ctypes.byref(name)) and name.value is not None:
            value = name.value.decode(errors="replace")
            xlib.XFree(name)
            return value
        return None

    def find(self, title):
        for w in self.windows():
            if self.name(w) == title:
                return w
        return None

    def viewable(self, w):
        a = XWindowAttributes()
        return bool(xlib.XGetWindowAttributes(self.d, w, ctypes.byref(a))) and a.map_state == IS_VIEWABLE

    def origin(self, w):
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        xlib.XTranslateCoordinates(self.d, w, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value

    def click(self, x, y):
        xtst.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        xtst.XTestFakeButtonEvent(self.d, 1, 1, 0)
        xtst.XTestFakeButtonEvent(self.d, 1, 0, 0)
        xlib.XFlush(self.d)


class XMapEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("event", Window), ("window", Window), ("override_redirect", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("xmap", XMapEvent), ("pad", ctypes.c_long * 24)]


xlib.XSelectInput.argtypes = [ctypes.c_void_p, Window, ctypes.c_long]
xlib.XConnectionNumber.argtypes = [ctypes.c_void_p]
xlib.XPending.argtypes = [ctypes.c_void_p]
xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
SUBSTRUCTURE_NOTIFY_MASK, MAP_NOTIFY = 1 << 19, 19


xdamage = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xdamage"))
xdamage.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
xdamage.XDamageCreate.argtypes = [ctypes.c_void_p, Window, ctypes.c_int]
xdamage.XDamageCreate.restype = ctypes.c_ulong
CREATE_NOTIFY, DAMAGE_REPORT_NON_EMPTY = 16, 3


class MapWatch:
    """The moments a top-level window of a title is mapped and first drawn into, told by the X
    server (MapNotify on the root window; no window manager runs here, so the program's own window
    is the root's child; and the DAMAGE extension on every new top-level window): nothing polls,
    so the measuring takes no CPU from the program while it starts. Open one before the program
    starts."""

    def __init__(self, display_name):
        self.d = Display(display_name)
        xlib.XSelectInput(self.d.d, self.d.root, SUBSTRUCTURE_NOTIFY_MASK)
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not xdamage.XDamageQueryExtension(self.d.d, ctypes.byref(event_base), ctypes.byref(error_base)):
            raise SystemExit("the X server has no DAMAGE extension")
        self.damage_notify = event_base.value  # XDamageNotify is the extension's first event
        xlib.XSync(self.d.d, 0)
        self.fd = xlib.XConnectionNumber(self.d.d)

    def wait(self, title, timeout):
        """(mapped, drawn): time.monotonic() at the window's MapNotify and at the first drawing into
        it after that (its first paint); None for what did not come within timeout seconds."""
        import select
        end = time.monotonic() + timeout
        event = XEvent()
        mapped = window = None
        while True:
            while xlib.XPending(self.d.d):
                xlib.XNextEvent(self.d.d, ctypes.byref(event))
                at = time.monotonic()
                if event.type == CREATE_NOTIFY:
                    # Watched from its creation on: its first paint cannot come before the watch.
                    xdamage.XDamageCreate(self.d.d, event.xmap.window, DAMAGE_REPORT_NON_EMPTY)
                    xlib.XFlush(self.d.d)
                elif event.type == MAP_NOTIFY and mapped is None and self.d.name(event.xmap.window) == title:
                    mapped, window = at, event.xmap.window
                elif event.type == self.damage_notify and mapped is not None and event.xmap.event == window:
                    return mapped, at  # the damage event's drawable sits where a map event's "event" does
            left = end - time.monotonic()
            if left <= 0:
                return mapped, None
            select.select([self.fd], [], [], left)

    def close(self):
        xlib.XCloseDisplay(self.d.d)


def wait_viewable(display, title, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        w = display.find(title)
        if w and display.viewable(w):
            return w
        time.sleep(0.0005)
    return None


# ---- The program --------------------------------------------------------------------------

MAIN, MINI = "VARNO Monitor", "VARNO"
TO_MINI = (6 + 97 + 11, 107 + 4 + 10)   # main window's switch button, client coordinates
BACK = (5 + 98 + 11, 5 + 4 + 10)        # mini window's return button


def cpu_seconds(pid):
    """utime + stime of the whole process from /proc/<pid>/stat, and the same summed from the
    tasks' schedstat (nanoseconds, not rounded to clock ticks)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    precise = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                precise += int(f.read().split()[0])
        except OSError:
            pass
    return ticks / os.sysconf("SC_CLK_TCK"), precise / 1e9


def switches(pid, task):
    """A thread's context switches so far: (voluntary, involuntary). A voluntary one is the thread
    going to wait, so each is followed by a wake-up; an involuntary one is the thread preempted
    while it runs (on two shared cores, mostly by the X server it has just handed work to)."""
    with open(f"/proc/{pid}/task/{task}/status") as f:
        text = f.read()
    voluntary = int(re.search(r"^voluntary_ctxt_switches:\s+(\d+)", text, re.M).group(1))
    involuntary = int(re.search(r"^nonvoluntary_ctxt_switches:\s+(\d+)", text, re.M).group(1))
    return voluntary, involuntary


def wakeups(pid):
    """Wake-ups and preemptions of all the process's threads so far."""
    woken = preempted = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            voluntary, involuntary = switches(pid, task)
        except OSError:
            continue
        woken += voluntary
        preempted += involuntary
    return woken, preempted


def rss_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"VmRSS:\s+(\d+)", f.read()).group(1))


def cycles(pid):
    """The monitoring thread's cycle count, read with gdb from the running program."""
    out = subprocess.run(["gdb", "-p", str(pid), "-batch", "-nx", "-ex", "print Form1->THR->cycles_._M_i"],
                         capture_output=True, text=True).stdout
    m = re.search(r"^\$1 = (\d+)", out, re.M)
    return int(m.group(1)) if m else None


class Program:
    # Set from the command line: the kernel's sensors instead of the simulated board, and
    # arguments added to every start.
    kernel = False
    extra = []

    def __init__(self, program, display, settings, board=None, plain=False, extra=()):
        self.dir = tempfile.mkdtemp(prefix="varno-measure-")
        if settings is not None:
            with open(os.path.join(self.dir, "VARNO.INI"), "wb") as f:
                f.write(("[Settings]\r\n" + "".join(line + "\r\n" for line in settings)).encode())
        if plain:
            args = [program] + list(extra)
        elif Program.kernel:
            args = [program] + Program.extra
        else:
            args = [program, "--simulate" + (f"={board}" if board else "")] + Program.extra
        env = dict(os.environ, DISPLAY=display)
        # With an audio server: when the program says an alarm fired, and when a sound stream
        # appears at the server.
        self.alarm_lines, self.sound_streams, self.subscription = [], [], None
        watch_audio = settings is not None and "PlayW=True" in settings
        if watch_audio:
            self.subscription = subprocess.Popen(["pactl", "subscribe"], stdout=subprocess.PIPE,
                                                 stderr=subprocess.DEVNULL, text=True)
            timed_lines(self.subscription.stdout, r"'new' on sink-input", self.sound_streams)
        self.started = time.monotonic()
        self.proc = subprocess.Popen(args, cwd=self.dir, env=env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE if watch_audio else subprocess.DEVNULL, text=True)
        if watch_audio:
            timed_lines(self.proc.stderr, r"varno: alarm: ", self.alarm_lines)

    def stop(self):
        if self.subscription:
            self.subscription.terminate()
            self.subscription.wait()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def each_in_turn(args, display, settings):
    """This program and, with --peer, the program of before, one of each in turn for --runs
    rounds: yields the round, the label, the running program and its main window, and stops
    the program when the caller is done with it."""
    programs = [("this", args.program)] + ([("peer", args.peer)] if args.peer else [])
    for run in range(args.runs):
        for label, program in programs:
            p = Program(program, args.display, settings=settings)
            try:
                w = wait_viewable(display, MAIN, 10)
                if not w:
                    raise SystemExit(f"{label}: the main window never appeared")
                yield run + 1, label, p, w
            finally:
                p.stop()
            time.sleep(0.5)


def measure_startup(args, display):
    """Exec to the first mapped main window and to its first paint: the program, and with --peer
    and --bare the program of before and a bare Qt window (with --bare-text, also the bare window
    with one line of text), one of each in turn. Both moments are told by the X server, not polled."""
    bare = [("bare Qt window", [args.bare])] if args.bare else []
    if args.bare and args.bare_text:
        bare.append(("bare Qt window with a line of text", [args.bare, "--text"]))
    programs = [("this", args.program)] + ([("peer", args.peer)] if args.peer else []) + bare
    times = {label: ([], []) for label, _ in programs}
    for _ in range(args.runs):
        for label, program in programs:
            watch = MapWatch(args.display)
            if isinstance(program, list):
                p = Program(program[0], args.display, settings=None, plain=True, extra=program[1:])
            else:
                p = Program(program, args.display, settings=None)
            mapped, drawn = watch.wait(MAIN, 10)
            watch.close()
            p.stop()
            if mapped is None or drawn is None:
                raise SystemExit(f"{label}: the main window never appeared or was never drawn")
            times[label][0].append((mapped - p.started) * 1000)
            times[label][1].append((drawn - p.started) * 1000)
            time.sleep(0.2)
    for label, (mapped, drawn) in times.items():
        print(f"{label}: first window mapped: median {statistics.median(mapped):.1f} ms "
              f"(min {min(mapped):.1f}, max {max(mapped):.1f}); first paint: median {statistics.median(drawn):.1f} ms "
              f"(min {min(drawn):.1f}, max {max(drawn):.1f}); {len(mapped)} starts")
    if args.bare:
        bare_mapped, bare_drawn = (statistics.median(v) for v in times["bare Qt window"])
        for label, (mapped, drawn) in times.items():
            if label != "bare Qt window":
                print(f"{label}: {statistics.median(mapped) / bare_mapped:.2f} x the bare Qt window mapped, "
                      f"{statistics.median(drawn) / bare_drawn:.2f} x its first paint")


def measure_idle(args, display):
    """CPU a minute, wake-ups a second and resident memory at rest; with --peer, the program of
    before in turn, --runs rounds."""
    runs = args.runs
    if not args.peer:
        args.runs = 1
    for run, label, p, _ in each_in_turn(args, display, settings=None):  # defaults: Update 1000, on top
        time.sleep(args.settle)
        ticks0, precise0 = cpu_seconds(p.proc.pid)
        woken0 = wakeups(p.proc.pid)
        time.sleep(args.seconds)
        ticks1, precise1 = cpu_seconds(p.proc.pid)
        woken1 = wakeups(p.proc.pid)
        rss = rss_kb(p.proc.pid)
        scale = 60.0 / args.seconds
        print(f"round {run}, {label}: idle at 1 s interval: {(precise1 - precise0) * scale:.3f} s CPU per minute "
              f"(clock ticks: {(ticks1 - ticks0) * scale:.2f} s); "
              f"wake-ups {(woken1[0] - woken0[0]) / args.seconds:.1f} a second (all threads; "
              f"preempted besides {(woken1[1] - woken0[1]) / args.seconds:.1f} a second); "
              f"resident memory after {args.settle + args.seconds:.0f} s: {rss / 1024:.1f} MB", flush=True)
    args.runs = runs


CPU_FAN = (6 + 68 + 22, 7 + 49 + 8)  # main window's CPU fan value, client coordinates


def maps_charts(pid):
    with open(f"/proc/{pid}/maps") as f:
        return "libQt6Charts" in f.read()


def measure_history(args, display):
    for run, label, p, w in each_in_turn(args, display, ["Update=1000"]):
        time.sleep(args.settle)
        closed = rss_kb(p.proc.pid)
        line = f"run {run} {label}: never opened {closed / 1024:.1f} MB (Qt Charts mapped: {maps_charts(p.proc.pid)})"
        if label == "this":
            open_history(display, w)
            time.sleep(5)
            opened = rss_kb(p.proc.pid)
            line += f"; opened {opened / 1024:.1f} MB (Qt Charts mapped: {maps_charts(p.proc.pid)})"
        print(line, flush=True)


def thread_wakeups(pid):
    """Wake-ups and preemptions per thread name."""
    counts = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as f:
                name = f.read().strip()
            counts[f"{name}/{task}"] = switches(pid, task)
        except OSError:
            continue
    return counts


def open_history(display, w):
    x, y = display.origin(w)
    display.click(x + CPU_FAN[0], y + CPU_FAN[1])
    time.sleep(0.05)
    display.click(x + CPU_FAN[0], y + CPU_FAN[1])
    if not wait_viewable(display, "History", 10):
        raise SystemExit("the history window never appeared")


def measure_graphs(args, display):
    for run, label, p, w in each_in_turn(args, display, ["Update=1000"]):
        open_history(display, w)
        time.sleep(args.settle)
        _, cpu0 = cpu_seconds(p.proc.pid)
        threads0 = thread_wakeups(p.proc.pid)
        time.sleep(args.seconds)
        _, cpu1 = cpu_seconds(p.proc.pid)
        threads1 = thread_wakeups(p.proc.pid)
        woken = {t: [n - threads0.get(t, (0, 0))[i] for i, n in enumerate(threads1[t])] for t in threads1}
        busy = ", ".join(f"{t.split('/')[0]} {n[0] / args.seconds:.1f}" for t, n in
                         sorted(woken.items(), key=lambda item: -item[1][0]) if n[0] > 0)
        preempted = sum(n[1] for n in woken.values())
        print(f"run {run} {label}: history open at 1 s: {(cpu1 - cpu0) * 60 / args.seconds:.3f} s CPU a minute, "
              f"{sum(n[0] for n in woken.values()) / args.seconds:.1f} wake-ups a second ({busy}); "
              f"preempted besides {preempted / args.seconds:.1f} a second", flush=True)


def audio_server():
    """A PulseAudio server with a null sink in this run's own runtime folder (started if none
    answers), so the alarm's sound really plays; returns the process to stop, or None."""
    if subprocess.run(["pactl", "info"], capture_output=True).returncode == 0:
        return None
    server = subprocess.Popen(["pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                               "--load=module-native-protocol-unix", "--load=module-null-sink sink_name=bench",
                               "--load=module-always-sink"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(50):
        if subprocess.run(["pactl", "info"], capture_output=True).returncode == 0:
            subprocess.run(["pactl", "set-default-sink", "bench"], capture_output=True)
            return server
        time.sleep(0.1)
    server.terminate()
    raise SystemExit("no audio server could be started (pulseaudio)")


def timed_lines(stream, pattern, found):
    """Reads lines from stream and appends time.monotonic() to found for each matching one."""
    import threading

    def read():
        for line in stream:
            if re.search(pattern, line):
                found.append(time.monotonic())

    threading.Thread(target=read, daemon=True).start()


def measure_alarm(args, display):
    """The first alarm sound: an alarm at the first cycle with its sound on. How long from the
    alarm (the program's "alarm:" line on standard error) until its sound's stream appears at the
    audio server (its "new sink-input" event), when the warning box appears after the main
    window (it follows the sound's end), and the resident memory 3 s after the box. With --peer,
    the program of before in turn."""
    server = audio_server()
    try:
        for run, label, p, _ in each_in_turn(args, display, ["PlayW=True", "CPUEn=True", "MaxCPUT=1", "MBEn=False"]):
            shown = time.monotonic()
            if not wait_viewable(display, "Warning", 15):
                raise SystemExit("the warning box never appeared")
            box_ms = (time.monotonic() - shown) * 1000
            time.sleep(3)
            sound = ""
            if p.alarm_lines and p.sound_streams:
                sound = f"sound {(p.sound_streams[0] - p.alarm_lines[0]) * 1000:.0f} ms after the alarm; "
            elif p.alarm_lines:
                sound = "no sound stream seen; "
            print(f"run {run} {label}: {sound}warning box {box_ms:.0f} ms after the main window; resident memory "
                  f"after the first alarm sound {rss_kb(p.proc.pid) / 1024:.1f} MB", flush=True)
    finally:
        if server:
            server.terminate()
            server.wait()


def click_delays(display, rounds):
    """Clicks to the mini window and back; returns the delays until the other window is viewable."""
    delays = []
    for _ in range(rounds):
        main = display.find(MAIN)
        x, y = display.origin(main)
        t0 = time.monotonic()
        display.click(x + TO_MINI[0], y + TO_MINI[1])
        mini = wait_viewable(display, MINI, 5)
        delays.append((time.monotonic() - t0) * 1000)
        if not mini:
            raise SystemExit("the mini window did not come")
        time.sleep(0.05)
        x, y = display.origin(mini)
        t0 = time.monotonic()
        display.click(x + BACK[0], y + BACK[1])
        if not wait_viewable(display, MAIN, 5):
            raise SystemExit("the main window did not come back")
        delays.append((time.monotonic() - t0) * 1000)
        time.sleep(0.05)
    return delays


def measure_flood(args, display):
    if shutil.which("gdb") is None:
        raise SystemExit("the cycle count is read with gdb, which is not installed")
    settings = ["Update=0", f"AlOntop={'True' if args.on_top else 'False'}"]
    p = Program(args.program, args.display, settings=settings)
    if not wait_viewable(display, MAIN, 10):
        raise SystemExit("the main window never appeared")
    time.sleep(1)
    start_cycles = cycles(p.proc.pid)
    start_rss = rss_kb(p.proc.pid)
    if start_cycles is None:
        raise SystemExit("cannot read the cycle count (needs a build with debug information)")
    began = time.monotonic()
    delays = []
    while True:
        delays += click_delays(display, 2)
        time.sleep(1)
        n = cycles(p.proc.pid)
        if n - start_cycles >= args.cycles or time.monotonic() - began > 600:
            break
    end_rss = rss_kb(p.proc.pid)
    elapsed = time.monotonic() - began
    p.stop()
    print(f"back to back (AlOntop={args.on_top}): {n - start_cycles} cycles in {elapsed:.1f} s "
          f"({(n - start_cycles) / elapsed:.0f}/s); resident memory {start_rss / 1024:.1f} -> {end_rss / 1024:.1f} MB "
          f"(growth {(end_rss - start_rss) / 1024:.2f} MB) [target < 1 MB]")
    print(f"  clicks meanwhile: {len(delays)}, window switched after median {statistics.median(delays):.1f} ms, "
          f"max {max(delays):.1f} ms [target <= 50 ms]")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=["startup", "idle", "flood", "history", "graphs", "alarm", "all"])
    parser.add_argument("--program", required=True)
    parser.add_argument("--display", required=True)
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--settle", type=float, default=5)
    parser.add_argument("--cycles", type=int, default=100000)
    parser.add_argument("--on-top", action="store_true", help="flood with AlOntop (a batch every cycle)")
    parser.add_argument("--peer", help="startup, idle, history, graphs: the program of before, measured in turn")
    parser.add_argument("--kernel", action="store_true",
                        help="the kernel's sensors instead of the simulated board (e.g. inside on_fake_tree)")
    parser.add_argument("--sensors-window", action="store_true", help="start with the Sensors window open")
    parser.add_argument("--bare", help="startup: a bare Qt window (bench's bare_window), measured in turn")
    parser.add_argument("--bare-text", action="store_true",
                        help="startup: also the bare window with one line of text (what any text costs)")
    args = parser.parse_args()
    Program.kernel = args.kernel
    Program.extra = ["--sensors"] if args.sensors_window else []
    display = Display(args.display)
    if args.what in ("startup", "all"):
        measure_startup(args, display)
    if args.what in ("idle", "all"):
        measure_idle(args, display)
    if args.what == "history":
        measure_history(args, display)
    if args.what == "graphs":
        measure_graphs(args, display)
    if args.what == "alarm":
        measure_alarm(args, display)
    if args.what in ("flood", "all"):
        measure_flood(args, display)
        args.on_top = not args.on_top
        measure_flood(args, display)


if __name__ == "__main__":
    sys.exit(main())
