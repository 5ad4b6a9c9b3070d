// SPDX-License-Identifier: GPL-3.0-or-later
// What a local user can do with the program when the port helper is installed with its
// capabilities: the program runs as "nobody" from a temporary prefix laid out as installed
// (bin/varno, libexec/varno/varno-portio with cap_sys_rawio and cap_dac_override), with the
// tricks that used to give root when the program itself held the capabilities. Also: hostile
// board files and a board file turned into a FIFO while the program runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "Desktop.h"

namespace {

const QString kMain = QStringLiteral("VARNO Monitor");
constexpr const char* kNoCapabilities = "0000000000000000";

// A /proc/<pid>/status field ("" when the process is gone).
QString statusField(qint64 pid, const QString& field) {
  QFile file(QStringLiteral("/proc/%1/status").arg(pid));
  if (!file.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.startsWith(field.toLatin1() + ':')) return QString::fromLatin1(line.mid(field.size() + 1)).trimmed();
  }
  return {};
}

// CPU time (user + system) a process has used, in clock ticks.
long long cpuTicks(qint64 pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoll(field);
    if (i == 15) stime = std::stoll(field);
  }
  return utime + stime;
}

void writeFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(bytes);
  file.close();
  file.setPermissions(permissions);
}

class PrivilegeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::geteuid(), 0u) << "installs a helper with capabilities: runs as root (as CI does)";
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display";
    ASSERT_TRUE(prefix.isValid());
    const QString root = prefix.path();
    ::chmod(root.toLocal8Bit().constData(), 0755);
    ASSERT_TRUE(QDir().mkpath(root + "/bin") && QDir().mkpath(root + "/libexec/varno") &&
                QDir().mkpath(root + "/work") && QDir().mkpath(root + "/home"));
    program = root + "/bin/varno";
    helper = root + "/libexec/varno/varno-portio";
    ASSERT_TRUE(QFile::copy(programPath(), program));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VARNO_PORTIO), helper));
    ASSERT_EQ(std::system(("setcap cap_sys_rawio,cap_dac_override+ep " + helper.toStdString()).c_str()), 0);
    for (const char* dir : {"/work", "/home"}) {
      ASSERT_EQ(::chown((root + dir).toLocal8Bit().constData(), 65534, 65534), 0);
    }
    // Only root may read it.
    secret = root + "/secret";
    writeFile(secret, "TOP-SECRET-LINE = s3cr3t\n", QFile::ReadOwner | QFile::WriteOwner);
    report = root + "/report";
    writeFile(report, "", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther);
  }

  // The program (or a copy) as "nobody", with the environment a local user would set.
  void start(QProcess& process, const QString& path, const QStringList& args) const {
    QProcessEnvironment env = desktop.environment();
    env.insert("HOME", prefix.path() + "/home");
    env.insert("LD_PRELOAD", QStringLiteral(VARNO_EXPLOIT_PROBE));
    env.insert("VARNO_PROBE_REPORT", report);
    env.insert("VARNO_PROBE_SECRET", secret);
    env.insert("QT_PLUGIN_PATH", prefix.path());
    env.insert("QT_STYLE_OVERRIDE", "probe");
    env.insert("QT_QPA_PLATFORMTHEME", "probe");
    env.insert("QT_QPA_PLATFORM_PLUGIN_PATH", prefix.path());
    env.insert("GST_PLUGIN_PATH", prefix.path());
    env.insert("ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0");
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(prefix.path() + "/work");
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", path} + args);
    ASSERT_TRUE(process.waitForStarted(5000));
  }

  Desktop desktop;
  QTemporaryDir prefix;
  QString program, helper, secret, report;
};

TEST_F(PrivilegeTest, APreloadedLibraryInTheProgramGetsNoPrivilegeAndTheProgramHoldsNone) {
  QProcess run;
  start(run, program, {"--settings=VARNO.INI", "--source=ports"});
  ASSERT_TRUE(desktop.waitForViewable(kMain, 10000)) << run.readAll().toStdString();
  EXPECT_EQ(statusField(run.processId(), "CapEff"), kNoCapabilities);
  EXPECT_EQ(statusField(run.processId(), "CapPrm"), kNoCapabilities);
  const auto main = desktop.findWindow(kMain);
  ASSERT_TRUE(main);
  desktop.sendCloseRequest(*main);
  ASSERT_TRUE(run.waitForFinished(5000));

  const QStringList lines = QString::fromUtf8(readFile(report)).split('\n', Qt::SkipEmptyParts);
  bool probeRanInTheProgram = false;
  for (const QString& line : lines) {
    if (line.startsWith("/usr/bin/setpriv ")) continue;  // the test's own launcher, still root
    // The helper starts with an empty environment, and its file capabilities make the loader
    // ignore LD_PRELOAD anyway: the probe must never run there.
    EXPECT_FALSE(line.contains("varno-portio")) << line.toStdString();
    EXPECT_TRUE(line.endsWith(QStringLiteral("CapEff=%1 secret=refused").arg(kNoCapabilities))) << line.toStdString();
    probeRanInTheProgram |= line.startsWith(program + ' ');
  }
  EXPECT_TRUE(probeRanInTheProgram) << "the probe never ran: the test would prove nothing";
}

TEST_F(PrivilegeTest, AProgramWhoseFileRaisesItsPrivilegesRefusesToStart) {
  struct Case {
    const char* name;
    std::string raise;  // shell command on the copy's path
  };
  const Case cases[] = {{"file capabilities", "setcap cap_sys_rawio,cap_dac_override+ep "},
                        {"set-uid root", "chmod 4755 "},
                        {"set-gid root", "chmod 2755 "}};
  for (const Case& c : cases) {
    const QString copy = prefix.path() + "/bin/varno-raised";
    QFile::remove(copy);
    ASSERT_TRUE(QFile::copy(programPath(), copy));
    ASSERT_EQ(std::system((c.raise + copy.toStdString()).c_str()), 0) << c.name;
    QProcess run;
    start(run, copy, {"--list-sensors"});
    ASSERT_TRUE(run.waitForFinished(5000)) << c.name;
    EXPECT_EQ(run.exitCode(), 1) << c.name;
    const QString output = QString::fromUtf8(run.readAll());
    EXPECT_TRUE(output.contains("refusing to start with privileges raised by its own file")) << c.name;
    // Refused before the toolkit or the probe's own tricks could read anything.
    EXPECT_FALSE(output.contains("s3cr3t")) << c.name;
  }
  // A plain root user is not refused.
  EXPECT_EQ(std::system((programPath().toStdString() + " --version >/dev/null").c_str()), 0);
}

TEST_F(PrivilegeTest, ASensorsConfigurationLinkedToASecretShowsNothingOfIt) {
  const QString config = prefix.path() + "/work/sensors.conf";
  ASSERT_TRUE(QFile::link(secret, config));
  QProcess list;
  list.setProcessEnvironment(desktop.environment());
  list.setWorkingDirectory(prefix.path() + "/work");
  list.setProcessChannelMode(QProcess::MergedChannels);
  list.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program, "--list-sensors",
                         "--sensors-config=" + config});
  ASSERT_TRUE(list.waitForFinished(5000));
  EXPECT_EQ(list.exitCode(), 0);
  EXPECT_FALSE(QString::fromUtf8(list.readAll()).contains("s3cr3t"));
}

// --- Hostile board files -------------------------------------------------------------------------

class HostileBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(desktop.ok()) << "no Xvfb display";
    ASSERT_TRUE(dir.isValid());
  }
  Desktop desktop;
  QTemporaryDir dir;
};

TEST_F(HostileBoardTest, ADeviceOrAFifoAsBoardFileGivesAMessageAndTheWindowWithFlatMemory) {
  const QString fifo = dir.filePath("fifo");
  ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
  for (const QString& board : {QStringLiteral("/dev/zero"), QStringLiteral("/dev/urandom"), fifo}) {
    ProgramRun run(desktop, dir.path(), {"--simulate=" + board});
    const auto main = desktop.waitForViewable(kMain, 10000);
    ASSERT_TRUE(main) << board.toStdString() << ": " << run.output().toStdString();
    QThread::msleep(1000);  // a few monitoring cycles, each of which looks at the file again
    const QString rss = statusField(run.pid(), "VmRSS");
    EXPECT_LT(rss.section(' ', 0, 0).toLongLong(), 300 * 1024) << board.toStdString() << ": " << rss.toStdString();
    desktop.sendCloseRequest(*main);
    EXPECT_EQ(run.waitForExit(5000), std::optional<int>(0)) << board.toStdString();
    EXPECT_TRUE(run.output().contains(board + ": not a regular file")) << run.output().toStdString();
  }
}

TEST_F(HostileBoardTest, ABoardFileTurnedIntoAFifoWhileRunningThenExitEndsPromptlyWithoutSpinning) {
  const QString board = dir.filePath("board.txt");
  writeFile(board, "reg.27 = 40\n", QFile::ReadOwner | QFile::WriteOwner);
  ProgramRun run(desktop, dir.path(), {"--simulate=" + board});
  const auto main = desktop.waitForViewable(kMain, 10000);
  ASSERT_TRUE(main) << run.output().toStdString();
  ASSERT_TRUE(QFile::remove(board));
  ASSERT_EQ(::mkfifo(board.toLocal8Bit().constData(), 0600), 0);
  const long long ticksBefore = cpuTicks(run.pid());
  QThread::msleep(1000);  // the monitoring thread meets the FIFO
  // Waiting on a FIFO, or for a thread stuck on one, must not burn the processor.
  EXPECT_LT(cpuTicks(run.pid()) - ticksBefore, sysconf(_SC_CLK_TCK) / 2);

  // The Exit button (client position 176+30, 195+15).
  const QPoint exit = desktop.geometry(*main).topLeft() + QPoint(176 + 30, 195 + 15);
  QElapsedTimer clock;
  clock.start();
  desktop.click(exit.x(), exit.y());
  const auto code = run.waitForExit(3000);
  ASSERT_TRUE(code) << "still running 3 s after Exit: " << run.output().toStdString();
  EXPECT_EQ(*code, 0) << run.output().toStdString();
  EXPECT_LT(clock.elapsed(), 3000);
  EXPECT_TRUE(run.output().contains(board + ": not a regular file")) << run.output().toStdString();
}

}  // namespace
