// SPDX-License-Identifier: GPL-3.0-or-later
// Program-wide state shared by the windows and the monitoring thread.
#pragma once

#include <atomic>

class TForm;

// True while the mini window is the visible monitor. Written on the GUI thread only.
extern std::atomic<bool> MiniMode;
// The window the cycle hides in mini mode and the mini window shows again (the main window).
extern std::atomic<TForm*> ActiveMonitorForm;
