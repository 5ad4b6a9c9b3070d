// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying work from any thread to the GUI thread, in call order.
#pragma once

#include <QObject>
#include <functional>

namespace platform {

// True when called on the thread that runs the application's event loop.
bool isGuiThread();

// Runs fn on the GUI thread: at once when already there, otherwise queued behind every
// earlier call (the caller does not wait). Dropped if context is destroyed first.
void runOnGui(QObject* context, std::function<void()> fn);

// Queues fn for the GUI thread even when called there; it runs from the event loop after every
// call queued before it (from any thread). Dropped if context is destroyed first, and never
// run without an application. Every hand-off from another thread goes through here: the work
// and what it captured pass a mutex of ours, so thread checkers see the hand-off.
void postToGui(QObject* context, std::function<void()> fn);

}  // namespace platform
