// The alarm command.
#include "AlarmCommand.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

std::optional<std::vector<std::string>> SplitAlarmCommand(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool inArg = false;
  char quote = 0;
  // A quote may sit mid-word: a"b c"d gives the one argument ab cd; the other quote character
  // inside a quoted part is plain text.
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
      // Set here so that an empty pair of quotes still yields an empty argument.
      inArg = true;
    } else {
      current += c;
      inArg = true;
    }
  }
  if (quote != 0) return std::nullopt;
  if (inArg) args.push_back(std::move(current));
  // An empty first argument, as from "" run, names no program and is refused like an unclosed
  // quote.
  if (args.empty() || args.front().empty()) return std::nullopt;
  return args;
}

std::optional<AlarmCommandCall> MakeAlarmCommandCall(const std::string& commandText, const std::string& reading,
                                                     const std::string& value, const std::string& limit) {
  auto argv = SplitAlarmCommand(commandText);
  if (!argv) return std::nullopt;
  // The three alarm values always come last, after the user's own arguments: run -v becomes run -v
  // key value limit.
  argv->push_back(reading);
  argv->push_back(value);
  argv->push_back(limit);
  return AlarmCommandCall{std::move(*argv), reading, value, limit};
}

void StartAlarmCommand(const AlarmCommandCall& call, std::function<void(const QString& failure)> onFailure) {
  const QString program = QString::fromStdString(call.argv.front());
  QStringList args;
  for (std::size_t i = 1; i < call.argv.size(); ++i) args << QString::fromStdString(call.argv[i]);
  // The caller's environment is copied and the three variables set on it, replacing any of the
  // same names.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("VARNO_READING"), QString::fromStdString(call.reading));
  env.insert(QStringLiteral("VARNO_VALUE"), QString::fromStdString(call.value));
  env.insert(QStringLiteral("VARNO_LIMIT"), QString::fromStdString(call.limit));

  // QProcess starts the program directly (fork and exec), never through a shell. Lives until
  // the program ends; the application owns it, so it goes at the latest with the application.
  auto* process = new QProcess(QCoreApplication::instance());
  process->setProgram(program);
  process->setArguments(args);
  process->setProcessEnvironment(env);
  // Standard input reads nothing; output goes to this program's own channels.
  process->setStandardInputFile(QProcess::nullDevice());
  process->setProcessChannelMode(QProcess::ForwardedChannels);
  // Both handlers run with the process as context and free it with deleteLater: this one after a
  // failed start, the next once the program ends, whatever its status.
  QObject::connect(process, &QProcess::errorOccurred, process, [process, program, onFailure](QProcess::ProcessError e) {
    if (e != QProcess::FailedToStart) return;  // crashes are reported by finished
    if (onFailure) onFailure(QStringLiteral("Alarm command could not start: ") + program);
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, program, onFailure](int code, QProcess::ExitStatus status) {
                     // A crash is reported before the exit code is looked at; a normal exit with
                     // code 0 reports nothing.
                     if (onFailure && status == QProcess::CrashExit)
                       onFailure(QStringLiteral("Alarm command ended by a signal: ") + program);
                     else if (onFailure && code != 0)
                       onFailure(QStringLiteral("Alarm command failed (exit status %1): %2").arg(code).arg(program));
                     process->deleteLater();
                   });
  process->start();
}
