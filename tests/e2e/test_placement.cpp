// SPDX-License-Identifier: GPL-3.0-or-later
// Where the program's other windows open on a desktop of two monitors (1920x1080 and, to its
// right, 2560x1440, under openbox) while the main window is on the second: with no place of their
// own yet, the history window and the alarm log open beside it, never under it; the settings
// dialog and the mini window at the lower-left corner of its screen (not of the first one).
#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>

#include "Desktop.h"

namespace {

const QString kMain = QStringLiteral("VARNO Monitor");
const QRect kLeftMonitor(0, 0, 1920, 1080);
const QRect kRightMonitor(1920, 0, 2560, 1440);

struct OpenedCase {
  const char* name;
  const char* mnemonic;  // of its entry in the main window's context menu (empty: a button)
  QPoint button;         // else the button's centre in the main window
  const char* title;
  bool beside;  // beside the main window; else at the lower-left corner of its screen
};
void PrintTo(const OpenedCase& c, std::ostream* out) { *out << c.name; }

class BesideTheMonitor : public ::testing::TestWithParam<OpenedCase> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display with openbox";
    ASSERT_TRUE(desktop.setMonitors({QStringLiteral("1920x1080+0+0"), QStringLiteral("2560x1440+1920+0")}))
        << "xrandr cannot set the monitors";
    ASSERT_TRUE(dir.isValid());
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  Desktop desktop{Desktop::Manager::Openbox, QStringLiteral("4480x1440")};
  QTemporaryDir dir;
};

TEST_P(BesideTheMonitor, OpensOnTheMonitorsScreenBesideIt) {
  const OpenedCase& c = GetParam();
  // The main window's place is on the right monitor (Bottom counts from the primary screen's
  // lower edge, 1080 pixels down: 300 puts the window's lower edge 780 pixels down).
  QFile settings(path("VARNO.INI"));
  ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
  settings.write("[Settings]\r\nUpdate=250\r\nAlOntop=True\r\nPos_LEFT=2500\r\nPos_BOTTOM=300\r\n");
  settings.close();
  ProgramRun run(desktop, dir.path(), {QStringLiteral("--simulate")});
  const auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  QThread::msleep(500);
  const QRect monitor = desktop.frameGeometry(*main);
  ASSERT_TRUE(kRightMonitor.contains(monitor)) << "the stored place wins";

  const QPoint inside = desktop.geometry(*main).topLeft() + QPoint(60, 60);
  desktop.click(inside.x(), inside.y());  // activates it
  QThread::msleep(200);
  if (*c.mnemonic != '\0') {
    desktop.key(QStringLiteral("shift+F10"));
    QThread::msleep(400);
    desktop.key(QString::fromLatin1(c.mnemonic));
  } else {
    const QPoint at = desktop.geometry(*main).topLeft() + c.button;
    desktop.click(at.x(), at.y());
  }
  const auto opened = desktop.waitForViewable(QString::fromLatin1(c.title), 10000);
  ASSERT_TRUE(opened) << run.output().toStdString();
  QThread::msleep(500);
  const QRect window = desktop.frameGeometry(*opened);
  EXPECT_TRUE(kRightMonitor.contains(window)) << "on the monitor's screen";
  if (c.beside) {
    EXPECT_FALSE(window.intersects(monitor)) << "never under the monitor";
    EXPECT_LE(std::abs(window.top() - monitor.top()), 40) << "level with the monitor";
  } else {
    EXPECT_EQ(window.left(), kRightMonitor.left());
    EXPECT_EQ(window.bottom(), kRightMonitor.bottom());
  }
  EXPECT_TRUE(desktop.screenshot(QDir::temp().filePath(QStringLiteral("varno-e2e-beside-%1.png").arg(QString::fromLatin1(c.name)))));

  // Ended with a close request to the main window: once the dialog (modal) is closed, or back
  // from the mini window.
  if (c.title == std::string("Settings")) {
    desktop.sendCloseRequest(*opened);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.isViewable(*opened); }, 5000));
  }
  if (!desktop.isViewable(*main)) {
    const QPoint back = desktop.geometry(*opened).topLeft() + QPoint(5 + 98 + 11, 5 + 4 + 10);
    desktop.click(back.x(), back.y());
    ASSERT_TRUE(desktop.waitForViewable(kMain, 3000));
  }
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Program, BesideTheMonitor,
                         ::testing::Values(OpenedCase{"History", "h", {}, "History", true},
                                           OpenedCase{"AlarmLog", "l", {}, "Alarm log", true},
                                           OpenedCase{"Sensors", "n", {}, "Sensors", true},
                                           OpenedCase{"SettingsDialog", "", {147 + 15, 195 + 15}, "Settings", false},
                                           OpenedCase{"MiniWindow", "", {6 + 97 + 11, 107 + 4 + 10}, "VARNO", false}),
                         [](const ::testing::TestParamInfo<OpenedCase>& info) { return std::string(info.param.name); });

}  // namespace
