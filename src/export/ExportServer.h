// SPDX-License-Identifier: GPL-3.0-or-later
// Starting the HTTP export without linking the network library: the windowed program loads the
// server from a module of its own when it is asked to serve, so a monitor that does not serve
// never maps Qt Network (and the Kerberos and proxy libraries it brings). The exporter, which
// always serves, links the server in and hands StartMetricsServer over directly.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ReadingsExport.h"

// Where the export listens: --serve[=ADDRESS:PORT] and the Serve setting.
inline constexpr const char* kServeOption = "--serve";
inline constexpr const char* kServeKey = "Serve";

// A running export server, however it was started.
class ExportServer {
 public:
  ExportServer() = default;
  virtual ~ExportServer() = default;
  ExportServer(const ExportServer&) = delete;
  ExportServer& operator=(const ExportServer&) = delete;
  // The port it listens on (the one chosen for port 0).
  virtual std::uint16_t Port() const = 0;
  // Closes every connection and ends the server's thread; safe to call more than once.
  virtual void Stop() = 0;
};

// What came of an attempt to serve.
struct ExportServerStart {
  enum class Outcome { Listening, BadAddress, CannotListen, Unavailable };
  Outcome outcome = Outcome::Unavailable;
  std::unique_ptr<ExportServer> server;  // set when Listening
  std::string error;                     // why not, for the other outcomes
  std::string address;                   // the numeric address (IPv6 without brackets)
  bool ipv6 = false;
  std::uint16_t port = 0;  // the port asked for; when Listening, the one listened on
};

// Reads text as --serve's ADDRESS:PORT (empty: the defaults) and starts a server there that
// answers from latest.
using ExportServerStarter = ExportServerStart (*)(std::string_view text, std::shared_ptr<const LatestSnapshot> latest,
                                                  const std::string& version);

// An ExportServerStarter that loads the export module at its first call (beside the program,
// then in its installed place) and starts the module's server; Unavailable, with the loader's
// reason, when the module cannot be loaded.
ExportServerStart StartServerFromModule(std::string_view text, std::shared_ptr<const LatestSnapshot> latest,
                                        const std::string& version);

// Tests name the module they built.
void setExportModulePath(const QString& path);

// The module's one entry point: the starter it holds.
using ExportModuleEntry = ExportServerStarter();
inline constexpr const char* kExportModuleSymbol = "varno_export_module";
