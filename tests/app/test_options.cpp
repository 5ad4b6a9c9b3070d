// SPDX-License-Identifier: GPL-3.0-or-later
// The command line as users type it: both value forms, short options, the toolkit's own
// options passed over, words kept, and what is refused.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "CommandLineOptions.h"
#include "SourceSelection.h"

namespace {

QStringList Split(const char* text) { return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

struct Accepted {
  const char* arguments;
  // What must come out (only the fields a case is about are compared).
  bool help = false, version = false, simulate = false, json = false, headless = false, serve = false;
  const char* boardFile = nullptr;
  const char* settingsFile = nullptr;
  const char* sensorsConfig = nullptr;
  const char* serveAt = nullptr;
  std::optional<SourceKind> source = std::nullopt;
  const char* words = "";
};

class AcceptedLine : public ::testing::TestWithParam<Accepted> {};

TEST_P(AcceptedLine, GivesWhatWasAskedFor) {
  const Accepted& c = GetParam();
  QString error;
  const auto line = ParseCommandLine(Split(c.arguments), error);
  ASSERT_TRUE(line) << error.toStdString();
  EXPECT_EQ(line->help, c.help);
  EXPECT_EQ(line->version, c.version);
  EXPECT_EQ(line->simulate, c.simulate);
  EXPECT_EQ(line->json, c.json);
  EXPECT_EQ(line->headless, c.headless);
  EXPECT_EQ(line->serve, c.serve);
  auto same = [](const std::optional<std::string>& got, const char* want) {
    return want == nullptr ? !got.has_value() : got == std::string(want);
  };
  EXPECT_TRUE(same(line->boardFile, c.boardFile)) << line->boardFile.value_or("(none)");
  EXPECT_TRUE(same(line->settingsFile, c.settingsFile)) << line->settingsFile.value_or("(none)");
  EXPECT_TRUE(same(line->sensorsConfig, c.sensorsConfig)) << line->sensorsConfig.value_or("(none)");
  EXPECT_TRUE(same(line->serveAt, c.serveAt)) << line->serveAt.value_or("(none)");
  EXPECT_EQ(line->source, c.source);
  EXPECT_EQ(line->words.join(QLatin1Char(' ')).toStdString(), c.words);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AcceptedLine,
    ::testing::Values(
        Accepted{.arguments = ""}, Accepted{.arguments = "-h", .help = true},
        Accepted{.arguments = "--help", .help = true}, Accepted{.arguments = "-v", .version = true},
        Accepted{.arguments = "--version", .version = true},
        // A required value after "=" or as the next argument.
        Accepted{.arguments = "--settings=/tmp/a.ini", .settingsFile = "/tmp/a.ini"},
        Accepted{.arguments = "--settings /tmp/a.ini MINI", .settingsFile = "/tmp/a.ini", .words = "MINI"},
        Accepted{.arguments = "--sensors-config /etc/x.conf", .sensorsConfig = "/etc/x.conf"},
        Accepted{.arguments = "--source ports", .source = SourceKind::Ports},
        Accepted{.arguments = "--source=HWMON", .source = SourceKind::Hwmon},
        // An optional value only after "=": a word after the switch stays a word.
        Accepted{.arguments = "--simulate MINI", .simulate = true, .words = "MINI"},
        Accepted{.arguments = "--simulate=board.txt", .simulate = true, .boardFile = "board.txt"},
        Accepted{.arguments = "--serve --headless", .headless = true, .serve = true},
        Accepted{.arguments = "--serve=0.0.0.0:9100 --json", .json = true, .serve = true, .serveAt = "0.0.0.0:9100"},
        // The toolkit's own options and their values are left to the toolkit.
        Accepted{.arguments = "-platform offscreen -style=fusion -reverse mini", .words = "mini"},
        // After "--" everything is a word.
        Accepted{.arguments = "-- --help MINI", .words = "--help MINI"},
        // The last of a repeated option wins.
        Accepted{.arguments = "--settings=a.ini --settings=b.ini", .settingsFile = "b.ini"}),
    [](const ::testing::TestParamInfo<Accepted>& info) {
      // The arguments as the case's name: letters and digits only.
      std::string name = std::to_string(info.index) + "_";
      for (const char c : std::string(info.param.arguments)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST(RefusedLine, SaysWhatIsWrong) {
  struct Case {
    const char* arguments;
    const char* inMessage;
  };
  for (const Case& c : {Case{"--frobnicate", "unknown option '--frobnicate'"},
                        Case{"--frobnicate=3", "unknown option '--frobnicate=3'"},
                        Case{"-x", "unknown option '-x'"},
                        Case{"--source", "Missing value"},
                        Case{"--source=lm78", "unknown source in '--source=lm78'"},
                        Case{"--sensors-config=", "--sensors-config needs a value"}}) {
    QString error;
    EXPECT_FALSE(ParseCommandLine(Split(c.arguments), error)) << c.arguments;
    EXPECT_TRUE(error.contains(QLatin1String(c.inMessage))) << c.arguments << ": " << error.toStdString();
  }
}

TEST(Usage, ListsEveryOptionOfTheTableInBothPlaces) {
  const QString usage = UsageText();
  const QString manual = ManualOptions();
  for (const OptionSpec& spec : ProgramOptions()) {
    const QString name = QStringLiteral("--") + QLatin1String(spec.longName);
    EXPECT_TRUE(usage.contains(name)) << spec.longName;
    EXPECT_TRUE(manual.contains(TroffText(name))) << spec.longName;
  }
  // Every line of --help fits a terminal of 80 columns.
  for (const QString& line : usage.split(QLatin1Char('\n'))) EXPECT_LE(line.size(), 80) << line.toStdString();
}

// varno-exporter's --help and manual list exactly the options it takes: --headless and the
// MINI word belong to the program with windows, and the end of the options would only let
// words in, which it refuses.
TEST(Usage, ExporterListsOnlyWhatItTakes) {
  const QString usage = ExporterUsageText();
  const QString manual = ManualOptions(/*exporter=*/true);
  for (const OptionSpec& spec : ProgramOptions()) {
    const QString name = QStringLiteral("--") + QLatin1String(spec.longName);
    const bool takes = QLatin1String(spec.longName) != QLatin1String("headless");
    EXPECT_EQ(usage.contains(name), takes) << spec.longName;
    EXPECT_EQ(manual.contains(TroffText(name)), takes) << spec.longName;
  }
  for (const QString& text : {usage, manual}) {
    EXPECT_FALSE(text.contains(QLatin1String("MINI"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("end of the options"), Qt::CaseInsensitive)) << text.toStdString();
  }
  for (const QString& line : usage.split(QLatin1Char('\n'))) EXPECT_LE(line.size(), 80) << line.toStdString();
}

}  // namespace
