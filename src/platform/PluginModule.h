// SPDX-License-Identifier: GPL-3.0-or-later
// The modules the program loads only when it first needs them (sound, the export's HTTP server),
// so what they link is not mapped otherwise. Qt Core only.
#pragma once

#include <QString>
#include <QtGlobal>

namespace platform {

// Where a module is: overridePath when it is set (tests name the module they built); else the
// file fileName beside the program, when there is one (a build tree); else fromProgram, a path
// relative to the program's folder (the installed layout).
QString PluginModulePath(const QString& overridePath, const QString& fileName, const QString& fromProgram);

// Loads the module at path and looks up its entry point symbol; nullptr when either fails. error
// gets the loader's own words (also when the entry is found, as the loader has them then). The
// module stays loaded till the program ends.
QFunctionPointer ResolvePluginEntry(const QString& path, const char* symbol, QString* error);

}  // namespace platform
