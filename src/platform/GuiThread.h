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

}  // namespace platform
