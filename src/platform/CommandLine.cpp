// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command-line words once the options have been taken out.
#include "CommandLine.h"

namespace platform {
namespace {
QStringList& params() {
  static QStringList words;
  return words;
}
}  // namespace

void setParams(const QStringList& words) { params() = words; }
int ParamCount() { return static_cast<int>(params().size()); }
QString ParamStr(int index) { return index >= 1 && index <= ParamCount() ? params().at(index - 1) : QString(); }
}  // namespace platform
