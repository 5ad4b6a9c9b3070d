// Where the program's other windows open on a desktop of two monitors (1920x1080 and, to its
// right, 2560x1440, under openbox): with no place of their own yet, the history window and the
// alarm log open on the monitor's screen, beside the monitor, never under it.
#include <gtest/gtest.h>

#include <QFile>
#include <QDir>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <optional>
#include <string>

#include "Desktop.h"

namespace {

const QString kMain = QStringLiteral("VARNO Monitor");
const QRect kLeftMonitor(0, 0, 1920, 1080);
const QRect kRightMonitor(1920, 0, 2560, 1440);

struct OpenedCase {
  const char* name;
  const char* mnemonic;  // of its entry in the main window's context menu
  const char* title;
};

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
  desktop.key(QStringLiteral("shift+F10"));
  QThread::msleep(400);
  desktop.key(QString::fromLatin1(c.mnemonic));
  const auto opened = desktop.waitForViewable(QString::fromLatin1(c.title), 10000);
  ASSERT_TRUE(opened) << run.output().toStdString();
  QThread::msleep(500);
  const QRect window = desktop.frameGeometry(*opened);
  EXPECT_TRUE(kRightMonitor.contains(window)) << "on the monitor's screen";
  EXPECT_FALSE(window.intersects(monitor)) << "never under the monitor";
  EXPECT_LE(std::abs(window.top() - monitor.top()), 40) << "level with the monitor";
  EXPECT_TRUE(desktop.screenshot(QDir::temp().filePath(QStringLiteral("varno-e2e-beside-%1.png").arg(QString::fromLatin1(c.name)))));

  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Program, BesideTheMonitor,
                         ::testing::Values(OpenedCase{"History", "h", "History"},
                                           OpenedCase{"AlarmLog", "l", "Alarm log"}),
                         [](const ::testing::TestParamInfo<OpenedCase>& info) { return std::string(info.param.name); });

}  // namespace
