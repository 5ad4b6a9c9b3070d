// The alarm command: a program run once for an alarm, without a shell.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// Starts the call on the GUI thread (returns at once) and reports, there, a program that cannot
// be started or that ends with a non-zero status or a signal, as a one-line text for the status
// line. The program runs with the caller's environment plus the three variables.
void StartAlarmCommand(const AlarmCommandCall& call, std::function<void(const QString& failure)> onFailure);
