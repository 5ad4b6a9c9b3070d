// SPDX-License-Identifier: GPL-3.0-or-later
// The window manager's frame around a top-level window, learnt before the window is first shown.
#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace platform {

// Asks the window manager which frame it will put around the widget's window (left, top,
// right, bottom, in pixels), before the window is mapped, so that the window can be placed
// exactly at its first showing. Creates the native window if needed. Gives zero margins on a
// display without a window manager, and nothing when the platform is not X11 or the window
// manager does not answer within timeoutMs (the frame is then known only after mapping).
std::optional<QMargins> requestFrameExtents(QWidget* window, int timeoutMs = 500);

}  // namespace platform
