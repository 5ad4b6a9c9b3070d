// SPDX-License-Identifier: GPL-3.0-or-later
// The settings dialog of the real program, opened, filled in, saved and cancelled as a user does.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <optional>
#include <string>

#include "Desktop.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>

namespace {

const QString kMain = QStringLiteral("VARNO Monitor");
const QString kDialog = QStringLiteral("Settings");

// A control of a window: its rectangle in client coordinates (no window manager: the client
// area is the whole window).
struct Control {
  int left, top, width, height;
};

// Main window.
constexpr Control kSettingsButton{147, 195, 30, 30};
constexpr Control kExitButton{176, 195, 60, 30};
// Dialog: Bevel2 at 52/35, Bevel3 at 192/35 and Bevel4 at 8/122 in the client area.
constexpr Control kEdit1{52 + 46, 35 + 40, 47, 22};
constexpr Control kEdit2{201, 6, 68, 22};
constexpr Control kMaxCPUT{8 + 122, 122 + 36, 46, 22};
constexpr Control kMaxMBT{8 + 261, 122 + 36, 46, 22};
constexpr Control kCPUWav{8 + 72, 122 + 140, 101, 22};
constexpr Control kCelsFaren{192 + 9, 35 + 31, 118, 20};
constexpr Control kPlayW{8 + 6, 122 + 110, 135, 20};
constexpr Control kSave{64, 306, 100, 30};
constexpr Control kCancel{229, 306, 100, 30};

// Where the main window is moved to, out of the dialog's way.
const QPoint kMainAside(500, 100);

// A message box closed by the test is destroyed while the harness may still look at it: a
// vanished window reads as not viewable. Xlib's own handler would end the test process.
int toleratingVanishedWindows(Display*, XErrorEvent* error) {
  if (error->error_code != BadWindow) ADD_FAILURE() << "X error " << int{error->error_code};
  return 0;
}

class DialogRun : public ::testing::Test {
 protected:
  void SetUp() override {
    XSetErrorHandler(toleratingVanishedWindows);
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display";
    ASSERT_TRUE(dir.isValid());
  }

  QString iniPath() const { return dir.filePath(QStringLiteral("VARNO.INI")); }
  std::string file() const { return readFile(iniPath()).toStdString(); }

  // A click in the middle of a control (a check box: on its square).
  void click(unsigned long window, const Control& c, bool checkBox = false) const {
    const QPoint at = desktop.geometry(window).topLeft() +
                      (checkBox ? QPoint(c.left + 7, c.top + c.height / 2) : QPoint(c.left + c.width / 2, c.top + c.height / 2));
    desktop.click(at.x(), at.y());
    QThread::msleep(100);
  }
  // Into a field: click it, select everything, type over it, then leave with the given key.
  void fillIn(unsigned long dialog, const Control& field, const QString& text, const QString& leaveKey) const {
    click(dialog, field);
    desktop.key(QStringLiteral("ctrl+a"));
    desktop.typeText(text);
    desktop.key(leaveKey);
    QThread::msleep(100);
  }
  // Gives a window the keyboard, as a window manager would after a box closes.
  void focusWindow(unsigned long window) const {
    QProcess tool;
    tool.setProcessEnvironment(desktop.environment());
    tool.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QString::number(window)});
    tool.waitForFinished(5000);
    QThread::msleep(200);
  }
  // Opens the dialog with the main window's settings button. Both windows open at the
  // screen's lower-left corner and the main window keeps itself on top: it is moved aside
  // first, as a user would move it, so that it does not cover the dialog.
  std::optional<unsigned long> openDialog(unsigned long main) const {
    if (desktop.geometry(main).topLeft() != kMainAside) {
      desktop.moveWindow(main, kMainAside.x(), kMainAside.y());
      QThread::msleep(300);
    }
    click(main, kSettingsButton);
    auto dialog = desktop.waitForViewable(kDialog, 5000);
    if (dialog) QThread::msleep(500);  // let it take the keyboard
    return dialog;
  }
  bool waitUntilClosed(unsigned long window) const {
    for (int i = 0; i < 50; ++i) {
      if (!desktop.isViewable(window)) return true;
      QThread::msleep(100);
    }
    return false;
  }

  Desktop desktop;
  QTemporaryDir dir;
};

TEST_F(DialogRun, TypedSettingsAreSavedAndExitAddsTheWindowPosition) {
  ProgramRun run(desktop, dir.path(), {QStringLiteral("--simulate")});
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  auto dialog = openDialog(*main);
  ASSERT_TRUE(dialog) << run.output().toStdString();
  // With no settings file the dialog opens at the screen's lower-left corner.
  const QRect g = desktop.geometry(*dialog);
  EXPECT_EQ(g.left(), 0);
  EXPECT_EQ(g.bottom() + 1, desktop.screenHeight());

  // Limits above what the simulated board reaches, so no alarm interrupts.
  fillIn(*dialog, kEdit1, QStringLiteral("12"), QStringLiteral("Return"));
  fillIn(*dialog, kEdit2, QStringLiteral("2000"), QStringLiteral("Tab"));
  fillIn(*dialog, kMaxCPUT, QStringLiteral("90"), QStringLiteral("Tab"));
  fillIn(*dialog, kMaxMBT, QStringLiteral("75"), QStringLiteral("Down"));
  fillIn(*dialog, kCPUWav, QStringLiteral("my alarm.wav"), QStringLiteral("Tab"));
  click(*dialog, kPlayW, /*checkBox=*/true);
  click(*dialog, kCelsFaren, /*checkBox=*/true);
  click(*dialog, kSave);
  ASSERT_TRUE(waitUntilClosed(*dialog)) << "Save closes the dialog";

  click(*main, kExitButton);
  const auto code = run.waitForExit(5000);
  ASSERT_TRUE(code) << run.output().toStdString();
  EXPECT_EQ(*code, 0);
  const int mainBottom = desktop.screenHeight() - kMainAside.y() - 229;
  EXPECT_EQ(file(),
            "[Settings]\r\n\r\n"
            "MesUnits=False\r\nAlOnTop=True\r\nTempAdj=12\r\nUpdate=2000\r\nMaxCPUT=90\r\nMaxMBT=75\r\n"
            "CPUEn=True\r\nMBEn=True\r\nPlayW=True\r\nCPUWav=my alarm.wav\r\nMBWav=MBWarn.Wav\r\n"
            "SetPos_BOTTOM=0\r\nSetPos_LEFT=0\r\nPos_BOTTOM=" +
                std::to_string(mainBottom) + "\r\nPos_LEFT=500\r\n\r\n");
}

TEST_F(DialogRun, ARefusedSaveKeepsTheDialogOpenUntilTheValueIsMended) {
  ProgramRun run(desktop, dir.path(), {QStringLiteral("--simulate")});
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  auto dialog = openDialog(*main);
  ASSERT_TRUE(dialog);

  fillIn(*dialog, kEdit2, QStringLiteral("40000"), QStringLiteral("Tab"));
  fillIn(*dialog, kMaxCPUT, QStringLiteral("9o"), QStringLiteral("Tab"));  // a letter o for a zero
  click(*dialog, kSave);
  auto error = desktop.waitForViewable(QStringLiteral("Error"), 5000);
  ASSERT_TRUE(error) << "the refusal must be reported";
  EXPECT_TRUE(desktop.isViewable(*dialog)) << "the dialog stays open";
  EXPECT_FALSE(QFile::exists(iniPath())) << "nothing may be written";
  desktop.sendCloseRequest(*error);
  ASSERT_TRUE(waitUntilClosed(*error));

  // The letter mended, the interval is refused next.
  focusWindow(*dialog);
  fillIn(*dialog, kMaxCPUT, QStringLiteral("90"), QStringLiteral("Tab"));
  click(*dialog, kSave);
  error = desktop.waitForViewable(QStringLiteral("Error"), 5000);
  ASSERT_TRUE(error) << "an interval beyond 32767 must be refused";
  EXPECT_TRUE(desktop.isViewable(*dialog));
  EXPECT_FALSE(QFile::exists(iniPath()));
  desktop.sendCloseRequest(*error);
  ASSERT_TRUE(waitUntilClosed(*error));

  focusWindow(*dialog);
  fillIn(*dialog, kEdit2, QStringLiteral("32767"), QStringLiteral("Tab"));
  click(*dialog, kSave);
  ASSERT_TRUE(waitUntilClosed(*dialog));
  EXPECT_EQ(file(),
            "[Settings]\r\n\r\n"
            "MesUnits=True\r\nAlOnTop=True\r\nTempAdj=+008\r\nUpdate=32767\r\nMaxCPUT=90\r\nMaxMBT=85\r\n"
            "CPUEn=True\r\nMBEn=True\r\nPlayW=False\r\nCPUWav=CPUWarn.Wav\r\nMBWav=MBWarn.Wav\r\n"
            "SetPos_BOTTOM=0\r\nSetPos_LEFT=0\r\n\r\n");
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
}

TEST_F(DialogRun, CancelKeepsWhereTheDialogWasLeftAndTheCloseControlNothing) {
  ProgramRun run(desktop, dir.path(), {QStringLiteral("--simulate")});
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  auto dialog = openDialog(*main);
  ASSERT_TRUE(dialog);
  desktop.moveWindow(*dialog, 100, 200);
  QThread::msleep(300);
  fillIn(*dialog, kMaxCPUT, QStringLiteral("70"), QStringLiteral("Tab"));  // dropped by Cancel
  click(*dialog, kCancel);
  ASSERT_TRUE(waitUntilClosed(*dialog));
  const int bottom = desktop.screenHeight() - 200 - 350;
  const std::string afterCancel =
      "[Settings]\r\n\r\nSetPos_BOTTOM=" + std::to_string(bottom) + "\r\nSetPos_LEFT=100\r\n\r\n";
  EXPECT_EQ(file(), afterCancel);

  dialog = openDialog(*main);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(desktop.geometry(*dialog).topLeft(), QPoint(100, 200));
  desktop.moveWindow(*dialog, 10, 10);
  QThread::msleep(300);
  desktop.sendCloseRequest(*dialog);
  ASSERT_TRUE(waitUntilClosed(*dialog));
  EXPECT_EQ(file(), afterCancel) << "the close control writes nothing, not even the position";
  EXPECT_TRUE(desktop.isViewable(*main)) << "closing the dialog does not end the program";

  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
  EXPECT_EQ(file(), afterCancel);
}

}  // namespace
