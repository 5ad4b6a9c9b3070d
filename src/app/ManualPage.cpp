// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the manual page: its template with the options and the settings filled in from the
// program's own tables. Usage: varno-manpage TEMPLATE OUTPUT
#include <QFile>
#include <QString>
#include <cstdio>

#include "CommandLineOptions.h"
#include "SettingsTable.h"

namespace {

// Builds one .TP paragraph per setting. The keys field is split on ", " and each key is set in
// bold, so keys "A, B" become "\fBA\fR, \fBB\fR"; the meaning and the default follow on the next
// line, each passed through TroffText.
QString ManualSettings() {
  QString out;
  for (const SettingSpec& setting : SettingsTable()) {
    QString keys;
    for (const QString& key : QString::fromUtf8(setting.keys).split(QStringLiteral(", "))) {
      keys += (keys.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("\\fB") + TroffText(key) +
              QStringLiteral("\\fR");
    }
    out += QStringLiteral(".TP\n") + keys + QLatin1Char('\n') + TroffText(QString::fromUtf8(setting.meaning)) +
           QStringLiteral("\nDefault: ") + TroffText(QString::fromUtf8(setting.byDefault)) + QStringLiteral(".\n");
  }
  return out;
}

}  // namespace

// Needs exactly two arguments; any other count prints the usage and returns 2.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: varno-manpage TEMPLATE OUTPUT\n", stderr);
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "varno-manpage: %s: %s\n", argv[1], in.errorString().toLocal8Bit().constData());
    return 1;
  }
  QString page = QString::fromUtf8(in.readAll());
  // varno-exporter's page has its own options in place of the program's.
  const bool exporter = page.contains(QStringLiteral("{{EXPORTER_OPTIONS}}\n"));
  const QString options = exporter ? QStringLiteral("{{EXPORTER_OPTIONS}}\n") : QStringLiteral("{{OPTIONS}}\n");
  // The error message names {{OPTIONS}} even when the exporter template is the one missing its
  // placeholder.
  if (!page.contains(options) || !page.contains(QStringLiteral("{{SETTINGS}}\n"))) {
    std::fprintf(stderr, "varno-manpage: %s lacks a line {{OPTIONS}} or {{SETTINGS}}\n", argv[1]);
    return 1;
  }
  // Each placeholder is matched with its newline and replaced wherever it occurs, so the generated
  // text starts on its own line.
  page.replace(options, ManualOptions(exporter));
  page.replace(QStringLiteral("{{SETTINGS}}\n"), ManualSettings());
  QFile out(QString::fromLocal8Bit(argv[2]));
  // A failed open or a negative write count both end with exit code 1 and the file's error string.
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(page.toUtf8()) < 0) {
    std::fprintf(stderr, "varno-manpage: %s: %s\n", argv[2], out.errorString().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
