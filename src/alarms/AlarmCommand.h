// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm command: a program run once for an alarm, without a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ReadingTable.h"

// Splits the AlarmCommand text into a program and its arguments. The rule, on purpose far
// simpler than a shell's: spaces and tabs separate arguments; text inside "double" or 'single'
// quotes belongs to one argument, spaces included, and the quotes themselves are removed; no
// other character means anything ($, *, ;, |, backslash are plain text). Empty when the text
// has no program or a quote is not closed.
std::optional<std::vector<std::string>> SplitAlarmCommand(const std::string& text);

// What the program gets for one alarm: the reading's key, value and limit, appended to its
// arguments and in its environment as VARNO_READING, VARNO_VALUE, VARNO_LIMIT.
struct AlarmCommandCall {
  std::vector<std::string> argv;  // program first, the three alarm arguments already appended
  std::string reading, value, limit;
};
std::optional<AlarmCommandCall> MakeAlarmCommandCall(const std::string& commandText, const std::string& reading,
                                                     const std::string& value, const std::string& limit);

// The commands alarms run are bounded: at most one per reading at a time, each in a process
// group of its own, with a time limit, and none outlives the program.

// Any thread: true while the command started for this reading runs (its program, or what it
// left running in its process group).
bool AlarmCommandRunning(ReadingId id);
// The same for an input's alarm, by the input's stable key: at most one per input.
bool AlarmCommandRunning(const std::string& inputKey);

// Any thread: has the GUI thread's event loop start the call for the reading (the caller does
// not wait), unless a command of the same reading still runs: false then, and nothing is started. The program runs without a shell, in a process group of
// its own, with standard input from /dev/null and the caller's environment plus the three
// variables. timeoutSeconds after its start its group gets SIGTERM, and SIGKILL
// kAlarmCommandKillGraceMs later. onFailure hears, on the GUI thread, of a program that cannot
// be started, that ends with a non-zero status or by a signal, or that ran over its limit.
bool StartAlarmCommand(ReadingId id, AlarmCommandCall call, int timeoutSeconds,
                       std::function<void(const QString& failure)> onFailure);
// The same for an input's alarm, by the input's stable key.
bool StartAlarmCommand(const std::string& inputKey, AlarmCommandCall call, int timeoutSeconds,
                       std::function<void(const QString& failure)> onFailure);

// GUI thread, as the program ends (after the monitoring thread has stopped): ends the process
// group of every command still running (SIGTERM, then SIGKILL to whatever is left after at
// most kAlarmCommandKillGraceMs). Failures are no longer reported then.
void EndAlarmCommands();

inline constexpr int kAlarmCommandKillGraceMs = 2000;
