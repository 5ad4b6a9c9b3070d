// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers in captions in the locale's form, the translations chosen by the locale, and the
// display platform chosen on a Wayland session.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include "DisplayPlatform.h"
#include "Translations.h"

namespace {

// Each case pairs a caption and a locale with the text the caption is expected to become; name
// becomes the test's name through the lambda given to INSTANTIATE_TEST_SUITE_P, so it must hold
// only letters, digits and underscores.
struct NumbersCase {
  const char* name;
  QLocale locale;
  const char* caption;
  const char* expected;
};

class CaptionNumbers : public ::testing::TestWithParam<NumbersCase> {};

TEST_P(CaptionNumbers, TakeTheLocalesDecimalSeparator) {
  const NumbersCase& c = GetParam();
  EXPECT_EQ(platform::LocaleNumbers(QString::fromUtf8(c.caption), c.locale), QString::fromUtf8(c.expected));
}

// Both constants are shared by the caption cases and the translation cases below.
const QLocale kGerman(QLocale::German, QLocale::Germany);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

// Only a dot with a digit on each side is expected to change: "Version 2." and ".5 V" keep theirs,
// and "1.5 to 12.25" changes both numbers. English in Denmark expects a comma, so the separator is
// expected to follow the country as well as the language.
INSTANTIATE_TEST_SUITE_P(
    Captions, CaptionNumbers,
    ::testing::Values(NumbersCase{"GermanVoltage", kGerman, "+3.3v:", "+3,3v:"},
                      NumbersCase{"EnglishVoltage", kEnglish, "+3.3v:", "+3.3v:"},
                      NumbersCase{"DanishEnglishHasAComma", QLocale(QLocale::English, QLocale::Denmark), "+3.3v:", "+3,3v:"},
                      NumbersCase{"AbbreviationDotStays", kGerman, "CPU Temp. Adj.", "CPU Temp. Adj."},
                      NumbersCase{"DotAfterADigitAtTheEndStays", kGerman, "Version 2.", "Version 2."},
                      NumbersCase{"DotBeforeADigitAtTheStartStays", kGerman, ".5 V", ".5 V"},
                      NumbersCase{"EveryNumber", kGerman, "1.5 to 12.25", "1,5 to 12,25"},
                      NumbersCase{"NoNumber", kGerman, "Voltages:", "Voltages:"}),
    [](const ::testing::TestParamInfo<NumbersCase>& info) { return std::string(info.param.name); });

// Removes what InstallTranslations installed: its translators belong to the application object.
void RemoveTranslations() {
  // Runs after every case, so a translation installed by one case cannot answer the Exit lookup of
  // the next one.
  for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

// folderGiven says whether the build's translation folder is searched after the temporary folder;
// found is the expected return value of InstallTranslations.
struct TranslationCase {
  const char* name;
  QLocale locale;
  bool folderGiven;
  bool found;
  const char* exit;  // the main window's Exit button in that language
};

class Translations : public ::testing::TestWithParam<TranslationCase> {
 protected:
  // Without this, a German case followed by GermanWithoutTheFolder would still see "Ende" from the
  // translators installed earlier.
  void TearDown() override { RemoveTranslations(); }
};

TEST_P(Translations, ChosenByTheLocale) {
  const TranslationCase& c = GetParam();
  const QString folder = QStringLiteral(VARNO_TRANSLATIONS_DIR);
  // The temporary folder comes first in both lists, so a case with folderGiven false searches that
  // folder alone and expects nothing to be found.
  const QStringList folders = c.folderGiven ? QStringList{QDir::tempPath(), folder} : QStringList{QDir::tempPath()};
  EXPECT_EQ(platform::InstallTranslations(c.locale, folders), c.found);
  // With no translator for context Form1, QCoreApplication::translate returns the source text, so
  // the English and folderless cases expect "Exit".
  EXPECT_EQ(QCoreApplication::translate("Form1", "Exit"), QString::fromUtf8(c.exit));
}

// The Austrian case expects the German text, so a country without its own file falls back to its
// language.
INSTANTIATE_TEST_SUITE_P(
    Locales, Translations,
    ::testing::Values(TranslationCase{"German", kGerman, true, true, "Ende"},
                      TranslationCase{"AustrianFallsBackToGerman", QLocale(QLocale::German, QLocale::Austria), true,
                                      true, "Ende"},
                      TranslationCase{"French", QLocale(QLocale::French, QLocale::France), true, true, "Quitter"},
                      TranslationCase{"EnglishNeedsNone", kEnglish, true, false, "Exit"},
                      TranslationCase{"GermanWithoutTheFolder", kGerman, false, false, "Exit"}),
    [](const ::testing::TestParamInfo<TranslationCase>& info) { return std::string(info.param.name); });

// qpa, wayland, display and session are passed unchanged to ChooseDisplayPlatform; nullptr means
// unset, and "" is kept as a distinct value so that empty can be told apart from unset.
struct PlatformCase {
  const char* name;
  const char* qpa;
  const char* wayland;
  const char* display;
  const char* session;
  const char* platform;  // what QT_QPA_PLATFORM is set to; "" leaves it
  bool noPlacement;
};

class DisplayPlatform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(DisplayPlatform, ChoiceByTheEnvironment) {
  const PlatformCase& c = GetParam();
  const platform::DisplayPlatformChoice choice = platform::ChooseDisplayPlatform(c.qpa, c.wayland, c.display, c.session);
  EXPECT_EQ(choice.platform, c.platform);
  EXPECT_EQ(choice.noPlacement, c.noPlacement);
}

// Worked through the cases: a Wayland session with DISPLAY ":0" expects "xcb" and placement kept;
// with no display or an empty one it expects "wayland" and noPlacement. A qpa the user set is left
// alone (""), and noPlacement follows it when it names wayland first. An empty qpa counts as
// unset.
INSTANTIATE_TEST_SUITE_P(
    Sessions, DisplayPlatform,
    ::testing::Values(
        PlatformCase{"X11", nullptr, nullptr, ":0", "x11", "", false},
        PlatformCase{"NoDisplayAtAll", nullptr, nullptr, nullptr, nullptr, "", false},
        PlatformCase{"WaylandWithXWayland", nullptr, "wayland-0", ":0", "wayland", "xcb", false},
        PlatformCase{"WaylandWithoutXWayland", nullptr, "wayland-0", nullptr, "wayland", "wayland", true},
        PlatformCase{"EmptyDisplayIsNoXWayland", nullptr, "wayland-0", "", nullptr, "wayland", true},
        PlatformCase{"WaylandSessionTypeOnly", nullptr, nullptr, ":1", "wayland", "xcb", false},
        PlatformCase{"EmptyPlatformIsUnset", "", "wayland-0", ":0", nullptr, "xcb", false},
        PlatformCase{"UserChoseWayland", "wayland", "wayland-0", ":0", "wayland", "", true},
        PlatformCase{"UserChoseWaylandFirst", "wayland;xcb", "wayland-0", ":0", nullptr, "", true},
        PlatformCase{"UserChoseXcb", "xcb", "wayland-0", nullptr, nullptr, "", false},
        PlatformCase{"UserChoseOffscreen", "offscreen", "wayland-0", nullptr, nullptr, "", false}),
    [](const ::testing::TestParamInfo<PlatformCase>& info) { return std::string(info.param.name); });

}  // namespace
