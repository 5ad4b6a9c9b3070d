// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the audio module at the first sound.
#include "AudioModule.h"

#include "PluginModule.h"

namespace platform {

namespace {
QString& ModulePathOverride() {
  static QString path;
  return path;
}

QString ModulePath() {
  return PluginModulePath(ModulePathOverride(), QStringLiteral(VARNO_AUDIO_MODULE_NAME),
                          QStringLiteral(VARNO_AUDIO_MODULE_FROM_PROGRAM));
}
}  // namespace

void setAudioModulePath(const QString& path) { ModulePathOverride() = path; }

const AudioModule* LoadAudioModule(QString* error) {
  // Tried once: a module that is missing stays missing for this run. Once loaded it stays
  // till the program ends (a QLibrary going out of scope does not unload it).
  static bool tried = false;
  static const AudioModule* module = nullptr;
  static QString reason;
  if (!tried) {
    tried = true;
    QString loadError;
    auto* entry = reinterpret_cast<AudioModuleEntry*>(ResolvePluginEntry(ModulePath(), kAudioModuleSymbol, &loadError));
    if (entry != nullptr) module = entry();
    if (module == nullptr) reason = loadError;
  }
  if (error != nullptr) *error = reason;
  return module;
}

}  // namespace platform
