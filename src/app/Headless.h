// SPDX-License-Identifier: GPL-3.0-or-later
// The modes without windows: --json (one pass printed) and --headless (the cycle, the export and the alarms).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include <QStringList>

#include "CommandLineOptions.h"
#include "ExportServer.h"
#include "PortIO.h"
#include "SourceSelection.h"

class TAsciiIniFile;
class TLMThread;

struct ExportOptions {
  bool simulate = false;
  std::optional<SourceKind> source;
  std::optional<std::string> sensorsConfig;  // --sensors-config
  bool serve = false;                // --serve given
  std::optional<std::string> serveAt;  // its =ADDRESS:PORT
  bool serveByDefault = false;         // neither --serve nor Serve=: serve at the default address
  // How the server is started: from the export module, unless the program links one in.
  ExportServerStarter startServer = StartServerFromModule;
};

// Set-uid, set-gid or file capabilities on a program would hand them to every library and
// plug-in it loads by name from the environment. Only the port helper holds a privilege. True
// (and said on standard error, naming the program) when the process runs with such privileges;
// call it before anything reads an argument or the environment. A plain root user passes.
bool RefusedRaisedPrivileges(const char* program);

// The arguments after the program's name, as the toolkit's parser takes them.
QStringList ArgumentsOf(int argc, char** argv);

// The export's options as the command line gives them.
ExportOptions ExportOptionsFrom(const CommandLine& line);

// The port driver for a run of the program: the simulated board when the command line asks for
// it; else none yet, and the port helper is started only when the ports turn out to be the
// source. Whichever was opened is closed at the end of the run, after the monitoring thread has
// stopped: declare it before the windows and the monitoring thread.
class RunPortDriver {
 public:
  explicit RunPortDriver(const CommandLine& line);
  ~RunPortDriver() { sensors::ClosePortDriver(); }
  RunPortDriver(const RunPortDriver&) = delete;
  RunPortDriver& operator=(const RunPortDriver&) = delete;

 private:
  sensors::PortDriverSession session_;
};

// The LM78 port source; starts the port helper as the process's port driver unless a driver
// (the simulated board) is open already.
std::unique_ptr<ReadingSource> MakePortSourceThroughHelper();

// Where to serve, as text: --serve[=ADDRESS:PORT] wins over the Serve setting; neither:
// nowhere (nullopt), or the default address (empty text) when serveByDefault.
std::optional<std::string> ServeTextFor(const ExportOptions& options, const TAsciiIniFile& settings);

// Starts the export for a monitoring thread; nullptr when it is off or fails (said on err, and
// then in failure when given).
std::unique_ptr<ExportServer> StartExport(const ExportOptions& options, const TAsciiIniFile& settings,
                                           const TLMThread& thread, std::FILE* err, std::string* failure = nullptr);

// --json: reads VARNO.INI, chooses the source as the windows do, takes one pass, prints it as
// JSON to out. 0, or 1 with a message on err when no source gives a reading.
int RunJson(const ExportOptions& options, std::FILE* out, std::FILE* err);

// --headless: the monitoring cycle, the export (when asked for), the history file (when one
// is set) and the alarms (lines on err instead of boxes), until SIGTERM, SIGINT or SIGHUP. Needs no display. Returns the exit code.
int RunHeadless(int& argc, char** argv, const ExportOptions& options, std::FILE* err);
