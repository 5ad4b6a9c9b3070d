// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard as a user meets it under a real window manager (openbox, which turns Alt+F4 into
// a close request): Alt+F4 on the monitor is Exit, the close control is not; in the settings
// dialog Esc clears a field and then cancels, Return on a check box saves.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "Desktop.h"

namespace {

const QString kMain = QStringLiteral("VARNO Monitor");
const QString kDialog = QStringLiteral("Settings");
const QPoint kSettingsButton(147 + 15, 195 + 15);
// Client positions in the settings dialog: the refresh interval and the CPU limit.
const QPoint kIntervalField(201 + 34, 6 + 11);
const QPoint kMaxCpuField(8 + 122 + 23, 122 + 36 + 11);

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display with openbox";
    ASSERT_TRUE(dir.isValid());
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  void writeSettings(QByteArray lines) const {
    lines.replace("\n", "\r\n");
    QFile file(path("VARNO.INI"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\r\n" + lines);
  }
  QByteArray settings() const { return readFile(path("VARNO.INI")); }
  std::unique_ptr<ProgramRun> start() {
    QFile board(path("board.txt"));
    if (board.open(QIODevice::WriteOnly)) board.write("lm75 = 40\nreg.27 = 30\n");
    return std::make_unique<ProgramRun>(desktop, dir.path(), QStringList{QStringLiteral("--simulate=") + path("board.txt")});
  }
  void clickIn(unsigned long window, QPoint client) const {
    const QPoint p = desktop.geometry(window).topLeft() + client;
    desktop.click(p.x(), p.y());
  }
  bool waitUntilGone(unsigned long window) const {
    return QTest::qWaitFor([&] { return !desktop.isViewable(window); }, 5000);
  }

  Desktop desktop{Desktop::Manager::Openbox};
  QTemporaryDir dir;
};

struct CloseCase {
  const char* name;
  bool altF4;         // Alt+F4 pressed as a person does; otherwise the close control's request
  bool storesPlace;
};
void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.name; }

class ClosingTheMonitor : public KeyboardTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingTheMonitor, EndsWithCodeZeroAndStoresThePlaceOnlyForAltF4) {
  const CloseCase& c = GetParam();
  writeSettings("Update=100\nAlOntop=False\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run->output().toStdString();
  QThread::msleep(300);
  desktop.activate(*main);
  if (c.altF4)
    desktop.keyWhileHolding(QStringLiteral("alt"), QStringLiteral("F4"), 300);
  else
    desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0)) << run->output().toStdString();
  const QByteArray stored = settings();
  // No place stored before: the window sat at the screen's lower-left corner.
  EXPECT_EQ(stored.contains("Pos_LEFT=0\r\n") && stored.contains("Pos_BOTTOM=0\r\n"), c.storesPlace)
      << stored.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Program, ClosingTheMonitor,
                         ::testing::Values(CloseCase{"AltF4IsExit", true, true},
                                           CloseCase{"CloseControlStoresNothing", false, false}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });

TEST_F(KeyboardTest, SettingsDialogEscClearsThenCancelsAndReturnOnACheckBoxSaves) {
  writeSettings("Update=100\nAlOntop=False\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run->output().toStdString();
  QThread::msleep(300);

  // Opened as it always was (the focus on no field, so the fields keep their colour): Esc is Cancel.
  clickIn(*main, kSettingsButton);
  auto dialog = desktop.waitForViewable(kDialog, 5000);
  ASSERT_TRUE(dialog);
  QThread::msleep(300);
  desktop.key(QStringLiteral("Escape"));
  ASSERT_TRUE(waitUntilGone(*dialog)) << "Esc cancels";
  EXPECT_FALSE(settings().contains("MaxCPUT=")) << "Cancel stores no field: " << settings().toStdString();
  QThread::msleep(300);

  // In a field with a text the first Esc empties the field, the second cancels.
  clickIn(*main, kSettingsButton);
  dialog = desktop.waitForViewable(kDialog, 5000);
  ASSERT_TRUE(dialog);
  QThread::msleep(300);
  clickIn(*dialog, kMaxCpuField);
  desktop.key(QStringLiteral("Escape"));
  QThread::msleep(300);
  EXPECT_TRUE(desktop.isViewable(*dialog)) << "the first Esc only clears the field";
  desktop.key(QStringLiteral("Escape"));
  ASSERT_TRUE(waitUntilGone(*dialog)) << "the second Esc cancels";
  EXPECT_FALSE(settings().contains("MaxCPUT=")) << settings().toStdString();
  QThread::msleep(300);

  // Tab from the top field follows the dialog down: the correction, then the Celsius box; Return
  // there is Save, and leaves the box as it was.
  clickIn(*main, kSettingsButton);
  dialog = desktop.waitForViewable(kDialog, 5000);
  ASSERT_TRUE(dialog);
  QThread::msleep(300);
  clickIn(*dialog, kIntervalField);
  desktop.key(QStringLiteral("Tab"));
  desktop.key(QStringLiteral("Tab"));
  desktop.key(QStringLiteral("Return"));
  ASSERT_TRUE(waitUntilGone(*dialog)) << "Return on the check box saves";
  EXPECT_TRUE(settings().contains("MaxCPUT=85\r\n")) << settings().toStdString();
  EXPECT_TRUE(settings().contains("MesUnits=True\r\n")) << "the box itself is not toggled by Return";

  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

}  // namespace
