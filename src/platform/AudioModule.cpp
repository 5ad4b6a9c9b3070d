// SPDX-License-Identifier: GPL-3.0-or-later
// Loading the audio module at the first sound.
#include "AudioModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace platform {

namespace {
QString& ModulePathOverride() {
  static QString path;
  return path;
}

QString ModulePath() {
  if (!ModulePathOverride().isEmpty()) return ModulePathOverride();
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QString beside = programDir.filePath(QStringLiteral(VARNO_AUDIO_MODULE_NAME));
  if (QFileInfo::exists(beside)) return beside;
  return QDir::cleanPath(programDir.filePath(QStringLiteral(VARNO_AUDIO_MODULE_FROM_PROGRAM)));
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
    QLibrary library(ModulePath());
    auto* entry = reinterpret_cast<AudioModuleEntry*>(library.resolve(kAudioModuleSymbol));
    if (entry != nullptr) module = entry();
    if (module == nullptr) reason = library.errorString();
  }
  if (error != nullptr) *error = reason;
  return module;
}

}  // namespace platform
