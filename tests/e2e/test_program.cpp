// SPDX-License-Identifier: GPL-3.0-or-later
// The real program started as a user starts it: command line, windows, ending, positions.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <QThread>
#include <sys/stat.h>
#include <unistd.h>

#include "Desktop.h"

namespace {

// End-to-end checks of the real program. Each check starts it either without a display (runPlain,
// for options that end before any window) or on the test desktop through ProgramRun, in a fresh
// temporary directory used as its working directory. The test then finds windows by title, moves,
// clicks or closes them, and compares the exit code and the exact bytes of VARNO.INI. Pos_BOTTOM
// counts from the screen's lower edge to the window's lower edge, and the expected files take the
// window as 229 pixels high: a window whose top is at 200 on a screen 1080 high stores 1080 - 200
// - 229 = 651. SettingsPlaceTest adds a fresh HOME to see where settings land when there is no
// file in the working directory.
const QString kMain = QStringLiteral("VARNO Monitor");
const QString kMini = QStringLiteral("VARNO");
const QString kDialog = QStringLiteral("Settings");

// The settings file the program uses when started in dir.
QString iniPath(const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("VARNO.INI")); }

// QFile's WriteOnly also truncates. A failed open ends only this helper, with a fatal failure
// recorded for the calling test. The file is flushed and closed when the QFile goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// Runs the program without a display (options that end before any window).
std::pair<int, QString> runPlain(const QStringList& args) {
  // Output and errors are merged, so the checks below see messages whichever channel they were
  // written to.
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // With all three variables gone the toolkit cannot find a display, which is the case the
  // window-mode check needs.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  process.setProcessEnvironment(env);
  process.start(programPath(), args);
  // After 10 seconds the exit code and output are read whether or not the process has ended.
  process.waitForFinished(10000);
  return {process.exitCode(), QString::fromLocal8Bit(process.readAll())};
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display";
    ASSERT_TRUE(dir.isValid());
  }
  // The Exit button's centre on screen (client position 176+30, 195+15).
  QPoint exitButton(unsigned long window) const {
    const QRect g = desktop.geometry(window);
    return g.topLeft() + QPoint(176 + 30, 195 + 15);
  }
  Desktop desktop;
  QTemporaryDir dir;
};

// Exit codes checked here: 0 for help and version, 2 for an unknown option, 1 for window mode
// without a display.
TEST(CommandLine, HelpVersionAndUnknownOptions) {
  auto [helpCode, help] = runPlain({QStringLiteral("--help")});
  EXPECT_EQ(helpCode, 0);
  EXPECT_TRUE(help.contains(QStringLiteral("Usage: varno"))) << help.toStdString();
  auto [versionCode, version] = runPlain({QStringLiteral("--version")});
  EXPECT_EQ(versionCode, 0);
  EXPECT_TRUE(version.startsWith(QStringLiteral("varno "))) << version.toStdString();
  auto [unknownCode, unknown] = runPlain({QStringLiteral("--frobnicate")});
  EXPECT_EQ(unknownCode, 2);
  EXPECT_TRUE(unknown.contains(QStringLiteral("--frobnicate"))) << unknown.toStdString();
  EXPECT_TRUE(unknown.contains(QStringLiteral("Usage: varno"))) << unknown.toStdString();
  auto [shortHelpCode, shortHelp] = runPlain({QStringLiteral("-h")});
  EXPECT_EQ(shortHelpCode, 0);
  EXPECT_TRUE(shortHelp.contains(QStringLiteral("Usage: varno"))) << shortHelp.toStdString();
  // The window mode without a display: a message of the program's own and exit code 1 (the
  // toolkit alone would abort with 134).
  auto [windowCode, window] = runPlain({});
  EXPECT_EQ(windowCode, 1);
  EXPECT_TRUE(window.contains(QStringLiteral("varno: no display"))) << window.toStdString();
  // The toolkit's own error text names the platform plugin; its absence shows that the program
  // ended before the toolkit tried to open a display.
  EXPECT_FALSE(window.contains(QStringLiteral("platform plugin"))) << window.toStdString();
}

// --json and --headless end with code 1 and the window's message when the settings cannot be
// read, or the sensors configuration named cannot, as the window does; nothing is printed as
// readings, and --headless does not run on. A value of any length makes a short message.
TEST(CommandLine, JsonAndHeadlessEndWithCode1WhenSettingsOrSensorsConfigurationCannotBeRead) {
  // One empty HOME shared by every case, so no settings or sensors configuration of the user
  // running the tests is found.
  QTemporaryDir home;
  struct Case {
    const char* what;
    std::function<void(const QString& dir)> prepare;
    QStringList args;
    QString message;
  };
  // 1 << 20 = 1,048,576 letters. The expected message shows only the first 40 followed by "...",
  // which the length bound below also requires.
  const QString longValue(1 << 20, QLatin1Char('x'));
  const Case cases[] = {
      {"a settings file that is a directory", [](const QString& d) { QDir(d).mkdir(QStringLiteral("VARNO.INI")); },
       {QStringLiteral("--simulate")}, QStringLiteral("VARNO.INI: Cannot open ini-file.")},
      {"a settings file that is a FIFO",
       [](const QString& d) { ASSERT_EQ(::mkfifo((d + QStringLiteral("/VARNO.INI")).toLocal8Bit().constData(), 0600), 0); },
       {QStringLiteral("--simulate")}, QStringLiteral("VARNO.INI: Cannot open ini-file.")},
      {"a stored number that is not one",
       [](const QString& d) { writeFile(d + QStringLiteral("/VARNO.INI"), "[Settings]\r\nTempAdj=abc\r\n"); },
       {QStringLiteral("--simulate")}, QStringLiteral("'abc' is not a legal integer value (TempAdj in VARNO.INI)")},
      {"a 1 MB value that is not a number",
       [&longValue](const QString& d) {
         writeFile(d + QStringLiteral("/VARNO.INI"), "[Settings]\r\nUpdate=" + longValue.toLatin1() + "\r\n");
       },
       {QStringLiteral("--simulate")},
       QStringLiteral("'%1...' is not a legal integer value (Update in VARNO.INI)").arg(QString(40, QLatin1Char('x')))},
      {"a sensors configuration named that is missing", [](const QString&) {},
       {QStringLiteral("--source=hwmon"), QStringLiteral("--sensors-config=missing.conf")},
       QStringLiteral("Cannot read the sensors configuration missing.conf: No such file or directory.")},
      {"a sensors configuration named that is a FIFO",
       [](const QString& d) { ASSERT_EQ(::mkfifo((d + QStringLiteral("/fifo.conf")).toLocal8Bit().constData(), 0600), 0); },
       {QStringLiteral("--source=hwmon"), QStringLiteral("--sensors-config=fifo.conf")},
       QStringLiteral("Cannot read the sensors configuration fifo.conf: not a sensors configuration file")},
      {"a SensorsConfig setting that names a directory",
       [](const QString& d) { writeFile(d + QStringLiteral("/VARNO.INI"), "[Settings]\r\nSensorsConfig=/\r\n"); },
       {QStringLiteral("--source=hwmon")}, QStringLiteral("Cannot read the sensors configuration /: not a sensors")},
  };
  // Each case runs in both modes, each time in a new directory, so a FIFO or directory left by one
  // run does not meet the next.
  for (const Case& c : cases) {
    for (const char* mode : {"--json", "--headless"}) {
      SCOPED_TRACE(std::string(c.what) + " " + mode);
      QTemporaryDir dir;
      // An ASSERT inside a prepare lambda leaves only the lambda; the run still goes ahead, and
      // its checks then fail.
      c.prepare(dir.path());
      QProcess process;
      process.setProcessChannelMode(QProcess::MergedChannels);
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      // Without DISPLAY neither mode can fall back to a window. Without XDG_CONFIG_HOME the
      // configuration folder is looked up under the empty HOME.
      env.remove(QStringLiteral("DISPLAY"));
      env.remove(QStringLiteral("XDG_CONFIG_HOME"));
      env.insert(QStringLiteral("HOME"), home.path());
      process.setProcessEnvironment(env);
      process.setWorkingDirectory(dir.path());
      process.start(programPath(), QStringList{QString::fromLatin1(mode)} + c.args);
      // A --headless run that kept going would hit this 10-second limit instead of ending.
      const bool ended = process.waitForFinished(10000);
      const QString output = QString::fromLocal8Bit(process.readAll());
      ASSERT_TRUE(ended) << "still running: " << output.toStdString();
      // A crash or signal would also end the process; NormalExit rules these out, so the code 1 is
      // the program's own.
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), 1) << output.toStdString();
      EXPECT_TRUE(output.contains(c.message)) << output.left(2000).toStdString();
      EXPECT_FALSE(output.contains(QStringLiteral("\"readings\""))) << "no readings printed";
      // 400 characters: enough for a message with the 40-letter excerpt, far too few for the 1 MB
      // value.
      EXPECT_LT(output.size(), 400) << "the message stays short";
    }
  }
}

// A close request ends the program at once: exit code 0 within kEndWithinMs, and no settings file
// written.
TEST_F(ProgramTest, CloseRequestEndsTheProgramWithinASecondAndStoresNothing) {
  ProgramRun run(desktop, dir.path(), {});
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  // The mini window and the dialog exist in the program but are not on screen.
  for (const QString& title : {kMini, kDialog}) {
    auto window = desktop.findWindow(title);
    EXPECT_TRUE(!window || !desktop.isViewable(*window)) << title.toStdString();
  }
  // With no settings file the window opens at the screen's lower-left corner.
  const QRect g = desktop.geometry(*main);
  EXPECT_EQ(g.left(), 0);
  // QRect::bottom is top + height - 1, so a window touching the lower screen edge has bottom + 1
  // equal to the screen height.
  EXPECT_EQ(g.bottom() + 1, desktop.screenHeight());

  QElapsedTimer timer;
  timer.start();
  desktop.sendCloseRequest(*main);
  const auto code = run.waitForExit(5000);
  ASSERT_TRUE(code) << run.output().toStdString();
  EXPECT_EQ(*code, 0);
  EXPECT_LT(timer.elapsed(), kEndWithinMs);
  EXPECT_FALSE(QFile::exists(iniPath(dir))) << "starting and closing must not create the settings file";
}

// Unlike a close request, the Exit button stores the window's position.
TEST_F(ProgramTest, ExitStoresThePositionAndTheNextStartOpensThere) {
  {
    ProgramRun run(desktop, dir.path(), {});
    auto main = desktop.waitForViewable(kMain, 10000);
    ASSERT_TRUE(main);
    desktop.moveWindow(*main, 300, 200);
    // Lets the window manager carry out the move before Exit reads the position.
    QThread::msleep(300);
    const QPoint exit = exitButton(*main);
    desktop.click(exit.x(), exit.y());
    const auto code = run.waitForExit(5000);
    ASSERT_TRUE(code) << run.output().toStdString();
    EXPECT_EQ(*code, 0);
  }
  // The lower edge's distance from the screen bottom, e.g. 1080 - 200 - 229 = 651 on a screen 1080
  // high.
  const int bottom = desktop.screenHeight() - 200 - 229;
  // A newly written file holds only the two position keys, Pos_BOTTOM first, with CRLF line ends
  // and a blank line after the section header and at the end.
  EXPECT_EQ(readFile(iniPath(dir)),
            QStringLiteral("[Settings]\r\n\r\nPos_BOTTOM=%1\r\nPos_LEFT=300\r\n\r\n").arg(bottom).toUtf8());

  ProgramRun again(desktop, dir.path(), {});
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main);
  EXPECT_EQ(desktop.geometry(*main).topLeft(), QPoint(300, 200));
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(again.waitForExit(5000), std::optional<int>(0));
}

// A close request must leave the file byte for byte as it was, including the comment and the
// spaces around '='.
TEST_F(ProgramTest, ClosingFromTheWindowLeavesTheSettingsFileUnchanged) {
  const QByteArray before = "; my settings\r\n[Settings]\r\nPos_LEFT = 40\r\nPos_BOTTOM=500\r\n";
  writeFile(iniPath(dir), before);
  ProgramRun run(desktop, dir.path(), {});
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main);
  // "Pos_LEFT = 40" is read despite the spaces: the window opens at x = 40, with its top at height
  // - 500 - 229.
  EXPECT_EQ(desktop.geometry(*main).topLeft(), QPoint(40, desktop.screenHeight() - 500 - 229));
  desktop.moveWindow(*main, 10, 10);
  QThread::msleep(200);
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
  EXPECT_EQ(readFile(iniPath(dir)), before);
}

TEST_F(ProgramTest, StartWordShowsOnlyTheMiniWindowInAnyLetterCase) {
  // "--" ends the options; the word after it still counts.
  const QList<QStringList> argumentLists = {{QStringLiteral("mini"), QStringLiteral("ignored")},
                                            {QStringLiteral("Mini")},
                                            {QStringLiteral("--"), QStringLiteral("MINI")}};
  // Each run is closed before the next starts, so only one window with each title exists at a
  // time.
  for (const QStringList& args : argumentLists) {
    ProgramRun run(desktop, dir.path(), args);
    auto mini = desktop.waitForViewable(kMini, 10000);
    ASSERT_TRUE(mini) << args.join(' ').toStdString() << run.output().toStdString();
    QThread::msleep(300);
    auto hidden = desktop.findWindow(kMain);
    // The main window may not exist yet or exist unmapped; either counts as hidden.
    EXPECT_TRUE(!hidden || !desktop.isViewable(*hidden));
    // A close request to the mini window acts like its button: back to the main window.
    desktop.sendCloseRequest(*mini);
    auto main = desktop.waitForViewable(kMain, 5000);
    ASSERT_TRUE(main);
    EXPECT_FALSE(desktop.isViewable(*mini));
    desktop.sendCloseRequest(*main);
    EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
  }
  // A word that only starts like the start word is not it.
  ProgramRun run(desktop, dir.path(), {QStringLiteral("MINI2")});
  // "MINI2" opens the main window, not the mini window.
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main);
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
}

TEST_F(ProgramTest, AFailedWriteBackShowsTheErrorAndKeepsTheOldFile) {
  // The settings file lies in a directory the program may not write to. Root may write
  // anywhere, so the program then runs as the unprivileged user "nobody".
  const QByteArray before = "[Settings]\r\n\r\nPos_BOTTOM=100\r\nPos_LEFT=100\r\n\r\n";
  writeFile(iniPath(dir), before);
  // A read-only file in an r-x directory: the program can neither rewrite the file nor create a
  // temporary file beside it.
  const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  const auto exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  QFile::setPermissions(iniPath(dir), readOnly);
  QFile::setPermissions(dir.path(), readOnly | exec);
  // Declared before run, so it is destroyed after the program has ended. It gives the owner write
  // access to the directory again so QTemporaryDir can delete it.
  struct Restore {
    QString path;
    ~Restore() { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }
  } restore{dir.path()};

  // Root ignores file permissions, so as root the program runs as "nobody" to make the write fail.
  ProgramRun run(desktop, dir.path(), {}, /*unprivileged=*/geteuid() == 0);
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  const QPoint exit = exitButton(*main);
  desktop.click(exit.x(), exit.y());
  auto error = desktop.waitForViewable(QStringLiteral("Error"), 5000);
  EXPECT_TRUE(error) << "the failed write-back must be reported";
  EXPECT_TRUE(run.running()) << "the program goes on after the error";
  EXPECT_TRUE(desktop.isViewable(*main));
  EXPECT_EQ(readFile(iniPath(dir)), before);
  // Files and hidden files are listed, so a leftover temporary file of any name would show up
  // here.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("VARNO.INI")})
      << "no temporary file may be left behind";
  // The error dialog is closed first; the pause lets the main window take the close request after
  // it.
  if (error) desktop.sendCloseRequest(*error);
  QThread::msleep(200);
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
}

// Shared setups: the settings file may be written, its directory not. Exit then rewrites the
// file itself; nothing else appears beside it.
TEST_F(ProgramTest, ExitWritesAWritableFileInADirectoryThatCannotBeWritten) {
  // After Exit, the expected text below keeps this file's key order and its Update value, but not
  // the comment line.
  writeFile(iniPath(dir), "; shared\r\n[Settings]\r\nPos_LEFT=40\r\nPos_BOTTOM=500\r\nUpdate=700\r\n");
  const auto readAll = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
  const auto exec = QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
  // The file is the user's own (others may not write it, or it would not be used); the folder
  // is root's.
  QFile::setPermissions(iniPath(dir), readAll | QFileDevice::WriteOwner);
  if (geteuid() == 0) {
    // As root the file is handed to uid 65534, the user the program then runs as, so that user
    // owns it and may write it.
    ASSERT_EQ(::chown(iniPath(dir).toLocal8Bit().constData(), 65534, 65534), 0);
  }
  QFile::setPermissions(dir.path(), readAll | exec);
  struct Restore {
    QString path;
    ~Restore() { QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }
  } restore{dir.path()};

  ProgramRun run(desktop, dir.path(), {}, /*unprivileged=*/geteuid() == 0);
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  desktop.moveWindow(*main, 300, 200);
  QThread::msleep(300);
  const QPoint exit = exitButton(*main);
  desktop.click(exit.x(), exit.y());
  const auto code = run.waitForExit(5000);
  // Whatever happens while writing, Exit must still end the program.
  ASSERT_TRUE(code) << "no error may stop Exit: " << run.output().toStdString();
  EXPECT_EQ(*code, 0);
  const int bottom = desktop.screenHeight() - 200 - 229;
  EXPECT_EQ(readFile(iniPath(dir)),
            QStringLiteral("[Settings]\r\n\r\nPos_LEFT=300\r\nPos_BOTTOM=%1\r\nUpdate=700\r\n\r\n").arg(bottom).toUtf8());
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("VARNO.INI")});
}

// A settings file kept elsewhere and linked in (a dotfile manager): the link stays a link, its
// target gets the new text, and a temporary file that an interrupted write-back left beside
// the target goes.
TEST_F(ProgramTest, ASymbolicLinkStaysALinkAndItsTargetIsWritten) {
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("dotfiles")));
  const QString target = dir.filePath(QStringLiteral("dotfiles/varno.ini"));
  writeFile(target, "[Settings]\r\nPos_LEFT=40\r\nPos_BOTTOM=500\r\n");
  // Named like a temporary file beside the target, holding a cut-off settings text.
  const QString leftover = target + QStringLiteral(".tmp-Ab12Cd");
  writeFile(leftover, "[Settings]\r\nPos_");
  {
    QFile old(leftover);
    ASSERT_TRUE(old.open(QIODevice::ReadWrite));
    // Dated an hour back, as a file left by an earlier, interrupted write-back would be.
    old.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
  }
  // A relative link target, resolved from the link's own directory.
  ASSERT_TRUE(QFile::link(QStringLiteral("dotfiles/varno.ini"), iniPath(dir)));

  ProgramRun run(desktop, dir.path(), {});
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  EXPECT_EQ(desktop.geometry(*main).topLeft(), QPoint(40, desktop.screenHeight() - 500 - 229)) << "read through the link";
  desktop.moveWindow(*main, 300, 200);
  QThread::msleep(300);
  const QPoint exit = exitButton(*main);
  desktop.click(exit.x(), exit.y());
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0)) << run.output().toStdString();

  // symLinkTarget returns an absolute path; it still names the target, so the link was not
  // replaced by a plain file.
  EXPECT_EQ(QFileInfo(iniPath(dir)).symLinkTarget(), QFileInfo(target).absoluteFilePath());
  const int bottom = desktop.screenHeight() - 200 - 229;
  EXPECT_EQ(readFile(target),
            QStringLiteral("[Settings]\r\n\r\nPos_LEFT=300\r\nPos_BOTTOM=%1\r\n\r\n").arg(bottom).toUtf8());
  // Only the target is left in dotfiles: the leftover is gone and no new temporary file stayed.
  EXPECT_EQ(QDir(dir.filePath(QStringLiteral("dotfiles"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("varno.ini")});
}

TEST_F(ProgramTest, AnErrorWhileSettingUpIsShownAndTheProgramEndsWithoutItsWindowAndWithCode1) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  const QString ini = iniPath(dir);
  // The cases run in order on one directory, each undoing the last: the directory case deletes the
  // file, and the FIFO case removes that directory. Reordering them would break their preparation.
  const Case cases[] = {
      // As sensors -c does: readings without the configuration's labels and compute lines
      // would be wrong without a word.
      {"a sensors configuration named that cannot be read",
       [&] { writeFile(ini, "[Settings]\r\n\r\nSensorsConfig=missing.conf\r\n\r\n"); }},
      {"a stored number that is not an integer",
       [&] { writeFile(ini, "[Settings]\r\n\r\nTempAdj=abc\r\n\r\n"); }},
      {"a settings file that is a directory", [&] {
         QFile::remove(ini);
         QDir(dir.path()).mkdir(QStringLiteral("VARNO.INI"));
       }},
      // A FIFO must neither block the start nor be read as settings.
      {"a settings file that is a FIFO", [&] {
         QDir(dir.path()).rmdir(QStringLiteral("VARNO.INI"));
         ASSERT_EQ(::mkfifo(ini.toLocal8Bit().constData(), 0600), 0);
       }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.prepare();
    ProgramRun run(desktop, dir.path(), {});
    // The program shows an Error window in place of the main window and waits there until it is
    // closed.
    auto error = desktop.waitForViewable(QStringLiteral("Error"), 10000);
    ASSERT_TRUE(error) << run.output().toStdString();
    auto main = desktop.findWindow(kMain);
    EXPECT_TRUE(!main || !desktop.isViewable(*main)) << "the main window must never appear";
    desktop.sendCloseRequest(*error);
    // The program did not do its work: a script starting it must be able to tell.
    EXPECT_EQ(run.waitForExit(5000), std::optional<int>(1));
  }
}

}  // namespace

// Started as from a desktop menu (no --settings, a fresh HOME): where Exit puts the settings.
class SettingsPlaceTest : public ProgramTest {
 protected:
  // Starts the program in dir with HOME=home, moves the main window to 300,200, presses Exit.
  void exitAt300x200() {
    // HOME points to the fresh home; false keeps the current user.
    ProgramRun run(desktop, dir.path(), {}, false, home.path());
    auto main = desktop.waitForViewable(kMain, 10000);
    ASSERT_TRUE(main) << run.output().toStdString();
    desktop.moveWindow(*main, 300, 200);
    QThread::msleep(300);
    const QPoint exit = exitButton(*main);
    desktop.click(exit.x(), exit.y());
    EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0)) << run.output().toStdString();
  }
  // The file Exit writes when there is none yet: Pos_BOTTOM before Pos_LEFT, bottom computed from
  // the 300,200 move.
  QByteArray expectedFile() const {
    return QStringLiteral("[Settings]\r\n\r\nPos_BOTTOM=%1\r\nPos_LEFT=300\r\n\r\n")
        .arg(desktop.screenHeight() - 200 - 229)
        .toUtf8();
  }
  // The settings path under the fresh home that the tests expect when there is no file in the
  // working directory.
  QString homeIni() const { return home.filePath(QStringLiteral(".config/varno/VARNO.INI")); }
  QTemporaryDir home;
};

TEST_F(SettingsPlaceTest, WithoutAFileHereTheSettingsGoToTheUsersConfigFolder) {
  exitAt300x200();
  EXPECT_EQ(readFile(homeIni()), expectedFile());
  // The folder created for the settings may not be read by other users.
  EXPECT_EQ(QFile(home.filePath(QStringLiteral(".config/varno"))).permissions() & QFileDevice::ReadOther,
            QFileDevice::Permissions{});
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      << "nothing may land in the current directory";

  // A new start in the same empty directory finds the settings in the home folder and opens at
  // 300,200.
  ProgramRun again(desktop, dir.path(), {}, false, home.path());
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main);
  EXPECT_EQ(desktop.geometry(*main).topLeft(), QPoint(300, 200));
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(again.waitForExit(5000), std::optional<int>(0));
}

TEST_F(SettingsPlaceTest, AFileInTheCurrentDirectoryIsUsedAndWrittenBackThere) {
  // A file with only the section header is enough to make the working directory the place for
  // settings.
  writeFile(iniPath(dir), "[Settings]\r\n");
  exitAt300x200();
  EXPECT_EQ(readFile(iniPath(dir)), expectedFile());
  // With a file in the working directory, no configuration folder is created in the home.
  EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".config/varno"))));
}

TEST_F(SettingsPlaceTest, StartingAndClosingWritesNoSettingsAnywhere) {
  ProgramRun run(desktop, dir.path(), {}, false, home.path());
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  desktop.sendCloseRequest(*main);
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0));
  // Starting and closing creates nothing, neither in the home folder nor in the working directory.
  EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".config/varno"))));
  EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}
