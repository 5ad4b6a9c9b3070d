// SPDX-License-Identifier: GPL-3.0-or-later
// The real program's monitoring as a user meets it: every way of ending it while the monitor is
// busy, the main window kept on top, and the hand-over between the main and the mini window.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "Desktop.h"

// Last: Xlib defines macros (None, Bool, Status) that Qt and GoogleTest headers must not see.
#include <X11/Xlib.h>

namespace {

const QString kMain = QStringLiteral("VARNO Monitor");
const QString kMini = QStringLiteral("VARNO");

// Client positions of the buttons' centres (window layouts).
const QPoint kExitButton(176 + 30, 195 + 15);
const QPoint kToMiniButton(6 + 97 + 11, 107 + 4 + 10);
const QPoint kMiniReturnButton(5 + 98 + 11, 5 + 4 + 10);

bool audioServerReachable() {
  if (QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) return false;
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("info")});
  return pactl.waitForFinished(3000) && pactl.exitStatus() == QProcess::NormalExit && pactl.exitCode() == 0;
}

// True while some client plays into the audio server.
bool soundPlaying() {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
  pactl.waitForFinished(3000);
  return !pactl.readAllStandardOutput().trimmed().isEmpty();
}

class MonitorTest : public ::testing::Test {
 public:
  MonitorTest() = default;
  explicit MonitorTest(Desktop::Manager manager) : desktop(manager) {}
  Desktop desktop;

 public:
  void SetUp() override {
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display";
    ASSERT_TRUE(dir.isValid());
    display = XOpenDisplay(desktop.name().toLatin1().constData());
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display) XCloseDisplay(display);
  }

  QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  void writeFile(const char* name, const QByteArray& bytes) const {
    QFile file(path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // The settings file with these lines in its one section.
  void writeSettings(const QByteArray& lines) const {
    QByteArray text = "[Settings]\r\n" + lines;
    text.replace("\n", "\r\n").replace("\r\r\n", "\r\n");
    writeFile("VARNO.INI", text);
  }
  std::unique_ptr<ProgramRun> start(QStringList args = {}) {
    args.prepend(QStringLiteral("--simulate=") + path("board.txt"));
    if (!QFile::exists(path("board.txt"))) writeFile("board.txt", "lm78 = present\n");
    return std::make_unique<ProgramRun>(desktop, dir.path(), args);
  }
  // Clicks the main window's button to the mini window; true once the mini window is up.
  bool switchToMini() const {
    auto main = desktop.findWindow(kMain);
    if (!main) return false;
    clickIn(*main, kToMiniButton);
    auto mini = desktop.waitForViewable(kMini, 3000);
    return mini && !desktop.isViewable(*main);
  }
  void clickIn(unsigned long window, QPoint client) const {
    const QPoint p = desktop.geometry(window).topLeft() + client;
    desktop.click(p.x(), p.y());
  }
  // The top-level windows from the bottom of the stacking order to the top.
  std::vector<Window> stackingOrder() const {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> order;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) && children) {
      order.assign(children, children + count);
      XFree(children);
    }
    return order;
  }
  // The child of the root that holds window: its frame under a window manager, else itself.
  Window topLevelOf(Window window) const {
    for (;;) {
      Window root = 0, parent = 0;
      Window* children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(display, window, &root, &parent, &children, &count)) return window;
      if (children) XFree(children);
      if (parent == root || parent == 0) return window;
      window = parent;
    }
  }
  bool above(Window upper, Window lower) const {
    upper = topLevelOf(upper);
    lower = topLevelOf(lower);
    const auto order = stackingOrder();
    const auto u = std::find(order.begin(), order.end(), upper);
    const auto l = std::find(order.begin(), order.end(), lower);
    return u != order.end() && l != order.end() && u > l;
  }
  // Another program's window over the given rectangle, on top of everything.
  Window coverWith(QRect r) const {
    Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), r.x(), r.y(), r.width(), r.height(), 0, 0, 0);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, w, CWOverrideRedirect, &attributes);
    XMapRaised(display, w);
    XSync(display, False);
    return w;
  }

  QTemporaryDir dir;
  Display* display = nullptr;
};

// ---- Ending the program whatever the monitor is doing ----------------------------------------

struct EndingCase {
  const char* name;
  QByteArray settings;
  QByteArray board;
  QStringList args;
  // Brings the program into the state to be ended in; false when it cannot (then skipped).
  std::function<bool(MonitorTest&, ProgramRun&)> reachState;
  bool byExitButton;  // else a close request to the main window (also when hidden)
};

// Test lists show the case's name.
void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }

class Ending : public MonitorTest, public ::testing::WithParamInterface<EndingCase> {};

TEST_P(Ending, StopsTheMonitorAndExitsWithCodeZeroWithinASecond) {
  const EndingCase& c = GetParam();
  writeSettings(c.settings);
  writeFile("board.txt", c.board);
  auto run = start(c.args);
  auto mainWindow = c.args.contains(QStringLiteral("MINI")) ? desktop.waitForViewable(kMini, 10000)
                                                             : desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(mainWindow) << run->output().toStdString();
  if (!c.reachState(*this, *run)) GTEST_SKIP() << "state not reachable here";
  ASSERT_TRUE(run->running()) << run->output().toStdString();

  auto window = desktop.findWindow(kMain);
  ASSERT_TRUE(window);
  QElapsedTimer timer;
  timer.start();
  if (c.byExitButton)
    clickIn(*window, kExitButton);
  else
    desktop.sendCloseRequest(*window);
  const auto code = run->waitForExit(5000);
  const qint64 elapsed = timer.elapsed();
  const std::string output = run->output().toStdString();
  ASSERT_TRUE(code) << "no normal end: " << output;
  EXPECT_EQ(*code, 0) << output;
  EXPECT_LT(elapsed, kEndWithinMs) << output;
  EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
  EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

bool waitMs(int ms) {
  QThread::msleep(static_cast<unsigned long>(ms));
  return true;
}

const QByteArray kHotCpu = "lm75 = 90\nsmbus.busy = 0\n";

INSTANTIATE_TEST_SUITE_P(
    Program, Ending,
    ::testing::Values(
        EndingCase{"ExitButton", "Update=200\n", "", {}, [](MonitorTest&, ProgramRun&) { return waitMs(700); }, true},
        EndingCase{"CloseRequest", "Update=200\n", "", {}, [](MonitorTest&, ProgramRun&) { return waitMs(700); }, false},
        EndingCase{"CloseRequestWhileTheMiniWindowIsTheMonitor", "Update=200\n", "", {},
                   [](MonitorTest& t, ProgramRun&) { return t.switchToMini() && waitMs(700); }, false},
        EndingCase{"CloseRequestDuringALongInterval", "Update=30000\n", "", {},
                   [](MonitorTest&, ProgramRun&) { return waitMs(500); }, false},
        EndingCase{"ExitDuringBackToBackCycles", "Update=0\nAlOntop=True\n", "", {},
                   [](MonitorTest&, ProgramRun&) { return waitMs(1000); }, true},
        EndingCase{"CloseRequestWhileTheAlarmBoxIsOpen", "Update=100\nCPUEn=True\nMaxCPUT=60\nPlayW=False\n", kHotCpu,
                   {},
                   [](MonitorTest& t, ProgramRun&) {
                     return t.desktop.waitForViewable(QStringLiteral("Warning"), 5000).has_value();
                   },
                   false},
        EndingCase{"ExitWhileTheAlarmBoxIsOpen", "Update=100\nCPUEn=True\nMaxCPUT=60\nPlayW=False\n", kHotCpu, {},
                   [](MonitorTest& t, ProgramRun&) {
                     return t.desktop.waitForViewable(QStringLiteral("Warning"), 5000).has_value();
                   },
                   true},
        EndingCase{"CloseRequestWhileTheAlarmSoundPlays",
                   "Update=100\nCPUEn=True\nMaxCPUT=60\nPlayW=True\nCPUWav=CPUWarn.Wav\n", kHotCpu, {},
                   [](MonitorTest&, ProgramRun&) {
                     if (!audioServerReachable()) return qgetenv("VARNO_REQUIRE_AUDIO") == "1";
                     QElapsedTimer timer;
                     timer.start();
                     while (!soundPlaying() && timer.elapsed() < 5000) QThread::msleep(20);
                     return soundPlaying();
                   },
                   false}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

// ---- Always on top ----------------------------------------------------------------------------
// The window manager keeps the main window above the others (its keep-above state); these run
// under a real one.

class OnTopTest : public MonitorTest {
 public:
  OnTopTest() : MonitorTest(Desktop::Manager::Openbox) {}
  // Another program's ordinary window over the given rectangle, shown and made the active one.
  Window activeWindowOver(QRect r) const {
    Window w = XCreateSimpleWindow(display, DefaultRootWindow(display), r.x(), r.y(), r.width(), r.height(), 0, 0, 0);
    XStoreName(display, w, "Other program");
    XMapRaised(display, w);
    XSync(display, False);
    desktop.activate(w);
    return w;
  }
  bool staysAbove(Window upper, Window lower, int ms) const {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
      if (!above(upper, lower)) return false;
      QThread::msleep(50);
    }
    return true;
  }
};

TEST_F(OnTopTest, KeepsTheMainWindowAboveAnActivatedOtherWindowWithoutMovingIt) {
  writeSettings("Update=100\nAlOntop=True\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run->output().toStdString();
  QThread::msleep(300);
  const QRect before = desktop.geometry(*main);
  const Window other = activeWindowOver(desktop.frameGeometry(*main).adjusted(-20, -20, 20, 20));
  EXPECT_TRUE(staysAbove(*main, other, 800)) << "the main window goes under the activated window";
  EXPECT_EQ(desktop.geometry(*main), before);
  // Raised again by its program: the main window stays above.
  XRaiseWindow(display, other);
  XSync(display, False);
  EXPECT_TRUE(staysAbove(*main, other, 500));
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

TEST_F(OnTopTest, NeverCoversTheOpenSettingsDialogAndIsSwitchedOffWithSave) {
  const QPoint settingsButton(147 + 15, 195 + 15);
  const QPoint onTopBox(192 + 9 + 7, 35 + 55 + 10);  // in the settings dialog
  const QPoint saveButton(64 + 50, 306 + 15);
  // Both windows open at the screen's lower-left corner, one over the other.
  writeSettings("Update=100\nAlOntop=True\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main);
  QThread::msleep(300);
  clickIn(*main, settingsButton);
  auto dialog = desktop.waitForViewable(QStringLiteral("Settings"), 5000);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(staysAbove(*dialog, *main, 800)) << "the main window covers the open dialog";
  desktop.sendCloseRequest(*dialog);  // Cancel
  QThread::msleep(300);
  const Window first = activeWindowOver(desktop.frameGeometry(*main));
  EXPECT_TRUE(staysAbove(*main, first, 500)) << "on top again once the dialog has closed";
  XDestroyWindow(display, first);
  XSync(display, False);

  // Switched off in the dialog and saved: an activated window now comes over the main window.
  clickIn(*main, settingsButton);
  dialog = desktop.waitForViewable(QStringLiteral("Settings"), 5000);
  ASSERT_TRUE(dialog);
  QThread::msleep(200);
  clickIn(*dialog, onTopBox);
  clickIn(*dialog, saveButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !desktop.isViewable(*dialog); }, 3000));
  const Window second = activeWindowOver(desktop.frameGeometry(*main));
  EXPECT_TRUE(staysAbove(second, *main, 500));
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
  QFile saved(path("VARNO.INI"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.readAll().contains("AlOntop=False"));  // the key keeps its spelling
}

TEST_F(OnTopTest, TheAlarmsWarningBoxStaysAboveTheMainWindow) {
  writeSettings("Update=100\nAlOntop=True\nCPUEn=True\nMaxCPUT=50\nPlayW=False\n");
  writeFile("board.txt", "lm78 = present\nlm75 = 60\nsmbus.busy = 0\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run->output().toStdString();
  auto box = desktop.waitForViewable(QStringLiteral("Warning"), 5000);
  ASSERT_TRUE(box);
  EXPECT_TRUE(staysAbove(*box, *main, 800)) << "the main window covers the warning box";
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

TEST_F(OnTopTest, WithoutOnTopAnActivatedWindowComesAbove) {
  writeSettings("Update=100\nAlOntop=False\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main);
  QThread::msleep(300);
  const Window other = activeWindowOver(desktop.frameGeometry(*main));
  EXPECT_TRUE(staysAbove(other, *main, 800));
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

// The mini window stands in for the main window: with AlOntop it is kept above as well, both
// when the program starts in it and after the switch from the main window; without, it is not.
struct MiniOnTopCase {
  const char* name;
  bool onTop;
  bool startInMini;
};
void PrintTo(const MiniOnTopCase& c, std::ostream* out) { *out << c.name; }

class MiniOnTop : public OnTopTest, public ::testing::WithParamInterface<MiniOnTopCase> {};

TEST_P(MiniOnTop, TheMiniWindowFollowsTheOnTopSetting) {
  const MiniOnTopCase& c = GetParam();
  writeSettings(c.onTop ? "Update=100\nAlOntop=True\n" : "Update=100\nAlOntop=False\n");
  auto run = start(c.startInMini ? QStringList{QStringLiteral("MINI")} : QStringList{});
  if (!c.startInMini) {
    ASSERT_TRUE(desktop.waitForViewable(kMain, 10000)) << run->output().toStdString();
    QThread::msleep(300);
    ASSERT_TRUE(switchToMini());
  }
  auto mini = desktop.waitForViewable(kMini, 10000);
  ASSERT_TRUE(mini) << run->output().toStdString();
  QThread::msleep(300);
  const QRect before = desktop.geometry(*mini);
  const Window other = activeWindowOver(desktop.frameGeometry(*mini).adjusted(-20, -20, 20, 20));
  if (c.onTop) {
    EXPECT_TRUE(staysAbove(*mini, other, 800)) << "the mini window goes under the activated window";
    XRaiseWindow(display, other);
    XSync(display, False);
    EXPECT_TRUE(staysAbove(*mini, other, 500)) << "raised by its program, the other window covers the mini window";
  } else {
    EXPECT_TRUE(staysAbove(other, *mini, 800)) << "the mini window stays above without the setting";
  }
  EXPECT_EQ(desktop.geometry(*mini), before);
  clickIn(*mini, kMiniReturnButton);
  auto main = desktop.waitForViewable(kMain, 3000);
  ASSERT_TRUE(main);
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Program, MiniOnTop,
                         ::testing::Values(MiniOnTopCase{"OnTopStartedInMini", true, true},
                                           MiniOnTopCase{"OnTopSwitchedToMini", true, false},
                                           MiniOnTopCase{"NotOnTopStartedInMini", false, true}),
                         [](const ::testing::TestParamInfo<MiniOnTopCase>& info) { return std::string(info.param.name); });

TEST_F(MonitorTest, OnTopInMiniModeNeverShowsTheHiddenMainWindow) {
  writeSettings("Update=50\nAlOntop=True\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main);
  ASSERT_TRUE(switchToMini());
  for (int i = 0; i < 10; ++i) {
    QThread::msleep(100);
    EXPECT_FALSE(desktop.isViewable(*main)) << i;
  }
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

// ---- Main and mini window ---------------------------------------------------------------------

TEST_F(MonitorTest, SwitchToTheMiniWindowAndBackStoresItsPlaceAndKeepsItForTheNextSwitch) {
  writeSettings("Update=100\n");
  auto run = start();
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main);
  QThread::msleep(300);

  clickIn(*main, kToMiniButton);
  auto mini = desktop.waitForViewable(kMini, 3000);
  ASSERT_TRUE(mini) << run->output().toStdString();
  QThread::msleep(300);  // a few cycles in mini mode
  EXPECT_FALSE(desktop.isViewable(*main));
  // No stored place: the lower-left corner of the screen.
  QRect g = desktop.geometry(*mini);
  EXPECT_EQ(g.left(), 0);
  EXPECT_EQ(g.bottom() + 1, desktop.screenHeight());

  desktop.moveWindow(*mini, 500, 300);
  QThread::msleep(200);
  clickIn(*mini, kMiniReturnButton);
  ASSERT_TRUE(desktop.waitForViewable(kMain, 3000));
  QThread::msleep(500);  // cycles after the return leave the main window where it is
  EXPECT_TRUE(desktop.isViewable(*main));
  EXPECT_FALSE(desktop.isViewable(*mini));
  const QByteArray stored = readFile(path("VARNO.INI"));
  EXPECT_TRUE(stored.contains("MiniPos_LEFT=500\r\n")) << stored.toStdString();
  EXPECT_TRUE(stored.contains(QStringLiteral("MiniPos_BOTTOM=%1\r\n").arg(desktop.screenHeight() - 300 - 87).toLatin1()))
      << stored.toStdString();

  // The next switch shows it where it was, without looking at the file again.
  writeSettings("Update=100\nMiniPos_LEFT=7\nMiniPos_BOTTOM=7\n");
  clickIn(*main, kToMiniButton);
  ASSERT_TRUE(desktop.waitForViewable(kMini, 3000));
  EXPECT_EQ(desktop.geometry(*mini).topLeft(), QPoint(500, 300));
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

TEST_F(MonitorTest, CloseRequestToTheMiniWindowReturnsToTheMainWindow) {
  writeSettings("Update=50\n");
  auto run = start({QStringLiteral("MINI")});
  auto mini = desktop.waitForViewable(kMini, 10000);
  ASSERT_TRUE(mini);
  QThread::msleep(300);
  desktop.sendCloseRequest(*mini);
  auto main = desktop.waitForViewable(kMain, 3000);
  ASSERT_TRUE(main) << "the main window comes back";
  QThread::msleep(300);
  EXPECT_TRUE(desktop.isViewable(*main));
  EXPECT_FALSE(desktop.isViewable(*mini));
  EXPECT_TRUE(run->running());
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run->waitForExit(5000), std::optional<int>(0));
}

}  // namespace
