// SPDX-License-Identifier: GPL-3.0-or-later
// The program's options: one table for parsing, --help and the manual page.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>
#include <string>

enum class SourceKind;

// One option as the user sees it. A value that is optional is given only as --name=VALUE;
// a required value as --name=VALUE or --name VALUE.
struct OptionSpec {
  const char* shortName;  // "h", or nullptr
  const char* longName;   // "simulate"
  const char* valueName;  // "FILE", or nullptr for a switch
  bool valueOptional;     // --simulate and --simulate=FILE
  const char* help;       // one or more sentences, wrapped by whoever prints them
};

// Every option, in the order --help and the manual list them.
std::span<const OptionSpec> ProgramOptions();

// The words that are not options: only the first counts.
inline constexpr const char* kMiniWordHelp =
    "Start in the mini window (any letter case; other words are ignored).";

// What the command line asks for.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool simulate = false;
  std::optional<std::string> boardFile;      // --simulate=FILE
  std::optional<SourceKind> source;          // --source; the Source setting decides without it
  std::optional<std::string> sensorsConfig;  // --sensors-config; the SensorsConfig setting without it
  std::optional<std::string> settingsFile;   // --settings
  bool listSensors = false;
  bool sensorsWindow = false;                // --sensors
  bool json = false;
  bool headless = false;
  bool serve = false;                        // --serve
  std::optional<std::string> serveAt;        // --serve=ADDRESS:PORT
  QStringList words;                         // MINI and the other words, the toolkit's options left out
};

// Parses the arguments (without the program's name). The toolkit's own options (-platform
// xcb, -style fusion, ...) and their values are passed over. Returns nullopt with a message in
// error for an unknown option, a missing or empty value or an unknown source.
std::optional<CommandLine> ParseCommandLine(const QStringList& arguments, QString& error);

// The usage text of --help, from the table.
QString UsageText();

// The options varno-exporter takes: all but --headless (it never has windows) and the words.
bool ExporterTakes(const OptionSpec& spec);

// The usage text of varno-exporter --help, from the same table.
QString ExporterUsageText();

// Text for troff: backslashes and minus signs escaped, no control line by accident.
QString TroffText(QString text);

// The options as manual-page (troff) text for the OPTIONS section, from the table; with
// exporter, those of varno-exporter.
QString ManualOptions(bool exporter = false);
