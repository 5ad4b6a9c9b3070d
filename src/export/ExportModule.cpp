// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the export module when the program is first asked to serve.
#include "ExportServer.h"
#include "PluginModule.h"

namespace {

QString& ModulePathOverride() {
  static QString path;
  return path;
}

QString ModulePath() {
  return platform::PluginModulePath(ModulePathOverride(), QStringLiteral(VARNO_EXPORT_MODULE_NAME),
                                    QStringLiteral(VARNO_EXPORT_MODULE_FROM_PROGRAM));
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
    QString loadError;
    auto* entry = reinterpret_cast<ExportModuleEntry*>(platform::ResolvePluginEntry(ModulePath(), kExportModuleSymbol, &loadError));
    if (entry != nullptr) start = entry();
    if (start == nullptr) reason = "the export module cannot be loaded: " + loadError.toStdString();
  }
  if (start == nullptr) {
    ExportServerStart result;
    result.outcome = ExportServerStart::Outcome::Unavailable;
    result.error = reason;
    return result;
  }
  return start(text, std::move(latest), version);
}
