// SPDX-License-Identifier: GPL-3.0-or-later
// Files another user planted in a shared folder (sticky, writable by all, as /tmp): a VARNO.INI
// with an AlarmCommand, and a VARNO.INI that is a symbolic link to the user's own file. The
// program runs as an unprivileged user ("nobody"); the planted files belong to a third user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "Desktop.h"

namespace {

constexpr uid_t kUser = 65534;      // the user who runs the program ("nobody", as ProgramRun runs it)
constexpr uid_t kPlanter = 4343;    // the user who left the files there
const QString kMain = QStringLiteral("VARNO Monitor");

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

void giveTo(const QString& path, uid_t owner) {
  ASSERT_EQ(::lchown(path.toLocal8Bit().constData(), owner, owner), 0) << path.toStdString();
}

class SharedFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as three users";
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display";
    ASSERT_TRUE(shared.isValid() && home.isValid());
    ASSERT_EQ(::chmod(shared.path().toLocal8Bit().constData(), 01777), 0);
    giveTo(home.path(), kUser);
  }
  // Waits until the file exists, at most timeoutMs.
  static bool appears(const QString& path, int timeoutMs) {
    for (int waited = 0; waited < timeoutMs; waited += 100) {
      if (QFile::exists(path)) return true;
      QThread::msleep(100);
    }
    return QFile::exists(path);
  }
  Desktop desktop;
  QTemporaryDir shared;  // sticky and writable by all, like /tmp
  QTemporaryDir home;    // the user's home folder
};

// A settings file that would set the CPU alarm off at once (limit 0 degrees, readings every
// 200 ms) and run a command when it does. Found in the shared folder it is not used at all: no
// command runs, the refusal is said; the same file of the user's own, in the user's own folder,
// does run the command, so the test can tell.
TEST_F(SharedFolderTest, APlantedSettingsFileRunsNoCommand) {
  const QString own = home.filePath(QStringLiteral("work"));
  ASSERT_TRUE(QDir().mkdir(own));
  giveTo(own, kUser);
  const struct {
    const char* what;
    QString folder;     // where VARNO.INI lies and the program starts
    bool named;         // given by --settings= rather than found in the current folder
    uid_t owner;
    bool runs;
  } cases[] = {
      {"planted in the current folder", shared.path(), false, kPlanter, false},
      {"planted and named by --settings", shared.path(), true, kPlanter, false},
      {"the user's own file in the user's own folder", own, false, kUser, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString ini = c.folder + QStringLiteral("/VARNO.INI");
    const QString marker = home.filePath(QStringLiteral("ran-%1").arg(++n));
    const QByteArray text = "[Settings]\r\nUpdate=200\r\nMaxCPUT=0\r\nCPUEn=True\r\nAlarmCommand=/usr/bin/touch " +
                            marker.toLocal8Bit() + "\r\n";
    QFile::remove(ini);
    writeFile(ini, text);
    giveTo(ini, c.owner);
    QStringList args{QStringLiteral("--simulate")};
    if (c.named) args << QStringLiteral("--settings=") + ini;
    ProgramRun run(desktop, c.folder, args, /*unprivileged=*/true, home.path());
    auto main = desktop.waitForViewable(kMain, 10000);
    ASSERT_TRUE(main) << run.output().toStdString();
    if (c.runs) {
      EXPECT_TRUE(appears(marker, 10000)) << "the control case must run its command: " << run.output().toStdString();
    } else {
      EXPECT_FALSE(appears(marker, 3000)) << "a planted command ran";
      EXPECT_TRUE(run.running());
    }
    run.waitForExit(0);  // collects the output so far
    const QString output = run.output();
    if (!c.runs) {
      // The shared folder is the first reason (anyone may put a file there).
      EXPECT_TRUE(output.contains(QStringLiteral("Settings file ")) &&
                  output.contains(QStringLiteral("VARNO.INI not used: its folder ")) &&
                  output.contains(QStringLiteral(" may be written by group and others; the settings are in ") +
                                  home.filePath(QStringLiteral(".config/varno/VARNO.INI"))))
          << output.toStdString();
    }
    EXPECT_EQ(readFile(ini), text) << "the planted file stays as it was";
  }
}

// The planted VARNO.INI is a link to the user's own file. Exit stores the window's place in the
// user's config folder; the file the link names stays as it was.
TEST_F(SharedFolderTest, APlantedSymbolicLinkOverwritesNothing) {
  const QString precious = home.filePath(QStringLiteral(".bashrc"));
  writeFile(precious, "echo hello\n");
  giveTo(precious, kUser);
  const QString link = shared.filePath(QStringLiteral("VARNO.INI"));
  ASSERT_TRUE(QFile::link(precious, link));
  giveTo(link, kPlanter);

  ProgramRun run(desktop, shared.path(), {QStringLiteral("--simulate")}, /*unprivileged=*/true, home.path());
  auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  desktop.moveWindow(*main, 300, 200);
  QThread::msleep(300);
  const QPoint exit = desktop.geometry(*main).topLeft() + QPoint(176 + 30, 195 + 15);
  desktop.click(exit.x(), exit.y());
  EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0)) << run.output().toStdString();
  EXPECT_TRUE(run.output().contains(QStringLiteral("Settings file VARNO.INI not used: its folder . may be written by "
                                                   "group and others")))
      << run.output().toStdString();

  EXPECT_EQ(readFile(precious), QByteArray("echo hello\n"));
  EXPECT_EQ(QFileInfo(link).symLinkTarget(), precious) << "the link is left alone";
  const QByteArray stored = readFile(home.filePath(QStringLiteral(".config/varno/VARNO.INI")));
  EXPECT_TRUE(stored.contains("Pos_LEFT=300")) << stored.toStdString();
}

}  // namespace
