// SPDX-License-Identifier: GPL-3.0-or-later
// The export module's entry point: the HTTP server, with Qt Network behind it.
#include <QtGlobal>

#include "MetricsServer.h"

extern "C" Q_DECL_EXPORT ExportServerStarter varno_export_module() { return &StartMetricsServer; }
