// SPDX-License-Identifier: GPL-3.0-or-later
// Program entry: options, port driver, windows, message loop, orderly shutdown.
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AlarmCommand.h"
#include "CommandLine.h"
#include "CommandLineOptions.h"
#include "DisplayPlatform.h"
#include "Headless.h"
#include "HelperPortDriver.h"
#include "MessageText.h"
#include "MessageBoxes.h"
#include "PortSource.h"
#include "SettingsPath.h"
#include "SourceSelection.h"
#include "TApplication.h"
#include "TLMThread.h"
#include "Translations.h"
#include "SensorsWindow.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

// How long the program's end waits for the monitoring thread. A thread stuck longer is in a
// read that cannot be interrupted: the program then leaves at once, saving nothing more.
constexpr std::chrono::seconds kMonitoringStopLimit{2};

// While the toolkit starts, its messages are held back: when no display can be opened ("could
// not connect to display", no platform plug-in) the program says so in its own words instead.
QStringList& HeldBackMessages() {
  static QStringList messages;
  return messages;
}

void ExitWhenNoDisplay(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type != QtFatalMsg) {
    HeldBackMessages() << message;
    return;
  }
  std::fputs("varno: no display to open the window on (is DISPLAY or WAYLAND_DISPLAY set?);\n"
             "--json, --headless and --list-sensors need none\n",
             stderr);
  std::fflush(stderr);
  std::_Exit(1);
}

// What the settings had to refuse (a settings file of someone else's, an AlarmCommand from a
// file others may write) in the status line, the first in a few words and all of them whole in
// its tool tip; they went to standard error when they were met. The line keeps it until the readings'
// state changes it.
void ShowSettingsWarnings() {
  const std::vector<SettingsWarning> warnings = SettingsWarnings();
  if (warnings.empty()) return;
  QStringList all;
  for (const SettingsWarning& warning : warnings) all << QString::fromStdString(warning.text);
  Form1->StatusBar1->setSimpleText(QString::fromStdString(warnings.front().brief));
  Form1->StatusBar1->setToolTip(all.join(QLatin1Char('\n')));
}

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
  if (RefusedRaisedPrivileges("varno")) return 1;
  const QStringList arguments = ArgumentsOf(argc, argv);
  QString parseError;
  const std::optional<CommandLine> options = ParseCommandLine(arguments, parseError);
  std::string settingsError;
  if (options && options->settingsFile && !UseSettingsOption(*options->settingsFile, settingsError))
    parseError = QString::fromStdString(settingsError);
  if (!options || !parseError.isEmpty()) {
    std::fprintf(stderr, "%s\n\n%s", parseError.toLocal8Bit().constData(), UsageText().toLocal8Bit().constData());
    return 2;
  }
  if (options->help) {
    std::fputs(UsageText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("varno %s\n", VARNO_VERSION);
    return 0;
  }
  // Needs neither a display nor the ports.
  if (options->listSensors) return RunListSensors(options->sensorsConfig, stdout, stderr);

  // Opened before the monitoring thread starts and closed after the last window is gone. The
  // port helper is started when the main window's setup chooses the ports as the source; without
  // a driver the program runs on and reports the chip as not detected.
  const RunPortDriver portDriver(*options);
  const ExportOptions exportOptions = ExportOptionsFrom(*options);
  if (options->json) return RunJson(exportOptions, stdout, stderr);
  if (options->headless) return RunHeadless(argc, argv, exportOptions, stderr);

  // On a Wayland session the windows go through XWayland where there is one: there they keep
  // their stored positions and can stay above others.
  const platform::DisplayPlatformChoice displayPlatform = platform::ApplyDisplayPlatformChoice();
  // Without a display the toolkit would abort; say what is wrong instead.
  qInstallMessageHandler(ExitWhenNoDisplay);
  TApplication app(argc, argv);
  qInstallMessageHandler(nullptr);
  for (const QString& message : HeldBackMessages()) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
  // The user's language: beside the program in the build tree, in share/varno when installed.
  const QDir programDir(QCoreApplication::applicationDirPath());
  platform::InstallTranslations(QLocale(), {programDir.filePath(QStringLiteral("translations")),
                                            programDir.filePath(QStringLiteral(VARNO_TRANSLATIONS_FROM_PROGRAM))});
  QString waylandNotice;
  if (displayPlatform.noPlacement) {
    waylandNotice = QCoreApplication::translate(
        "main",
        "Positions and keep-above are not available on this Wayland session; the panel icon keeps VARNO in sight");
    std::fprintf(stderr, "varno: %s\n", waylandNotice.toLocal8Bit().constData());
  }
  QApplication::setApplicationName(QStringLiteral("varno"));
  QApplication::setApplicationVersion(QStringLiteral(VARNO_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(VARNO_APP_ID));  // its menu entry

  platform::setParams(options->words);

  try {
    Application->CreateForm(Form1);
    // The main window's setup makes the reading source: the kernel's sensors or the LM78 ports,
    // as --simulate, --source and the Source setting in VARNO.INI decide.
    Form1->ReadingSourceFactory = [&options](const TAsciiIniFile& settings) {
      return OpenReadingSource(options->simulate, options->source, options->sensorsConfig, settings,
                               MakePortSourceThroughHelper);
    };
    std::unique_ptr<ExportServer> exportServer;
    Form1->MonitorStarted = [&exportOptions, &exportServer, &waylandNotice, &options](const TAsciiIniFile& settings,
                                                                                      const TLMThread& thread) {
      ShowSettingsWarnings();
      if (!waylandNotice.isEmpty()) thread.Tell(waylandNotice.toStdString());
      // Once the monitor's window is up, so the Sensors window opens beside it.
      if (options->sensorsWindow) QTimer::singleShot(0, Form1, [] { OpenSensorsWindow(); });
      std::string failure;
      exportServer = StartExport(exportOptions, settings, thread, stderr, &failure);
      // Said in the status line too: the window is where its user looks.
      if (!failure.empty()) thread.Tell(failure);
    };
    Application->AddAutoCreate(Form3);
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
