// SPDX-License-Identifier: GPL-3.0-or-later
// varno-exporter: the monitoring cycle, the export, the history file and the alarms (as lines
// and commands) without windows, built from the same code as varno --headless and linked
// without the toolkit's widget, graphics and sound libraries.

#include <QStringList>
#include <cstdio>
#include <optional>
#include <string>

#include "CommandLineOptions.h"
#include "Headless.h"
#include "MetricsServer.h"
#include "MessageText.h"
#include "SettingsPath.h"
#include "SourceSelection.h"

namespace {

// Exit code for a command line that cannot be followed.
constexpr int kUsageError = 2;

int UsageError(const QString& message) {
  std::fprintf(stderr, "%s\n\n%s", message.toLocal8Bit().constData(),
               ExporterUsageText().toLocal8Bit().constData());
  return kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  if (RefusedRaisedPrivileges("varno-exporter")) return 1;
  const QStringList arguments = ArgumentsOf(argc, argv);
  QString parseError;
  const std::optional<CommandLine> options = ParseCommandLine(arguments, parseError);
  if (!options || !parseError.isEmpty()) return UsageError(parseError);
  if (options->headless) return UsageError(QStringLiteral("varno-exporter: --headless: it always runs without windows"));
  if (!options->words.isEmpty()) {
    const std::string word = TextForMessage(options->words.front().toStdString());
    return UsageError(QStringLiteral("varno-exporter: unexpected argument '%1'").arg(QString::fromStdString(word)));
  }
  std::string settingsError;
  if (options->settingsFile && !UseSettingsOption(*options->settingsFile, settingsError))
    return UsageError(QString::fromStdString(settingsError));
  if (options->help) {
    std::fputs(ExporterUsageText().toLocal8Bit().constData(), stdout);
    return 0;
  }
  if (options->version) {
    std::printf("varno-exporter %s\n", VARNO_VERSION);
    return 0;
  }
  if (options->listSensors) return RunListSensors(options->sensorsConfig, stdout, stderr);

  const RunPortDriver portDriver(*options);
  ExportOptions exportOptions = ExportOptionsFrom(*options);
  // Serving is what it is for: at the default address when neither --serve nor Serve= says where.
  exportOptions.serveByDefault = true;
  // It always serves: the server is linked in rather than loaded.
  exportOptions.startServer = StartMetricsServer;
  if (options->json) return RunJson(exportOptions, stdout, stderr);
  return RunHeadless(argc, argv, exportOptions, stderr);
}
