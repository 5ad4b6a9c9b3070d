// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command-line words once the options have been taken out.
#pragma once

#include <QString>
#include <QStringList>

namespace platform {
// Set once at start, before any window exists.
void setParams(const QStringList& words);
// Number of words, and word i counted from 1 (empty when there is none).
int ParamCount();
QString ParamStr(int index);
}  // namespace platform
