# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader sees, for the end-to-end checks: the accessibility tree walked, and a
program's window found by its title."""
import time
import warnings

import gi

warnings.simplefilter("ignore", DeprecationWarning)
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, depth=0):
    """The node and everything below it, depth first (at most 30 levels)."""
    if node is None or depth > 30:
        return
    yield node
    for i in range(node.get_child_count()):
        yield from walk(node.get_child_at_index(i), depth + 1)


def applications():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None:
            yield app


def find_window(proc, title, timeout=40.0):
    """The top-level window of that title while proc runs, or None after timeout seconds."""
    deadline = time.time() + timeout
    while time.time() < deadline and proc.poll() is None:
        for app in applications():
            for j in range(app.get_child_count()):
                window = app.get_child_at_index(j)
                if window is not None and window.get_name() == title:
                    return window
        time.sleep(0.2)
    return None
