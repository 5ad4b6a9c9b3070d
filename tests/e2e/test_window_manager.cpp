// SPDX-License-Identifier: GPL-3.0-or-later
// The real program under a real window manager (openbox, which frames its windows with a
// 20-pixel title bar and a 1-pixel border): windows placed exactly from their first moment on
// screen, windows that would be lost off the screen brought back, and the alarm's box
// answered while the settings dialog is open.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "Desktop.h"

namespace {

const QString kMain = QStringLiteral("VARNO Monitor");
const QString kMini = QStringLiteral("VARNO");
const QString kDialog = QStringLiteral("Settings");

// Client positions of the controls' centres (window layouts).
const QPoint kSettingsButton(147 + 15, 195 + 15);
const QPoint kSave(64 + 50, 306 + 15);
const QPoint kCancel(229 + 50, 306 + 15);
// The main window's temperature group (text and bar of both temperatures).
const QRect kTemperatures(6, 107, 120, 62);

class UnderWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display with openbox";
    ASSERT_TRUE(dir.isValid());
  }
  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  void writeFile(const char* name, const QByteArray& bytes) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  void writeSettings(QByteArray lines) const {
    lines.replace("\n", "\r\n");
    writeFile("VARNO.INI", "[Settings]\r\n\r\n" + lines + "\r\n");
  }
  QByteArray settings() const { return readFile(path("VARNO.INI")); }
  std::unique_ptr<ProgramRun> start(QStringList args = {}) {
    if (!QFile::exists(path("board.txt"))) writeFile("board.txt", "lm75 = 40\nreg.27 = 30\n");
    args.prepend(QStringLiteral("--simulate=") + path("board.txt"));
    return std::make_unique<ProgramRun>(desktop, dir.path(), args);
  }
  void clickIn(unsigned long window, QPoint client) const {
    const QPoint p = desktop.geometry(window).topLeft() + client;
    desktop.click(p.x(), p.y());
  }
  bool waitUntilClosed(unsigned long window, int timeoutMs = 5000) const {
    QElapsedTimer timer;
    timer.start();
    while (desktop.isViewable(window)) {
      if (timer.elapsed() > timeoutMs) return false;
      QThread::msleep(20);
    }
    return true;
  }
  // Left and Bottom of a window's frame as the program stores them (lower-left origin).
  QPoint leftBottom(unsigned long window) const {
    const QRect frame = desktop.frameGeometry(window);
    return {frame.left(), desktop.screenHeight() - (frame.bottom() + 1)};
  }
  // Every position the window takes during its first 400 ms on screen.
  QList<QPoint> positionsWhileAppearing(unsigned long window) const {
    QList<QPoint> seen;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 400) {
      const QPoint p = leftBottom(window);
      if (seen.isEmpty() || seen.back() != p) seen << p;
      QThread::msleep(5);
    }
    return seen;
  }
  std::optional<unsigned long> openDialog(unsigned long main) const {
    clickIn(main, kSettingsButton);
    return desktop.waitForViewable(kDialog, 5000);
  }

  Desktop desktop{Desktop::Manager::Openbox};
  QTemporaryDir dir;
};

// ---- Placement ---------------------------------------------------------------------------

TEST_F(UnderWindowManager, TheWindowManagerFramesTheWindows) {
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run->output().toStdString();
  // What the rest of this file measures against: a real frame around the client area.
  EXPECT_GT(desktop.frameExtents(*main).top(), 0);
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

struct StoredDialogCase {
  const char* name;
  QByteArray stored;  // SetPos lines
  QPoint expected;    // Left, Bottom
};

void PrintTo(const StoredDialogCase& c, std::ostream* os) { *os << c.name; }

class DialogPlacement : public UnderWindowManager, public ::testing::WithParamInterface<StoredDialogCase> {};

// The first opening in each run lands exactly at the stored place, Cancel stores the same
// numbers again, and so the dialog stays put run after run.
TEST_P(DialogPlacement, FirstOpeningOfEveryRunIsExactlyAtTheStoredPlace) {
  const StoredDialogCase& c = GetParam();
  // The main window out of the dialog's way (it keeps itself on top).
  writeSettings(c.stored + "Pos_LEFT=850\nPos_BOTTOM=500\n");
  for (int runNumber = 1; runNumber <= 3; ++runNumber) {
    SCOPED_TRACE(runNumber);
    auto run = start();
    auto main = desktop.waitForViewable(kMain, 10000);
    ASSERT_TRUE(main) << run->output().toStdString();
    QThread::msleep(300);
    auto dialog = openDialog(*main);
    ASSERT_TRUE(dialog) << run->output().toStdString();
    const QList<QPoint> seen = positionsWhileAppearing(*dialog);
    EXPECT_EQ(seen, QList<QPoint>{c.expected}) << "the dialog must appear in its place and stay there";
    clickIn(*dialog, kCancel);
    ASSERT_TRUE(waitUntilClosed(*dialog));
    const QByteArray file = settings();
    EXPECT_TRUE(file.contains("SetPos_LEFT=" + QByteArray::number(c.expected.x()) + "\r\n")) << file.toStdString();
    EXPECT_TRUE(file.contains("SetPos_BOTTOM=" + QByteArray::number(c.expected.y()) + "\r\n")) << file.toStdString();
    desktop.sendCloseRequest(*main);
    EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
  }
}

INSTANTIATE_TEST_SUITE_P(Program, DialogPlacement,
                         ::testing::Values(StoredDialogCase{"Stored", "SetPos_LEFT=400\nSetPos_BOTTOM=300\n", {400, 300}},
                                           StoredDialogCase{"NothingStored", "", {0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WindowCase {
  const char* name;
  QString title;
  QStringList args;
  QByteArray stored;
  std::optional<QPoint> expected;  // Left, Bottom; none: anywhere wholly on the screen
};

void PrintTo(const WindowCase& c, std::ostream* os) { *os << c.name; }

class WindowPlacement : public UnderWindowManager, public ::testing::WithParamInterface<WindowCase> {};

// Each window appears at its place at once (no first frame lower by the title bar's height),
// and one stored off every screen opens wholly on the screen; the stored numbers stay until
// the user saves a position.
TEST_P(WindowPlacement, AppearsInPlaceAndOnTheScreen) {
  const WindowCase& c = GetParam();
  writeSettings(c.stored);
  const QByteArray before = settings();
  auto run = start(c.args);
  auto window = desktop.waitForViewable(c.title, 10000);
  ASSERT_TRUE(window) << run->output().toStdString();
  const QList<QPoint> seen = positionsWhileAppearing(*window);
  ASSERT_EQ(seen.size(), 1) << "the window moved while appearing";
  if (c.expected) {
    EXPECT_EQ(seen.front(), *c.expected);
  }
  const QRect screen(0, 0, 1280, desktop.screenHeight());
  EXPECT_TRUE(screen.contains(desktop.frameGeometry(*window))) << "frame at " << desktop.frameGeometry(*window).x()
                                                                << "," << desktop.frameGeometry(*window).y();
  EXPECT_EQ(settings(), before) << "bringing a window back stores nothing";
  if (c.title == kMini) {
    // Back to the main window: this stores the mini window's place, now the one on screen.
    const QPoint shown = leftBottom(*window);
    desktop.sendCloseRequest(*window);
    ASSERT_TRUE(desktop.waitForViewable(kMain, 5000));
    // The file is written beside the switch of windows: on a loaded machine a moment later.
    const QByteArray left = "MiniPos_LEFT=" + QByteArray::number(shown.x()) + "\r\n";
    const QByteArray bottom = "MiniPos_BOTTOM=" + QByteArray::number(shown.y()) + "\r\n";
    for (int i = 0; i < 50 && !(settings().contains(left) && settings().contains(bottom)); ++i) QThread::msleep(100);
    EXPECT_TRUE(settings().contains(left)) << settings().toStdString();
    EXPECT_TRUE(settings().contains(bottom)) << settings().toStdString();
  }
  auto main = desktop.findWindow(kMain);
  ASSERT_TRUE(main);
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(
    Program, WindowPlacement,
    ::testing::Values(
        WindowCase{"Main", kMain, {}, "Pos_LEFT=100\nPos_BOTTOM=500\n", QPoint(100, 500)},
        WindowCase{"Mini", kMini, {QStringLiteral("MINI")}, "MiniPos_LEFT=300\nMiniPos_BOTTOM=200\n", QPoint(300, 200)},
        WindowCase{"MiniFarUpRight", kMini, {QStringLiteral("MINI")}, "MiniPos_LEFT=5000\nMiniPos_BOTTOM=5000\n", {}},
        WindowCase{"MiniFarDownLeft", kMini, {QStringLiteral("MINI")}, "MiniPos_LEFT=-3000\nMiniPos_BOTTOM=-3000\n", {}},
        // Only a sliver on the screen, and the title bar above its top edge.
        WindowCase{"MainTitleBarAboveTheScreen", kMain, {}, "Pos_LEFT=1000\nPos_BOTTOM=1000\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The alarm's box while the settings dialog is open -------------------------------------

struct AnswerCase {
  const char* name;
  bool byClick;  // else Return
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class AlarmWhileDialogOpen : public UnderWindowManager, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AlarmWhileDialogOpen, BoxTakesTheAnswerReadingsMoveAndSaveStoresTheAlarmOff) {
  constexpr int kIntervalMs = 300;
  writeSettings("Update=" + QByteArray::number(kIntervalMs) +
                "\nCPUEn=True\nMaxCPUT=60\nMBEn=False\nPlayW=False\nPos_LEFT=850\nPos_BOTTOM=500\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run->output().toStdString();
  QThread::msleep(500);
  auto dialog = openDialog(*main);
  ASSERT_TRUE(dialog) << run->output().toStdString();
  QThread::msleep(300);

  writeFile("board.txt", "lm75 = 90\nreg.27 = 30\n");  // the CPU past its limit
  auto box = desktop.waitForViewable(QStringLiteral("Warning"), 5000);
  ASSERT_TRUE(box) << "the alarm must fire while the dialog is open";
  QThread::msleep(300);
  const QRect mainArea = kTemperatures.translated(desktop.geometry(*main).topLeft());
  const QImage frozen = desktop.grab(mainArea);

  if (GetParam().byClick) {
    // The rightmost of the box's two buttons (OK and Cancel both acknowledge the alarm).
    const QRect g = desktop.geometry(*box);
    desktop.click(g.right() - 50, g.bottom() - 22);
  } else {
    desktop.key(QStringLiteral("Return"));
  }
  ASSERT_TRUE(waitUntilClosed(*box, 2000)) << "the box must take the answer while the dialog is open";
  QElapsedTimer sinceAnswer;
  sinceAnswer.start();

  // A new mainboard reading reaches the main window: within one interval and the drawing on
  // a quiet machine; a frozen monitor never does, so a loaded machine is given a few seconds.
  writeFile("board.txt", "lm75 = 90\nreg.27 = 55\n");
  bool moved = false;
  while (!moved && sinceAnswer.elapsed() < kIntervalMs + 5000) {
    QThread::msleep(20);
    moved = desktop.grab(mainArea) != frozen;
  }
  EXPECT_TRUE(moved) << "the readings must move again after the answer";
  EXPECT_TRUE(desktop.isViewable(*dialog)) << "the dialog stays open";

  // The dialog's box shows the alarm off, so Save stores it so.
  clickIn(*dialog, kSave);
  ASSERT_TRUE(waitUntilClosed(*dialog));
  EXPECT_TRUE(settings().contains("\r\nCPUEn=False\r\n")) << settings().toStdString();
  EXPECT_FALSE(desktop.findWindow(QStringLiteral("Warning")).has_value() &&
               desktop.isViewable(*desktop.findWindow(QStringLiteral("Warning"))))
      << "a disarmed alarm stays silent";
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Program, AlarmWhileDialogOpen,
                         ::testing::Values(AnswerCase{"Click", true}, AnswerCase{"Return", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
