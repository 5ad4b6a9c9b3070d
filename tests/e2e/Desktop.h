// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end harness: a private X display, the real program started as a user would, and
// what a user does to it (find windows, click, type, close, move).
#pragma once

#include <QImage>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

// How long the program may take to end once asked: a second, and three under ThreadSanitizer,
// which slows the program's own code and the sound output's teardown several times over.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kEndWithinMs = 3000;
#else
inline constexpr int kEndWithinMs = 1000;
#endif

// A private Xvfb display for one test process, with an X connection to inspect it; on request
// with a real window manager (openbox), which frames, places and focuses the windows.
class Desktop {
 public:
  enum class Manager { None, Openbox };
  // size: the X screen's, e.g. "1280x1024" (the default).
  explicit Desktop(Manager manager = Manager::None, const QString& size = QStringLiteral("1280x1024"));
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool ok() const { return display_ != nullptr; }
  // Splits the X screen into monitors, as RandR reports them to programs (xrandr --setmonitor):
  // each given as "WIDTHxHEIGHT+X+Y", the first one the primary.
  bool setMonitors(const QStringList& monitors) const;
  QString name() const { return name_; }  // e.g. ":93"
  int screenHeight() const;

  // The top-level window with this exact title, if one exists (mapped or not).
  std::optional<unsigned long> findWindow(const QString& title) const;
  bool isViewable(unsigned long window) const;
  // Waits until a window with this title is viewable (mapped); returns it.
  std::optional<unsigned long> waitForViewable(const QString& title, int timeoutMs) const;
  // The client area relative to the screen's top-left corner (without a window manager the
  // whole window).
  QRect geometry(unsigned long window) const;
  // The window with the window manager's frame around it (_NET_FRAME_EXTENTS).
  QRect frameGeometry(unsigned long window) const;
  QMargins frameExtents(unsigned long window) const;
  // A picture of part of the screen.
  QImage grab(const QRect& area) const;
  // A close request as the window list or a window manager sends it (WM_DELETE_WINDOW).
  void sendCloseRequest(unsigned long window) const;

  // Input through the X test extension (xdotool).
  void click(int x, int y) const;
  void doubleClick(int x, int y) const;
  void moveMouse(int x, int y) const;
  void typeText(const QString& text) const;
  void key(const QString& keys) const;  // xdotool key names, e.g. "Tab", "ctrl+a"
  // Presses key while modifier is held down, and lets go of the modifier only after holdMs, as a
  // person does (e.g. "alt", "F4").
  void keyWhileHolding(const QString& modifier, const QString& key, int holdMs) const;
  // Makes the window the active one, as a click on it in a task bar does (_NET_ACTIVE_WINDOW).
  void activate(unsigned long window) const;
  void moveWindow(unsigned long window, int x, int y) const;
  // Saves the whole screen as PNG.
  bool screenshot(const QString& path) const;

  QProcessEnvironment environment() const;

 private:
  bool xdotool(const QStringList& args) const;
  bool startOpenbox();
  QProcess server_;
  QProcess manager_;
  QString name_;
  void* display_ = nullptr;  // Display*
};

// The real program, started in its own working directory.
class ProgramRun {
 public:
  // unprivileged: run as the user "nobody" (for tests that need file permissions to bite
  // while the tests themselves run as root).
  // Settings: without home, the program keeps them in workDir's VARNO.INI (--settings=VARNO.INI)
  // and gets a private empty home, so no test ever touches the real one. With home, it is
  // started as from a desktop menu: HOME=home, no XDG_CONFIG_HOME, no --settings, so it finds
  // its settings file by its own rule.
  ProgramRun(const Desktop& desktop, const QString& workDir, const QStringList& args, bool unprivileged = false,
             const QString& home = {});
  ~ProgramRun();
  // Waits for the end; returns the exit code, or nullopt on timeout or crash.
  std::optional<int> waitForExit(int timeoutMs);
  bool running() const { return process_.state() != QProcess::NotRunning; }
  QString output();  // standard output and error so far
  qint64 pid() const { return process_.processId(); }

 private:
  QTemporaryDir privateHome_;
  QProcess process_;
  QString output_;
};

// Path of the program under test.
QString programPath();
// Reads a file whole (empty when missing).
QByteArray readFile(const QString& path);
