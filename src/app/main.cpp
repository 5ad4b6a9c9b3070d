// Program entry: options, port driver, windows, message loop, orderly shutdown.
#include <sys/auxv.h>

#include <QStringList>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "AlarmCommand.h"
#include "CommandLine.h"
#include "Headless.h"
#include "HelperPortDriver.h"
#include "MessageBoxes.h"
#include "PortIO.h"
#include "PortSource.h"
#include "SettingsPath.h"
#include "SimulatedBoard.h"
#include "SourceSelection.h"
#include "TApplication.h"
#include "TLMThread.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

constexpr const char* kUsage =
    "Usage: varno [options] [MINI]\n"
    "\n"
    "Shows the mainboard's temperatures, fan speeds and supply voltages.\n"
    "\n"
    "  MINI              start in the mini window (any letter case)\n"
    "  --simulate[=FILE] read a simulated mainboard instead of the real ports; with FILE\n"
    "                    its values come from that text file, re-read when it changes\n"
    "  --source=SOURCE   where the readings come from: auto or hwmon (the kernel's\n"
    "                    sensors) or ports (the LM78 through the I/O ports); wins over\n"
    "                    the Source setting (--simulate wins over both)\n"
    "  --sensors-config=FILE\n"
    "                    read the kernel's sensors with this sensors configuration\n"
    "                    instead of /etc/sensors3.conf and /etc/sensors.d\n"
    "  --list-sensors    list the kernel's sensors with their labels, values and the\n"
    "                    readings they feed, then exit\n"
    "  --settings=FILE   keep the settings in FILE\n"
    "  --json            print one pass of readings as JSON and exit (no display needed)\n"
    "  --serve[=ADDRESS:PORT]\n"
    "                    serve /metrics (Prometheus) and /readings.json over HTTP, by\n"
    "                    default on 127.0.0.1:9873; wins over the Serve setting\n"
    "  --headless        no windows: the monitoring cycle, the export and the alarms (as\n"
    "                    lines on standard error) run until SIGTERM, SIGINT or SIGHUP\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "  --                end of the options: every argument after it is a word\n"
    "\n"
    "Settings are kept in VARNO.INI in the current directory if there is one there,\n"
    "else in $XDG_CONFIG_HOME/varno/VARNO.INI (~/.config/varno/VARNO.INI when\n"
    "XDG_CONFIG_HOME is not set), a folder made when the settings are first saved.\n";

struct Options {
  bool help = false;
  bool version = false;
  bool simulate = false;
  std::optional<std::string> boardFile;
  std::optional<SourceKind> source;  // --source; the Source setting decides without it
  std::optional<std::string> sensorsConfig;  // --sensors-config; the SensorsConfig setting without it
  bool listSensors = false;
  bool json = false;
  bool headless = false;
  ExportOptions exportOptions;  // --serve
};

// Returns false (with a message) for an option the program does not know.
bool parseOption(const std::string& arg, Options& options, std::string& error) {
  if (arg == "--help") {
    options.help = true;
  } else if (arg == "--version") {
    options.version = true;
  } else if (arg == "--simulate") {
    options.simulate = true;
  } else if (arg.rfind("--simulate=", 0) == 0 && arg.size() > 11) {
    options.simulate = true;
    options.boardFile = arg.substr(11);
  } else if (arg.rfind(kSourceOption, 0) == 0) {
    options.source = ParseSourceKind(arg.substr(std::string_view(kSourceOption).size()));
    if (!options.source) {
      error = "varno: unknown source in '" + arg + "' (auto, hwmon or ports)";
      return false;
    }
  } else if (arg.rfind(kSettingsOption, 0) == 0) {
    if (!UseSettingsOption(std::string_view(arg).substr(kSettingsOption.size()), error)) return false;
  } else if (arg.rfind(kSensorsConfigOption, 0) == 0 && arg.size() > std::string_view(kSensorsConfigOption).size()) {
    options.sensorsConfig = arg.substr(std::string_view(kSensorsConfigOption).size());
  } else if (arg == kListSensorsOption) {
    options.listSensors = true;
  } else if (arg == "--json") {
    options.json = true;
  } else if (arg == "--headless") {
    options.headless = true;
  } else if (arg == kServeOption) {
    options.exportOptions.serve = true;
  } else if (arg.rfind(std::string(kServeOption) + "=", 0) == 0) {
    options.exportOptions.serve = true;
    options.exportOptions.serveAt = arg.substr(std::string_view(kServeOption).size() + 1);
  } else {
    error = "varno: unknown option '" + arg + "'";
    return false;
  }
  return true;
}

// "--" ends the options: every argument after it is a word, even one that starts with "--".
constexpr std::string_view kEndOfOptions = "--";

// How long the program's end waits for the monitoring thread. A thread stuck longer is in a
// read that cannot be interrupted: the program then leaves at once, saving nothing more.
constexpr std::chrono::seconds kMonitoringStopLimit{2};

void StopMonitoringOrLeave() {
  if (Form1->StopMonitoring(kMonitoringStopLimit)) return;
  std::fputs("varno: the monitoring thread did not stop within 2 seconds (stuck in a read);\n"
             "leaving without saving anything more\n",
             stderr);
  std::fflush(stderr);
  EndAlarmCommands();  // their process groups go with the program in any case
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  // Set-uid, set-gid or file capabilities on the program would hand them to every plug-in and
  // library the toolkit loads by name from the environment or the command line. Only the port
  // helper holds a privilege. Checked before anything reads an argument or the environment; a
  // plain root user is not refused.
  if (::getauxval(AT_SECURE) != 0) {
    std::fputs("varno: refusing to start with privileges raised by its own file (set-uid, set-gid or\n"
               "file capabilities); remove them: only the port helper varno-portio needs any\n",
               stderr);
    return 1;
  }

  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == kEndOfOptions) break;
    if (arg.rfind("--", 0) != 0) continue;  // words and the toolkit's own -options
    std::string error;
    if (!parseOption(arg, options, error)) {
      std::fprintf(stderr, "%s\n\n%s", error.c_str(), kUsage);
      return 2;
    }
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("varno %s\n", VARNO_VERSION);
    return 0;
  }
  // Needs neither a display nor the ports.
  if (options.listSensors) return RunListSensors(options.sensorsConfig, stdout, stderr);

  // The port driver is opened before the monitoring thread starts and closed after the last
  // window is gone (and after the monitoring thread has stopped). The simulated board is opened
  // here; the port helper only when the ports turn out to be the source, as the main window's
  // setup chooses it. Without a driver the program runs on and reports the chip as not detected.
  const sensors::PortDriverSession portDriver(
      options.simulate ? sensors::MakeSimulatedBoard(options.boardFile) : nullptr);
  struct ClosePortDriverAtEnd {
    ~ClosePortDriverAtEnd() { sensors::ClosePortDriver(); }
  } const closePortDriver;

  options.exportOptions.simulate = options.simulate;
  options.exportOptions.source = options.source;
  options.exportOptions.sensorsConfig = options.sensorsConfig;
  if (options.json) return RunJson(options.exportOptions, stdout, stderr);
  if (options.headless) return RunHeadless(argc, argv, options.exportOptions, stderr);

  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("varno"));
  QApplication::setApplicationVersion(QStringLiteral(VARNO_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(VARNO_APP_ID));  // its menu entry

  QStringList words;
  const QStringList args = QCoreApplication::arguments();
  bool optionsEnded = false;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    if (!optionsEnded && arg == QLatin1String(kEndOfOptions.data())) {
      optionsEnded = true;
    } else if (optionsEnded || !arg.startsWith(QLatin1String("--"))) {
      words << arg;
    }
  }
  platform::setParams(words);

  try {
    Application->CreateForm(Form1);
    // The main window's setup makes the reading source: the kernel's sensors or the LM78 ports,
    // as --simulate, --source and the Source setting in VARNO.INI decide.
    Form1->ReadingSourceFactory = [&options](const TAsciiIniFile& settings) {
      return OpenReadingSource(options.simulate, options.source, options.sensorsConfig, settings,
                               MakePortSourceThroughHelper);
    };
    std::unique_ptr<MetricsServer> exportServer;
    Form1->MonitorStarted = [&options, &exportServer](const TAsciiIniFile& settings, const TLMThread& thread) {
      std::string failure;
      exportServer = StartExport(options.exportOptions, settings, thread, stderr, &failure);
      // Said in the status line too: the window is where its user looks.
      if (!failure.empty()) thread.Tell(failure);
    };
    Application->AddAutoCreate(Form3);
    Application->AddAutoCreate(Form2);
    // A failed setup (settings that cannot be read) has shown its error and ends the program.
    const bool setupDone = Application->Run();
    // The monitoring thread stops before any window goes away.
    StopMonitoringOrLeave();
    if (exportServer) exportServer->Stop();
    // Alarm commands end with the program, whatever they started in their process groups.
    EndAlarmCommands();
    Application->DestroyForms();
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
    if (!setupDone) return 1;
  } catch (const std::exception& e) {
    platform::showFatalBox(QString::fromUtf8(e.what()));
    if (Form1) StopMonitoringOrLeave();
    EndAlarmCommands();
    return 1;
  }
  return 0;
}
