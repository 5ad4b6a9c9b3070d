// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest/highest tool tip and the history window in the real program under a window
// manager: a board that warms from 40 to 70 °C and cools again, seen in the graph.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include "Desktop.h"

namespace {

// The main window's CPU temperature bar (client area).
const QPoint kCpuBar(88, 168);
// The CPU fan's value.
const QPoint kCpuFan(96, 64);

bool IsLineRed(QRgb p) { return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60; }
bool IsToolTipYellow(QRgb p) { return qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 170 && qBlue(p) < 235; }

// Whether the program has mapped a file whose name contains part.
bool Maps(qint64 pid, const char* part) {
  return readFile(QStringLiteral("/proc/%1/maps").arg(pid)).contains(part);
}

class HistoryUnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display with openbox";
    ASSERT_TRUE(dir.isValid());
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  void writeFile(const char* name, const QByteArray& bytes) const {
    // Replaced whole, as an editor saves: the program never reads half a file.
    QFile file(path("tmp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    QFile::remove(path(name));
    ASSERT_TRUE(QFile::rename(path("tmp"), path(name)));
  }
  void boardAt(int celsius) const { writeFile("board.txt", "reg.27 = 30\nlm75 = " + QByteArray::number(celsius) + "\n"); }

  Desktop desktop{Desktop::Manager::Openbox};
  QTemporaryDir dir;
};

TEST_F(HistoryUnderWindowManager, ToolTipAndGraphShowTheRiseAndFallOpenedByKeyboardAndDoubleClick) {
  writeFile("VARNO.INI", "[Settings]\r\nUpdate=250\r\nMesUnits=True\r\nHistPos_LEFT=280\r\nHistPos_BOTTOM=40\r\n");
  boardAt(40);
  ProgramRun run(desktop, dir.path(), {QStringLiteral("--simulate=") + path("board.txt")});
  const auto main = desktop.waitForViewable(QStringLiteral("VARNO Monitor"), 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  // 40 °C (48 °C with the CPU correction), then 70, then 40 again, a few seconds each.
  QThread::msleep(3000);
  boardAt(70);
  QThread::msleep(4000);
  boardAt(40);
  QThread::msleep(3000);

  // Graph module and Qt Charts are not loaded before the window first opens.
  EXPECT_FALSE(Maps(run.pid(), "varno-history-charts")) << "the graphs were loaded before they were asked for";
  EXPECT_FALSE(Maps(run.pid(), "libQt6Charts"));

  // Hovering over the CPU bar of the inactive window shows its tool tip.
  const QRect client = desktop.geometry(*main);
  const QPoint bar = client.topLeft() + kCpuBar;
  desktop.moveMouse(bar.x() - 2, bar.y());
  QThread::msleep(100);
  desktop.moveMouse(bar.x(), bar.y());
  int yellow = 0;
  QImage tip;
  for (int tries = 0; tries < 30 && yellow < 400; ++tries) {
    QThread::msleep(100);
    tip = desktop.grab(QRect(bar.x() - 40, bar.y() + 10, 340, 40));
    yellow = 0;
    for (int y = 0; y < tip.height(); ++y)
      for (int x = 0; x < tip.width(); ++x) yellow += IsToolTipYellow(tip.pixel(x, y)) ? 1 : 0;
  }
  tip.save(QDir::temp().filePath(QStringLiteral("varno-e2e-tooltip.png")));
  EXPECT_GE(yellow, 400) << "no tool tip beside the CPU bar";

  // The context menu from the keyboard, its "History…" entry by its key.
  desktop.moveMouse(client.right() + 300, client.top() - 200);
  desktop.activate(*main);
  QThread::msleep(300);
  desktop.key(QStringLiteral("shift+F10"));
  QThread::msleep(400);
  desktop.key(QStringLiteral("h"));  // its mnemonic: &History…
  const auto history = desktop.waitForViewable(QStringLiteral("History"), 10000);
  ASSERT_TRUE(history) << run.output().toStdString();
  EXPECT_TRUE(Maps(run.pid(), "varno-history-charts"));
  // Five minutes: the period choice by its key, one up from an hour.
  QThread::msleep(500);
  desktop.key(QStringLiteral("alt+p"));
  desktop.key(QStringLiteral("Up"));
  QThread::msleep(1500);

  const QRect area = desktop.geometry(*history);
  const QImage shot = desktop.grab(area);
  shot.save(QDir::temp().filePath(QStringLiteral("varno-e2e-history.png")));
  // The temperature graph: the top third, left of the legend.
  int top = shot.height(), bottom = -1, topX = -1;
  std::vector<std::pair<int, int>> red;  // x, y
  for (int y = 40; y < shot.height() / 3 + 20; ++y)
    for (int x = 0; x < shot.width() - 260; ++x)
      if (IsLineRed(shot.pixel(x, y))) red.emplace_back(x, y);
  ASSERT_FALSE(red.empty()) << "no CPU line in the temperature graph";
  for (const auto& [x, y] : red) {
    if (y < top) {
      top = y;
      topX = x;
    }
    bottom = std::max(bottom, y);
  }
  // 30 °C of rise: far more than a few pixels on a graph of some 150 pixels.
  EXPECT_GE(bottom - top, 30) << "the rise is not in the graph";
  // Lower on both sides of the peak: it rose, and it fell again.
  const auto lowBefore = std::any_of(red.begin(), red.end(), [&](auto p) { return p.first < topX && p.second > top + 25; });
  const auto lowAfter = std::any_of(red.begin(), red.end(), [&](auto p) { return p.first > topX && p.second > top + 25; });
  EXPECT_TRUE(lowBefore);
  EXPECT_TRUE(lowAfter);

  // Escape closes it; its place is stored.
  const QPoint place = desktop.frameGeometry(*history).topLeft();
  desktop.key(QStringLiteral("Escape"));
  QElapsedTimer timer;
  timer.start();
  while (desktop.isViewable(*history) && timer.elapsed() < 5000) QThread::msleep(20);
  EXPECT_FALSE(desktop.isViewable(*history));
  EXPECT_TRUE(readFile(path("VARNO.INI")).contains("HistPos_LEFT=280"));

  // A double click on a reading opens it again, where it was.
  const QPoint fan = desktop.geometry(*main).topLeft() + kCpuFan;
  desktop.doubleClick(fan.x(), fan.y());
  const auto again = desktop.waitForViewable(QStringLiteral("History"), 5000);
  ASSERT_TRUE(again) << "a double click on the CPU fan opened nothing";
  EXPECT_EQ(desktop.frameGeometry(*again).topLeft(), place);
}

}  // namespace
