// Program entry: options, port driver, windows, message loop, orderly shutdown.
#include <QStringList>
#include <cstdio>
#include <exception>
#include <string>

#include "CommandLine.h"
#include "MessageBoxes.h"
#include "TApplication.h"
#include "Unit1.h"
#include "Unit2.h"
#include "Unit3.h"

namespace {

constexpr const char* kUsage =
    "Usage: varno [options] [MINI]\n"
    "\n"
    "Shows the mainboard's temperatures, fan speeds and supply voltages.\n"
    "\n"
    "  MINI              start in the mini window (any letter case)\n"
    "  --help            show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Settings are kept in VARNO.INI in the current directory.\n";

struct Options {
  bool help = false;
  bool version = false;
};

// Returns false (with a message) for an option the program does not know.
bool parseOption(const std::string& arg, Options& options, std::string& error) {
  if (arg == "--help") {
    options.help = true;
  } else if (arg == "--version") {
    options.version = true;
  } else {
    error = "varno: unknown option '" + arg + "'";
    return false;
  }
  return true;
}

bool isOurOption(const QString& arg) { return arg.startsWith(QLatin1String("--")); }

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) continue;  // words and the toolkit's own -options
    std::string error;
    if (!parseOption(arg, options, error)) {
      std::fprintf(stderr, "%s\n\n%s", error.c_str(), kUsage);
      return 2;
    }
  }
  if (options.help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.version) {
    std::printf("varno %s\n", VARNO_VERSION);
    return 0;
  }

  TApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("varno"));
  QApplication::setApplicationDisplayName(QStringLiteral("VARNO"));
  QApplication::setApplicationVersion(QStringLiteral(VARNO_VERSION));

  QStringList words;
  const QStringList args = QCoreApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i)
    if (!isOurOption(args.at(i))) words << args.at(i);
  platform::setParams(words);

  try {
    Application->CreateForm(Form1);
    Application->AddAutoCreate(Form3);
    Application->AddAutoCreate(Form2);
    Application->Run();
    // The monitoring thread stops before any window goes away.
    Form1->StopMonitoring();
    Application->DestroyForms();
    Form1 = nullptr;
    Form2 = nullptr;
    Form3 = nullptr;
  } catch (const std::exception& e) {
    platform::showFatalBox(QString::fromUtf8(e.what()));
    if (Form1) Form1->StopMonitoring();
    return 1;
  }
  return 0;
}
