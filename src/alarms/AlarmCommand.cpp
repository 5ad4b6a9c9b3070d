// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm command.
#include "AlarmCommand.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <QTimer>
#include <array>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <memory>
#include <utility>

#include "GuiThread.h"

std::optional<std::vector<std::string>> SplitAlarmCommand(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false;
  char quote = 0;
  for (const char c : text) {
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        current += c;
    } else if (c == ' ' || c == '\t') {
      if (inArg) args.push_back(std::move(current));
      current.clear();
      inArg = false;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inArg = true;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (quote != 0) return std::nullopt;
  if (inArg) args.push_back(std::move(current));
  if (args.empty() || args.front().empty()) return std::nullopt;
  return args;
}

std::optional<AlarmCommandCall> MakeAlarmCommandCall(const std::string& commandText, const std::string& reading,
                                                     const std::string& value, const std::string& limit) {
  auto argv = SplitAlarmCommand(commandText);
  if (!argv) return std::nullopt;
  argv->push_back(reading);
  argv->push_back(value);
  argv->push_back(limit);
  return AlarmCommandCall{std::move(*argv), reading, value, limit};
}

namespace {

// How often a group whose program has ended is looked at until it is empty.
constexpr int kGroupPollMs = 100;

// Set by StartAlarmCommand (any thread), cleared on the GUI thread when the command is over.
std::array<std::atomic<bool>, kReadingCount> running{};
// The same for the inputs' alarms: one flag per input key, made on first use and kept. The
// GUI thread only ever touches a flag itself.
std::mutex runningInputsMutex;
std::map<std::string, std::unique_ptr<std::atomic<bool>>> runningInputs;

std::atomic<bool>& RunningFlagOf(const std::string& inputKey) {
  const std::lock_guard<std::mutex> lock(runningInputsMutex);
  auto& flag = runningInputs[inputKey];
  if (!flag) flag = std::make_unique<std::atomic<bool>>(false);
  return *flag;
}

bool GroupIsEmpty(pid_t group) { return ::kill(-group, 0) != 0 && errno == ESRCH; }

// One command for one reading, on the GUI thread: its program (QProcess, never a shell), its
// process group (the program's pid), its time limit.
class CommandRun final : public QObject {
 public:
  // inputKey empty: the reading's command, else the input's.
  CommandRun(ReadingId id, std::string inputKey, std::atomic<bool>& running, AlarmCommandCall call,
             int timeoutSeconds, std::function<void(const QString&)> onFailure)
      : QObject(QCoreApplication::instance()), id_(id), inputKey_(std::move(inputKey)), running_(running), call_(std::move(call)), timeoutSeconds_(timeoutSeconds),
        onFailure_(std::move(onFailure)) {}

  void Start();
  // At the program's end: no more reports; the group is ended by EndAlarmCommands.
  void Silence() {
    onFailure_ = nullptr;
    if (process_ != nullptr) process_->disconnect(this);
    limit_.stop();
    poll_.stop();
  }
  // The program's pid is its group's id; known from the fork on, before started is delivered.
  pid_t Group() const {
    if (group_ > 0 || process_ == nullptr) return group_;
    return static_cast<pid_t>(process_->processId());
  }
  bool LeaderRunning() const { return process_ != nullptr && process_->state() != QProcess::NotRunning; }
  QProcess* Process() const { return process_; }

 private:
  void Report(const QString& text) {
    if (onFailure_) onFailure_(text);
  }
  void LeaderFinished(int code, QProcess::ExitStatus status);
  void OverTime();
  void Release();

  ReadingId id_;
  std::string inputKey_;
  std::atomic<bool>& running_;  // this command's flag: set while it runs
  AlarmCommandCall call_;
  int timeoutSeconds_;
  std::function<void(const QString&)> onFailure_;
  QProcess* process_ = nullptr;
  pid_t group_ = 0;
  bool overTime_ = false;
  bool killed_ = false;
  bool leaderEnded_ = false;
  QTimer limit_;
  QTimer poll_;
};

// The commands under way, by reading; GUI thread only.
std::array<CommandRun*, kReadingCount> runs{};
std::map<std::string, CommandRun*> inputRuns;

void CommandRun::Start() {
  const QString program = QString::fromStdString(call_.argv.front());
  QStringList args;
  for (std::size_t i = 1; i < call_.argv.size(); ++i) args << QString::fromStdString(call_.argv[i]);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VARNO_READING"), QString::fromStdString(call_.reading));
  env.insert(QStringLiteral("VARNO_VALUE"), QString::fromStdString(call_.value));
  env.insert(QStringLiteral("VARNO_LIMIT"), QString::fromStdString(call_.limit));

  process_ = new QProcess(this);
  process_->setProgram(program);
  process_->setArguments(args);
  process_->setProcessEnvironment(env);
  process_->setStandardInputFile(QProcess::nullDevice());
  process_->setProcessChannelMode(QProcess::ForwardedChannels);
  // In the child before exec: a group of its own, so that everything it starts can be ended
  // together, and so that a terminal's signals to VARNO's group do not reach it.
  process_->setChildProcessModifier([] { ::setpgid(0, 0); });

  limit_.setSingleShot(true);
  QObject::connect(&limit_, &QTimer::timeout, this, [this] { OverTime(); });
  poll_.setInterval(kGroupPollMs);
  QObject::connect(&poll_, &QTimer::timeout, this, [this] {
    if (GroupIsEmpty(group_)) Release();
  });
  QObject::connect(process_, &QProcess::started, this, [this] {
    group_ = static_cast<pid_t>(process_->processId());
    limit_.start(timeoutSeconds_ * 1000);
  });
  QObject::connect(process_, &QProcess::errorOccurred, this, [this, program](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;  // the other ends are reported by finished
    Report(QStringLiteral("Alarm command could not start: ") + program);
    Release();
  });
  QObject::connect(process_, &QProcess::finished, this,
                   [this](int code, QProcess::ExitStatus status) { LeaderFinished(code, status); });
  process_->start();
}

void CommandRun::LeaderFinished(int code, QProcess::ExitStatus status) {
  leaderEnded_ = true;
  const QString program = process_->program();
  if (overTime_)
    Report(QStringLiteral("Alarm command ended after its time limit of %1 s: %2").arg(timeoutSeconds_).arg(program));
  else if (status == QProcess::CrashExit)
    Report(QStringLiteral("Alarm command ended by a signal: ") + program);
  else if (code != 0)
    Report(QStringLiteral("Alarm command failed (exit status %1): %2").arg(code).arg(program));
  // What the program left running in its group still counts as the command, within its limit.
  if (killed_ || group_ <= 0 || GroupIsEmpty(group_))
    Release();
  else
    poll_.start();
}

void CommandRun::OverTime() {
  overTime_ = true;
  ::kill(-group_, SIGTERM);
  QTimer::singleShot(kAlarmCommandKillGraceMs, this, [this] {
    ::kill(-group_, SIGKILL);
    killed_ = true;
    // A process killed is gone: what may remain is a zombie its new parent has not reaped.
    if (leaderEnded_) Release();
  });
}

void CommandRun::Release() {
  limit_.stop();
  poll_.stop();
  if (inputKey_.empty()) {
    if (runs[IndexOf(id_)] == this) runs[IndexOf(id_)] = nullptr;
  } else if (const auto it = inputRuns.find(inputKey_); it != inputRuns.end() && it->second == this) {
    inputRuns.erase(it);
  }
  running_.store(false);
  deleteLater();
}

}  // namespace

bool AlarmCommandRunning(ReadingId id) { return running[IndexOf(id)].load(); }

bool StartAlarmCommand(ReadingId id, AlarmCommandCall call, int timeoutSeconds,
                       std::function<void(const QString& failure)> onFailure) {
  if (running[IndexOf(id)].exchange(true)) return false;
  platform::postToGui(QCoreApplication::instance(),
                      [id, call = std::move(call), timeoutSeconds, onFailure = std::move(onFailure)]() mutable {
                        auto* run = new CommandRun(id, {}, running[IndexOf(id)], std::move(call), timeoutSeconds,
                                                   std::move(onFailure));
                        runs[IndexOf(id)] = run;
                        run->Start();
                      });
  return true;
}

bool AlarmCommandRunning(const std::string& inputKey) { return RunningFlagOf(inputKey).load(); }

bool StartAlarmCommand(const std::string& inputKey, AlarmCommandCall call, int timeoutSeconds,
                       std::function<void(const QString& failure)> onFailure) {
  std::atomic<bool>& flag = RunningFlagOf(inputKey);
  if (flag.exchange(true)) return false;
  platform::postToGui(QCoreApplication::instance(), [inputKey, &flag, call = std::move(call), timeoutSeconds,
                                                     onFailure = std::move(onFailure)]() mutable {
    auto* run = new CommandRun(ReadingId::CpuTemp, inputKey, flag, std::move(call), timeoutSeconds, std::move(onFailure));
    inputRuns[inputKey] = run;
    run->Start();
  });
  return true;
}

void EndAlarmCommands() {
  std::vector<CommandRun*> left;
  const auto endRun = [&left](CommandRun* run) {
    run->Silence();
    if (run->Group() > 0) ::kill(-run->Group(), SIGTERM);
    left.push_back(run);
  };
  for (CommandRun*& run : runs) {
    if (run == nullptr) continue;
    endRun(run);
    run = nullptr;
  }
  for (auto& [key, run] : inputRuns)
    if (run != nullptr) endRun(run);
  inputRuns.clear();
  // A grace to end on SIGTERM, as at the time limit, then SIGKILL to whatever is left.
  QElapsedTimer grace;
  grace.start();
  for (;;) {
    bool anyLeft = false;
    for (CommandRun* run : left) {
      if (run->LeaderRunning()) run->Process()->waitForFinished(20);  // reaps the program
      if (run->LeaderRunning() || (run->Group() > 0 && !GroupIsEmpty(run->Group()))) anyLeft = true;
    }
    if (!anyLeft || grace.elapsed() >= kAlarmCommandKillGraceMs) break;
    QThread::msleep(20);
  }
  for (CommandRun* run : left) {
    if (run->Group() > 0) ::kill(-run->Group(), SIGKILL);
    delete run;  // its QProcess waits for the killed program
  }
  for (auto& flag : running) flag.store(false);
  const std::lock_guard<std::mutex> lock(runningInputsMutex);
  for (auto& [key, flag] : runningInputs) flag->store(false);
}
