// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the export module when the program is first asked to serve.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include "ExportServer.h"

namespace {

QString& ModulePathOverride() {
  static QString path;
  return path;
}

QString ModulePath() {
  if (!ModulePathOverride().isEmpty()) return ModulePathOverride();
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QString beside = programDir.filePath(QStringLiteral(VARNO_EXPORT_MODULE_NAME));
  if (QFileInfo::exists(beside)) return beside;
  return QDir::cleanPath(programDir.filePath(QStringLiteral(VARNO_EXPORT_MODULE_FROM_PROGRAM)));
}

}  // namespace

void setExportModulePath(const QString& path) { ModulePathOverride() = path; }

ExportServerStart StartServerFromModule(std::string_view text, std::shared_ptr<const LatestSnapshot> latest,
                                        const std::string& version) {
  // Tried once: a module that is missing stays missing for this run; once loaded it stays till
  // the program ends (a QLibrary going out of scope does not unload it).
  static bool tried = false;
  static ExportServerStarter start = nullptr;
  static std::string reason;
  if (!tried) {
    tried = true;
    QLibrary library(ModulePath());
    auto* entry = reinterpret_cast<ExportModuleEntry*>(library.resolve(kExportModuleSymbol));
    if (entry != nullptr) start = entry();
    if (start == nullptr) reason = "the export module cannot be loaded: " + library.errorString().toStdString();
  }
  if (start == nullptr) {
    ExportServerStart result;
    result.outcome = ExportServerStart::Outcome::Unavailable;
    result.error = reason;
    return result;
  }
  return start(text, std::move(latest), version);
}
