// SPDX-License-Identifier: GPL-3.0-or-later
// The program's options: one table for parsing, --help and the manual page.
#include "CommandLineOptions.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <array>

#include "MessageText.h"
#include "SourceSelection.h"

namespace {

// Each entry gives the short name, the long name, the value's name, whether that value is
// optional, and the help. The table's order is the order of --help and the manual page, and
// ParseCommandLine keeps its QCommandLineOption objects at the same indexes, so an entry's
// position ties it to its parsed option.
constexpr std::array kOptions{
    OptionSpec{nullptr, "simulate", "FILE", true,
               "Read a simulated mainboard instead of the real ports. With FILE its values come from that "
               "text file, read again when it changes."},
    OptionSpec{nullptr, "source", "SOURCE", false,
               "Where the readings come from: auto or hwmon (the kernel's sensors) or ports (the LM78 "
               "through the I/O ports). Wins over the Source setting; --simulate wins over both."},
    OptionSpec{nullptr, "sensors-config", "FILE", false,
               "Read the kernel's sensors with this sensors configuration instead of /etc/sensors3.conf "
               "and /etc/sensors.d. Wins over the SensorsConfig setting."},
    OptionSpec{nullptr, "list-sensors", nullptr, false,
               "List the kernel's sensors with their labels, values and the readings they feed, then "
               "exit. Needs no display."},
    OptionSpec{nullptr, "sensors", nullptr, false,
               "Open the Sensors window at the start: every device and input the kernel reports."},
    OptionSpec{nullptr, "settings", "FILE", false, "Keep the settings in FILE."},
    OptionSpec{nullptr, "json", nullptr, false,
               "Print one pass of readings as JSON and exit. Needs no display."},
    OptionSpec{nullptr, "serve", "ADDRESS:PORT", true,
               "Serve /metrics (Prometheus) and /readings.json over HTTP, by default on "
               "127.0.0.1:9873. Wins over the Serve setting."},
    OptionSpec{nullptr, "headless", nullptr, false,
               "No windows: the monitoring cycle, the export and the alarms (as lines on standard "
               "error) run until SIGTERM, SIGINT or SIGHUP. Needs no display."},
    OptionSpec{"h", "help", nullptr, false, "Show this help and exit."},
    OptionSpec{"v", "version", nullptr, false, "Show the version and exit."},
};

// How much of an argument a message quotes; control characters are escaped.
constexpr std::size_t kQuotedArgumentChars = 80;

// TextForMessage works on std::string, so the argument makes a round trip through UTF-8 before it
// is cut and escaped.
QString Quoted(const QString& argument) {
  return QString::fromStdString(TextForMessage(argument.toStdString(), kQuotedArgumentChars));
}

constexpr const char* kEndOfOptionsHelp = "End of the options: every argument after it is a word.";

// The toolkit reads these itself from the command line (QGuiApplication, QApplication, xcb).
constexpr std::array kToolkitOptionsWithValue{"platform", "platformpluginpath", "platformtheme", "plugin",
                                              "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                              "display", "geometry", "style", "stylesheet", "name", "title",
                                              "visual"};
// These take no value, so nothing after them is skipped, even when written as "-sync=1".
constexpr std::array kToolkitSwitches{"reverse", "widgetcount", "nograb", "dograb", "sync", "qmljsdebugger"};

// "-name" or "-name=value" for one of the toolkit's own options; takesValue tells whether the
// value follows as the next argument.
bool IsToolkitOption(const QString& argument, bool& takesValue) {
  // Only single-dash words count. "--platform" is left to the parser, which rejects it as unknown,
  // and a lone "-" matches no name.
  if (!argument.startsWith(QLatin1Char('-')) || argument.startsWith(QLatin1String("--"))) return false;
  const qsizetype equals = argument.indexOf(QLatin1Char('='));
  // The name lies between the dash and any '='. With "-platform=xcb", equals is 9 and mid(1, 8)
  // gives "platform"; with "-platform", mid(1, -1) gives the rest, the same name.
  const QString name = argument.mid(1, equals < 0 ? -1 : equals - 1);
  for (const char* option : kToolkitOptionsWithValue) {
    if (name == QLatin1String(option)) {
      // With "=value" the value is inside the same argument; without it, ParseCommandLine skips
      // the next argument as the value.
      takesValue = equals < 0;
      return true;
    }
  }
  for (const char* option : kToolkitSwitches) {
    if (name == QLatin1String(option)) {
      takesValue = false;
      return true;
    }
  }
  return false;
}

// Short name first, then long, both as names of the same QCommandLineOption, so "-h" and "--help"
// set one option.
QStringList NamesOf(const OptionSpec& spec) {
  QStringList names;
  if (spec.shortName != nullptr) names << QString::fromLatin1(spec.shortName);
  names << QString::fromLatin1(spec.longName);
  return names;
}

// The option as --help writes it: "-h, --help", "--simulate[=FILE]", "--source=SOURCE".
QString Synopsis(const OptionSpec& spec) {
  QString text = spec.shortName != nullptr ? QStringLiteral("-%1, ").arg(QLatin1String(spec.shortName)) : QString();
  text += QStringLiteral("--") + QLatin1String(spec.longName);
  if (spec.valueName != nullptr) {
    text += spec.valueOptional ? QStringLiteral("[=%1]").arg(QLatin1String(spec.valueName))
                               : QStringLiteral("=%1").arg(QLatin1String(spec.valueName));
  }
  return text;
}

// One entry of --help: the synopsis, then the help wrapped into a column.
void AppendUsageEntry(QString& out, const QString& synopsis, const QString& help) {
  constexpr int kIndent = 20;
  constexpr int kWidth = 80;
  QString line = QStringLiteral("  ") + synopsis;
  // A synopsis that leaves no space before column 20 gets a line of its own, and its help starts
  // on the next line at the indent. "  --sensors-config=FILE" (23 characters) does so; "  -h,
  // --help" (12) is padded to 20 and the help follows on the same line.
  if (line.size() + 1 > kIndent) {
    out += line + QLatin1Char('\n');
    line.clear();
  }
  line = line.leftJustified(kIndent, QLatin1Char(' '));
  bool first = true;
  for (const QString& word : help.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    // A word that would pass column 80 starts a new indented line. The first word of a line is
    // always placed, so a word longer than the column overflows instead of wrapping forever.
    // Resetting first keeps a space off the start of the new line.
    if (!first && line.size() + 1 + word.size() > kWidth) {
      out += line + QLatin1Char('\n');
      line = QString(kIndent, QLatin1Char(' '));
      first = true;
    }
    line += (first ? QString() : QStringLiteral(" ")) + word;
    first = false;
  }
  // The last line is always written, so an empty help still gives the synopsis padded to the
  // indent.
  out += line + QLatin1Char('\n');
}

}  // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const OptionSpec> ProgramOptions() { return kOptions; }

// Backslashes are escaped before the hyphens get their own backslashes; the other order would
// double those into "\e-". A leading '.' or '\'' would make troff read the line as a request, and
// the zero-width "\&" prevents that. Only the start of the whole text is checked.
QString TroffText(QString text) {
  text.replace(QLatin1Char('\\'), QLatin1String("\\e"));
  text.replace(QLatin1Char('-'), QLatin1String("\\-"));
  if (text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('\''))) text.prepend(QLatin1String("\\&"));
  return text;
}

// The arguments come without the program's name; the parser takes the first entry of prepared as
// that name. On an unknown option, a parser error, an unknown source or an empty --sensors-config,
// error is set and nothing is returned.
std::optional<CommandLine> ParseCommandLine(const QStringList& arguments, QString& error) {
  // The toolkit's options are left to the toolkit, and a switch whose value is optional is made
  // "--name=", so that a word after it stays a word (--simulate MINI).
  QStringList prepared{QStringLiteral("varno")};
  // After the first "--", arguments are passed on untouched. The "--" itself also reaches the
  // parser, which ends its options there too.
  bool ended = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments.at(i);
    if (!ended && argument == QLatin1String("--")) ended = true;
    bool takesValue = false;
    if (!ended && IsToolkitOption(argument, takesValue)) {
      // "-platform xcb" drops both arguments. A "-platform" at the end moves i past the end and
      // the loop stops.
      if (takesValue) ++i;
      continue;
    }
    QString item = argument;
    if (!ended) {
      for (const OptionSpec& spec : kOptions) {
        // "--simulate MINI" becomes "--simulate=" and "MINI", so the word stays positional and
        // simulate gets an empty value instead of taking MINI as its file.
        if (spec.valueOptional && argument == QStringLiteral("--") + QLatin1String(spec.longName)) item += QLatin1Char('=');
      }
    }
    prepared << item;
  }

  QCommandLineParser parser;
  // With this mode "-help" and "-version" are read as their long forms, and "-h" and "-v" still
  // match because they are names of those options.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  std::vector<QCommandLineOption> options;
  for (const OptionSpec& spec : kOptions) {
    options.emplace_back(NamesOf(spec), QString::fromLatin1(spec.help),
                         spec.valueName != nullptr ? QString::fromLatin1(spec.valueName) : QString());
    parser.addOption(options.back());
  }
  if (!parser.parse(prepared)) {
    // The message shows the argument as the user wrote it ("-x", "--x" or "--x=value"), falling
    // back to "--" plus the name when none of these forms is found.
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
      QString shown = QStringLiteral("--") + unknown.first();
      for (const QString& argument : arguments) {
        if (argument == QLatin1Char('-') + unknown.first() || argument == QStringLiteral("--") + unknown.first() ||
            argument.startsWith(QStringLiteral("--") + unknown.first() + QLatin1Char('='))) {
          shown = argument;
          break;
        }
      }
      error = QStringLiteral("varno: unknown option '%1'").arg(Quoted(shown));
    } else {
      error = QStringLiteral("varno: ") + Quoted(parser.errorText());
    }
    return std::nullopt;
  }

  // The index found in kOptions is used into options, which the loop above filled in the same
  // order.
  auto option = [&](const char* name) -> const QCommandLineOption& {
    for (std::size_t i = 0; i < kOptions.size(); ++i) {
      if (QLatin1String(kOptions[i].longName) == QLatin1String(name)) return options[i];
    }
    return options.front();  // not reached: every name asked for is in the table
  };
  // The last of a repeated option wins, as with the settings.
  auto value = [&](const char* name) { return parser.values(option(name)).last(); };
  // An absent option returns true and leaves target untouched. Only a present but empty value
  // ("--sensors-config=") fails.
  auto requiredValue = [&](const char* name, std::optional<std::string>& target) {
    if (!parser.isSet(option(name))) return true;
    const QString text = value(name);
    if (text.isEmpty()) {
      error = QStringLiteral("varno: --%1 needs a value that is not empty").arg(QLatin1String(name));
      return false;
    }
    target = text.toStdString();
    return true;
  };

  CommandLine line;
  line.help = parser.isSet(option("help"));
  line.version = parser.isSet(option("version"));
  // A bare --simulate arrives as "--simulate=", so simulate is set and boardFile stays unset.
  if (parser.isSet(option("simulate"))) {
    line.simulate = true;
    if (!value("simulate").isEmpty()) line.boardFile = value("simulate").toStdString();
  }
  if (parser.isSet(option("source"))) {
    // An empty result means the name is unknown. The message quotes it as "--source=value" however
    // it was written.
    line.source = ParseSourceKind(value("source").toStdString());
    if (!line.source) {
      error = QStringLiteral("varno: unknown source in '%1' (auto, hwmon or ports)")
                  .arg(Quoted(QStringLiteral("--source=") + value("source")));
      return std::nullopt;
    }
  }
  if (!requiredValue("sensors-config", line.sensorsConfig)) return std::nullopt;
  if (parser.isSet(option("settings"))) line.settingsFile = value("settings").toStdString();
  line.listSensors = parser.isSet(option("list-sensors"));
  line.sensorsWindow = parser.isSet(option("sensors"));
  line.json = parser.isSet(option("json"));
  line.headless = parser.isSet(option("headless"));
  // As with --simulate, a bare --serve sets serve and leaves serveAt unset.
  if (parser.isSet(option("serve"))) {
    line.serve = true;
    if (!value("serve").isEmpty()) line.serveAt = value("serve").toStdString();
  }
  // These include every argument after "--" and any word after an option whose value is optional.
  line.words = parser.positionalArguments();
  return line;
}

// MINI comes first, then the options in table order, then "--".
QString UsageText() {
  QString out = QStringLiteral(
      "Usage: varno [options] [MINI]\n"
      "\n"
      "Shows the mainboard's temperatures, fan speeds and supply voltages.\n"
      "\n");
  AppendUsageEntry(out, QStringLiteral("MINI"), QString::fromLatin1(kMiniWordHelp));
  for (const OptionSpec& spec : kOptions) AppendUsageEntry(out, Synopsis(spec), QString::fromLatin1(spec.help));
  AppendUsageEntry(out, QStringLiteral("--"), QString::fromLatin1(kEndOfOptionsHelp));
  out += QStringLiteral(
      "\n"
      "A required value is given as --option=VALUE or --option VALUE, an optional one\n"
      "only as --option=VALUE.\n"
      "Settings are kept in VARNO.INI in the current directory if there is one there,\n"
      "else in $XDG_CONFIG_HOME/varno/VARNO.INI (~/.config/varno/VARNO.INI when\n"
      "XDG_CONFIG_HOME is not set), a folder made when the settings are first saved.\n");
  return out;
}

namespace {

// An option's help for the exporter, which always serves.
QString ExporterHelp(const OptionSpec& spec) {
  // Only serve's help differs for the exporter; every other option keeps the table's text.
  if (QLatin1String(spec.longName) == QLatin1String("serve"))
    return QStringLiteral("Serve at ADDRESS:PORT (wins over the Serve setting); without either, at 127.0.0.1:9873.");
  return QString::fromLatin1(spec.help);
}

}  // namespace

// Every option except headless is taken by the exporter, both in its --help and in its manual
// page.
bool ExporterTakes(const OptionSpec& spec) { return QLatin1String(spec.longName) != QLatin1String("headless"); }

QString ExporterUsageText() {
  QString out = QStringLiteral(
      "Usage: varno-exporter [options]\n"
      "\n"
      "Reads the mainboard's temperatures, fan speeds and supply voltages without\n"
      "windows, serves them at /metrics (Prometheus) and /readings.json, keeps the\n"
      "history file and reports alarms as lines on standard error, until SIGTERM,\n"
      "SIGINT or SIGHUP.\n"
      "\n");
  for (const OptionSpec& spec : kOptions) {
    if (ExporterTakes(spec)) AppendUsageEntry(out, Synopsis(spec), ExporterHelp(spec));
  }
  out += QStringLiteral(
      "\n"
      "A required value is given as --option=VALUE or --option VALUE, an optional one\n"
      "only as --option=VALUE. The settings are those of varno(1), in the same\n"
      "VARNO.INI.\n");
  return out;
}

QString ManualOptions(bool exporter) {
  QString out;
  auto entry = [&out](const QString& tag, const QString& help) {
    // Only the help is escaped; the tag is built with its troff escapes already in place.
    out += QStringLiteral(".TP\n") + tag + QLatin1Char('\n') + TroffText(help) + QLatin1Char('\n');
  };
  // The exporter's page drops the MINI word and the "--" entry, as its usage text does.
  if (!exporter) entry(QStringLiteral("\\fBMINI\\fR"), QString::fromLatin1(kMiniWordHelp));
  for (const OptionSpec& spec : kOptions) {
    if (exporter && !ExporterTakes(spec)) continue;
    QString tag = spec.shortName != nullptr ? QStringLiteral("\\fB\\-%1\\fR, ").arg(QLatin1String(spec.shortName)) : QString();
    // The long name goes through TroffText, so "sensors-config" becomes
    // "\fB\-\-sensors\-config\fR".
    tag += QStringLiteral("\\fB\\-\\-%1\\fR").arg(TroffText(QLatin1String(spec.longName)));
    if (spec.valueName != nullptr) {
      const QString value = QStringLiteral("=\\fI%1\\fR").arg(QLatin1String(spec.valueName));
      tag += spec.valueOptional ? QStringLiteral("[") + value + QStringLiteral("]") : value;
    }
    entry(tag, exporter ? ExporterHelp(spec) : QString::fromLatin1(spec.help));
  }
  if (!exporter) entry(QStringLiteral("\\fB\\-\\-\\fR"), QString::fromLatin1(kEndOfOptionsHelp));
  return out;
}
