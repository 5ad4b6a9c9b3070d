// SPDX-License-Identifier: GPL-3.0-or-later
// The modes without windows: --json (one pass printed) and --headless (the cycle, the export and the alarms).
#include "Headless.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <exception>

#include "AlarmCommand.h"
#include "AlarmLog.h"
#include "AlarmSettings.h"
#include "HelperPortDriver.h"
#include "IniFile.h"
#include "MessageText.h"
#include "PortIO.h"
#include "PortSource.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"
#include "SimulatedBoard.h"
#include "TLMThread.h"
#include "Translations.h"

namespace {

// The settings file. One that cannot be read ends the run, as it ends the windows' start:
// nullopt, said on err.
std::optional<TAsciiIniFile> OpenSettings(std::FILE* err) {
  const std::string path = SettingsFilePath();
  try {
    return TAsciiIniFile(path);
  } catch (const std::exception& e) {
    std::fprintf(err, "varno: %s: %s\n", TextForMessage(path).c_str(), e.what());
    return std::nullopt;
  }
}

// The reading source, or false (said on err) when it cannot be had at all (a sensors
// configuration named that cannot be read). source may still be empty on true.
bool OpenSource(const ExportOptions& options, const TAsciiIniFile& ini, std::unique_ptr<ReadingSource>& source,
                std::FILE* err) {
  try {
    source = OpenReadingSource(options.simulate, options.source, options.sensorsConfig, ini,
                               MakePortSourceThroughHelper);
  } catch (const std::exception& e) {
    std::fprintf(err, "varno: %s\n", e.what());
    return false;
  }
  return true;
}

// The settings record from the store, with the CPU correction's default of the source in
// force. False (said on err) for a number that is not one.
bool LoadSettingsFor(const ReadingSource* source, const TAsciiIniFile& ini, std::FILE* err) {
  SetTempAdjDefaultForKernel(source != nullptr && source->FromKernel());
  try {
    LoadSettings(ini, Settings);
  } catch (const std::exception& e) {
    // The message names the key and the file.
    std::fprintf(err, "varno: %s\n", e.what());
    return false;
  }
  return true;
}

// SIGTERM, SIGINT and SIGHUP write a byte here; the event loop reads it and quits.
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

bool RefusedRaisedPrivileges(const char* program) {
  if (::getauxval(AT_SECURE) == 0) return false;
  std::fprintf(stderr,
               "%s: refusing to start with privileges raised by its own file (set-uid, set-gid or\n"
               "file capabilities); remove them: only the port helper varno-portio needs any\n",
               program);
  return true;
}

QStringList ArgumentsOf(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

ExportOptions ExportOptionsFrom(const CommandLine& line) {
  ExportOptions options;
  options.serve = line.serve;
  if (line.serveAt) options.serveAt = *line.serveAt;
  options.simulate = line.simulate;
  options.source = line.source;
  options.sensorsConfig = line.sensorsConfig;
  return options;
}

RunPortDriver::RunPortDriver(const CommandLine& line)
    : session_(line.simulate ? sensors::MakeSimulatedBoard(line.boardFile) : nullptr) {}

std::unique_ptr<ReadingSource> MakePortSourceThroughHelper() {
  // The port helper is started only here, when the ports turn out to be the source.
  if (!sensors::PortDriverIsOpen())
    sensors::OpenPortDriver(sensors::HelperPortDriver::Start(sensors::FindPortHelper(VARNO_PORTIO_FROM_PROGRAM)));
  return std::make_unique<PortSource>();
}

std::optional<std::string> ServeTextFor(const ExportOptions& options, const TAsciiIniFile& settings) {
  if (options.serve) return options.serveAt.value_or("");
  std::string text = settings.ReadString(kSection, kServeKey, "");
  if (text.empty() && !options.serveByDefault) return std::nullopt;
  return text;
}

std::unique_ptr<ExportServer> StartExport(const ExportOptions& options, const TAsciiIniFile& settings,
                                          const TLMThread& thread, std::FILE* err, std::string* failure) {
  const std::optional<std::string> text = ServeTextFor(options, settings);
  if (!text) return nullptr;
  ExportServerStart started = options.startServer(*text, thread.Latest(), VARNO_VERSION);
  using Outcome = ExportServerStart::Outcome;
  switch (started.outcome) {
    case Outcome::Listening:
      break;
    case Outcome::BadAddress:
      std::fprintf(err, "varno: cannot serve at '%s': %s\n", TextForMessage(*text).c_str(), started.error.c_str());
      if (failure != nullptr) *failure = "Not serving /metrics: the address is not usable";
      return nullptr;
    case Outcome::CannotListen: {
      const std::string at = started.address + ":" + std::to_string(started.port);
      std::fprintf(err, "varno: cannot serve at %s: %s\n", at.c_str(), started.error.c_str());
      if (failure != nullptr) *failure = "Not serving /metrics: cannot listen at " + at + ": " + started.error;
      return nullptr;
    }
    case Outcome::Unavailable:
      std::fprintf(err, "varno: cannot serve: %s\n", started.error.c_str());
      if (failure != nullptr) *failure = "Not serving /metrics: " + started.error;
      return nullptr;
  }
  const std::string address = started.ipv6 ? "[" + started.address + "]" : started.address;
  std::fprintf(err, "varno: serving http://%s:%u/metrics and /readings.json\n", address.c_str(),
               unsigned{started.port});
  std::fflush(err);
  return std::move(started.server);
}

int RunJson(const ExportOptions& options, std::FILE* out, std::FILE* err) {
  const std::optional<TAsciiIniFile> settings = OpenSettings(err);
  if (!settings) return 1;
  const TAsciiIniFile& ini = *settings;
  std::unique_ptr<ReadingSource> source;
  if (!OpenSource(options, ini, source, err)) return 1;
  if (!LoadSettingsFor(source.get(), ini, err)) return 1;
  if (!source) {
    std::fprintf(err, "varno: no reading source\n");
    return 1;
  }
  Readings readings = source->Read();
  if (!readings.AnyValue()) {
    std::fprintf(err, "varno: no readings from %s\n", TextForMessage(source->Describe()).c_str());
    return 1;
  }
  ReadingValue& cpu = readings[ReadingId::CpuTemp];
  if (cpu.ok()) cpu.value += Settings.TempAdj.load();
  ExportSnapshot snapshot = MakeExportSnapshot(readings, *source, Settings, 1);
  source->ReadInputs(snapshot.inputs);
  const std::string text = ReadingsJson(snapshot);
  std::fputs(text.c_str(), out);
  return std::fflush(out) == 0 ? 0 : 1;
}

int RunHeadless(int& argc, char** argv, const ExportOptions& options, std::FILE* err) {
  QCoreApplication app(argc, argv);
  platform::KeepCNumbers();
  const std::optional<TAsciiIniFile> settings = OpenSettings(err);
  if (!settings) return 1;
  const TAsciiIniFile& ini = *settings;
  std::unique_ptr<ReadingSource> source;
  if (!OpenSource(options, ini, source, err)) return 1;
  if (!LoadSettingsFor(source.get(), ini, err)) return 1;
  // The whole alarm policy runs here too: delay, re-arming, fans, supplies, the command and
  // notifications; the line on err takes the box's place.
  LoadAlarmSettings(ini, AlarmSettings);
  try {
    LoadInputAlarmSettings(ini, AlarmSettings);
  } catch (const std::exception& e) {
    // As a number that is not one: the message names the key and the file.
    std::fprintf(err, "varno: %s\n", e.what());
    return 1;
  }

  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::fprintf(err, "varno: cannot make the signal pipe\n");
    return 1;
  }
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
    char buffer[16];
    while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::quit();
  });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  // The terminal or the session going away ends the run as a stop request does.
  ::sigaction(SIGHUP, &action, nullptr);

  std::fprintf(err, "varno: reading from %s\n", source ? TextForMessage(source->Describe()).c_str() : "no source");
  std::fflush(err);

  // No windows: passes go nowhere but to the export; an alarm is a line on err (and, as the
  // settings ask, a command and a desktop notification). The alarm sound needs the windows'
  // audio device and is not played here.
  AlarmTargets alarms;
  // The alarm's line below is the one line on err; the alarm log keeps it without echoing it.
  TheAlarmLog().setEchoToStderr(false);
  alarms.report = [err](const std::string& line) {
    std::fprintf(err, "%s\n", line.c_str());
    std::fflush(err);
  };
  TLMThread thread(std::move(source), PassHandoff(nullptr), alarms, /*createSuspended=*/true);
  thread.KeepHistoryFile(ini);
  // The first pass before the export listens: its first answer carries readings. The
  // interval's sleep then comes before the thread's first cycle of its own.
  thread.RunCycle();
  const bool serveWanted = options.serve || options.serveByDefault || !ini.ReadString(kSection, kServeKey, "").empty();
  std::unique_ptr<ExportServer> server = StartExport(options, ini, thread, err);
  // Asked for and not possible (said on err): end rather than run without it.
  if (serveWanted && !server) return 1;
  thread.Start();
  const int code = app.exec();
  thread.Terminate();
  thread.WaitFor();
  if (server) server->Stop();
  EndAlarmCommands();
  std::fprintf(err, "varno: stopped after %llu cycles\n", static_cast<unsigned long long>(thread.CyclesCompleted()));
  return code;
}
