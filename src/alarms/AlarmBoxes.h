// SPDX-License-Identifier: GPL-3.0-or-later
// The queue of alarm boxes on the GUI thread: each alarm's sound played to its end, then its
// warning box, one alarm after the other; the monitoring thread never waits for them. The
// desktop program's AlarmDesk.
#pragma once

#include <QString>

#include "AlarmDesk.h"

class TThread;

// Puts the boxes in place as the alarms' desk (UseAlarmDesk); from the GUI thread, before the
// monitoring thread starts. Calling it again changes nothing.
void UseAlarmBoxes();

// Waits on thread until device has stopped playing: tests its state (on the GUI thread) and,
// while it is playing, sleeps 500 ms and tests again. Also ends when the device can play
// nothing (its error or closed state) and as soon as the thread is terminated.
void WaitForSoundEnd(TThread& thread, TAudioDevice& device);
