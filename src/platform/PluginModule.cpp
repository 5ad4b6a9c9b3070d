// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and loading a module of the program.
#include "PluginModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace platform {

QString PluginModulePath(const QString& overridePath, const QString& fileName, const QString& fromProgram) {
  if (!overridePath.isEmpty()) return overridePath;
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QString beside = programDir.filePath(fileName);
  if (QFileInfo::exists(beside)) return beside;
  return QDir::cleanPath(programDir.filePath(fromProgram));
}

QFunctionPointer ResolvePluginEntry(const QString& path, const char* symbol, QString* error) {
  // A QLibrary going out of scope does not unload what it loaded.
  QLibrary library(path);
  const QFunctionPointer entry = library.resolve(symbol);
  if (error != nullptr) *error = library.errorString();
  return entry;
}

}  // namespace platform
