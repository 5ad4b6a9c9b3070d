// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's modules are looked for, and what loading one says when it fails.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "PluginModule.h"

namespace {

// A relative path: the Installed case expects it joined to the program's folder with the ".."
// steps removed by cleanPath.
constexpr const char* kInstalled = "../lib/varno/plugin-module-test.so";

enum class Module { Beside, Absent };
enum class Found { Override, Beside, Installed };

struct PathCase {
  const char* name;
  const char* overridePath;  // "" for none
  Module module;             // whether the file sits beside the program
  Found expected;
};

// A file beside the test program stands for a module in a build tree; its name is this
// process's own, as the cases run side by side.
class PluginModulePath : public ::testing::TestWithParam<PathCase> {
 protected:
  // The process id in both names keeps test processes running side by side from touching each
  // other's file; the absent name is never created.
  void SetUp() override {
    const QString tag = QString::number(QCoreApplication::applicationPid());
    beside_ = QStringLiteral("plugin-module-test-%1.so").arg(tag);
    absent_ = QStringLiteral("plugin-module-test-%1-absent.so").arg(tag);
    QFile file(programDir().filePath(beside_));
    // An ASSERT in SetUp ends the case before the test body runs if the file beside the program
    // cannot be created.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Removes the file after each case so none is left beside the program.
  void TearDown() override { QFile::remove(programDir().filePath(beside_)); }
  static QDir programDir() { return QDir(QCoreApplication::applicationDirPath()); }

  QString beside_, absent_;
};

// The search is given only bare file names, and a file found beside the program is expected back
// as a full path in the program's folder.
TEST_P(PluginModulePath, OverrideThenBesideTheProgramThenInstalled) {
  const PathCase& c = GetParam();
  const QString overridePath = QString::fromLatin1(c.overridePath);
  QString expected;
  switch (c.expected) {
    case Found::Override: expected = overridePath; break;
    case Found::Beside: expected = programDir().filePath(beside_); break;
    case Found::Installed: expected = QDir::cleanPath(programDir().filePath(QString::fromLatin1(kInstalled))); break;
  }
  // Module::Absent swaps in the name never created, so the search must move past the program's
  // folder.
  EXPECT_EQ(platform::PluginModulePath(overridePath, c.module == Module::Beside ? beside_ : absent_,
                                       QString::fromLatin1(kInstalled)),
            expected);
}

INSTANTIATE_TEST_SUITE_P(
    Search, PluginModulePath,
    ::testing::Values(PathCase{"OverrideWinsOverAFileBeside", "/opt/test/mine.so", Module::Beside, Found::Override},
                      PathCase{"OverrideWhenNothingIsBeside", "/opt/test/mine.so", Module::Absent, Found::Override},
                      PathCase{"BesideTheProgram", "", Module::Beside, Found::Beside},
                      PathCase{"InstalledPlaceCleaned", "", Module::Absent, Found::Installed}),
    [](const auto& info) { return std::string(info.param.name); });

// The loader's message in error is expected to name the file that could not be loaded.
TEST(PluginEntry, MissingModuleGivesNoEntryAndTheLoadersReason) {
  QString error;
  EXPECT_EQ(platform::ResolvePluginEntry(QStringLiteral("/nonexistent/varno-none.so"), "entry", &error), nullptr);
  EXPECT_TRUE(error.contains(QStringLiteral("varno-none.so"))) << error.toStdString();
}

// Loading the built module succeeds, yet an unknown symbol in it still yields nullptr.
TEST(PluginEntry, FoundByItsSymbolInABuiltModule) {
  QString error;
  EXPECT_NE(platform::ResolvePluginEntry(QStringLiteral(VARNO_AUDIO_MODULE), "varno_audio_module", &error), nullptr)
      << error.toStdString();
  EXPECT_EQ(platform::ResolvePluginEntry(QStringLiteral(VARNO_AUDIO_MODULE), "varno_no_such_entry", &error), nullptr);
}

}  // namespace
