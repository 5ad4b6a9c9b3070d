// SPDX-License-Identifier: GPL-3.0-or-later
// Program-wide state shared by the windows and the monitoring thread.
#include "MonitorState.h"

std::atomic<bool> MiniMode{false};
std::atomic<TForm*> ActiveMonitorForm{nullptr};
