// SPDX-License-Identifier: GPL-3.0-or-later
// End-to-end harness: a private X display, the real program started as a user would, and
// what a user does to it (find windows, click, type, close, move).
#include "Desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <cstring>

namespace {
// The class keeps the connection as a void*, and the header includes no Xlib; each use casts it
// back here.
Display* dpy(void* d) { return static_cast<Display*>(d); }

// A window may vanish between finding it and asking about it (a closed message box); Xlib's
// default handler would end the test process for that.
int ignoreVanishedWindows(Display*, XErrorEvent* error) {
  // Returning 0 lets Xlib carry on after the error. These three codes pass silently. Any other
  // code is printed but is no more fatal.
  if (error->error_code == BadWindow || error->error_code == BadDrawable || error->error_code == BadMatch) return 0;
  std::fprintf(stderr, "X error %d (request %d)\n", error->error_code, error->request_code);
  return 0;
}

// Prefers the UTF-8 title in _NET_WM_NAME, reading up to 1024 32-bit units (4096 bytes). Without
// that property it falls back to WM_NAME through XFetchName, in the local encoding. It is empty
// when neither exists.
QString windowTitle(Display* display, Window window) {
  Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long rest = 0;
  unsigned char* data = nullptr;
  QString title;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &rest, &data) ==
          Success &&
      data != nullptr) {
    // With 8-bit items, count is the byte length, so no terminating zero is relied on.
    title = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(count));
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(display, window, &name) && name != nullptr) {
    title = QString::fromLocal8Bit(name);
    XFree(name);
  }
  return title;
}
}  // namespace

// Starts Xvfb, reads the display number it writes, connects, and optionally starts openbox. A
// failure at any step leaves display_ null, which ok() reports.
Desktop::Desktop(Manager manager, const QString& size) {
  // -displayfd lets the server choose a free display and tell us its number; -noreset keeps
  // it from resetting when its last client leaves, which refuses clients connecting meanwhile.
  server_.setProcessChannelMode(QProcess::SeparateChannels);
  // "-displayfd 1" makes Xvfb write its chosen number to standard output, which is why the
  // channels stay separate and stdout is read below. The screen gets depth 24, e.g.
  // "1280x1024x24".
  server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), size + QStringLiteral("x24"), QStringLiteral("-nolisten"),
                                         QStringLiteral("tcp"), QStringLiteral("-noreset")});
  if (!server_.waitForStarted(5000)) return;
  QElapsedTimer timer;
  timer.start();
  QByteArray number;
  // Collects output until a full line arrives, polling every 200 ms for at most 10 s. For example,
  // "93\n" becomes name_ ":93".
  while (timer.elapsed() < 10000 && !number.contains('\n')) {
    server_.waitForReadyRead(200);
    number += server_.readAllStandardOutput();
  }
  name_ = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
  display_ = XOpenDisplay(name_.toLatin1().constData());
  // Xlib's handler is process-wide, so from here on no X error in this process ends the test.
  XSetErrorHandler(ignoreVanishedWindows);
  // If openbox fails to start or does not announce itself in time, the connection is closed. ok()
  // is then false, and no test runs without the manager it asked for.
  if (display_ != nullptr && manager == Manager::Openbox && !startOpenbox()) {
    XCloseDisplay(dpy(display_));
    display_ = nullptr;
  }
}

bool Desktop::startOpenbox() {
  // Its own configuration home: the machine's user settings must not change what is tested.
  QProcessEnvironment env = environment();
  // mid(1) drops the colon, so display ":93" gets <temp>/varno-openbox-93, one directory per
  // display.
  const QString home = QDir::tempPath() + QStringLiteral("/varno-openbox-") + name_.mid(1);
  QDir().mkpath(home);
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home);
  // environment() supplies DISPLAY, so openbox attaches to this private server.
  manager_.setProcessEnvironment(env);
  manager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // --sm-disable keeps openbox from contacting a session manager.
  manager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
  if (!manager_.waitForStarted(5000)) return false;
  // Ready once it names its check window on the root window.
  Display* d = dpy(display_);
  // The property holds exactly one window id once openbox has taken over. It is polled every 20 ms
  // for up to 10 s.
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < 10000) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long rest = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count, &rest,
                           &data) == Success &&
        data != nullptr) {
      XFree(data);
      if (count == 1) return true;
    }
    QThread::msleep(20);
  }
  return false;
}

Desktop::~Desktop() {
  // Teardown runs in reverse of start-up: openbox first, then this connection, then the server.
  if (manager_.state() != QProcess::NotRunning) {
    manager_.terminate();
    manager_.waitForFinished(3000);
  }
  if (display_) XCloseDisplay(dpy(display_));
  server_.terminate();
  server_.waitForFinished(3000);
}

// Reads the connection's default screen, so ok() must hold.
int Desktop::screenHeight() const { return DisplayHeight(dpy(display_), DefaultScreen(dpy(display_))); }

// Every child process (openbox, xdotool, xrandr, import and the program) gets this environment:
// the caller's own, pointed at this display and held to Qt's xcb platform.
QProcessEnvironment Desktop::environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), name_);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  return env;
}

namespace {
// Depth-first through the window tree: under a window manager the program's windows are
// children of its frames, not of the root window.
std::optional<unsigned long> findTitled(Display* d, Window parentWindow, const QString& title, int depth) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  std::optional<unsigned long> found;
  // A failed query (e.g. a window already gone) finds nothing. All direct children are checked
  // before any is descended into, so a match nearer the root wins; depth counts the further levels
  // allowed.
  if (!XQueryTree(d, parentWindow, &root, &parent, &children, &count)) return found;
  for (unsigned int i = 0; i < count && !found; ++i)
    if (windowTitle(d, children[i]) == title) found = children[i];
  for (unsigned int i = 0; i < count && !found && depth > 0; ++i) found = findTitled(d, children[i], title, depth - 1);
  if (children) XFree(children);
  return found;
}
}  // namespace

std::optional<unsigned long> Desktop::findWindow(const QString& title) const {
  Display* d = dpy(display_);
  // Without a window manager the program's windows sit directly under the root (depth 0). With
  // openbox the search goes up to three levels below the root.
  return findTitled(d, DefaultRootWindow(d), title, manager_.state() == QProcess::NotRunning ? 0 : 2);
}

bool Desktop::isViewable(unsigned long window) const {
  XWindowAttributes attributes;
  // A failed query counts as not viewable. IsViewable also needs every ancestor, such as a frame,
  // to be mapped.
  if (!XGetWindowAttributes(dpy(display_), window, &attributes)) return false;
  return attributes.map_state == IsViewable;
}

std::optional<unsigned long> Desktop::waitForViewable(const QString& title, int timeoutMs) const {
  QElapsedTimer timer;
  timer.start();
  do {
    // XSync flushes and waits for the server, so the tree and map state read next are current. The
    // do loop checks at least once even with a zero timeout.
    XSync(dpy(display_), False);
    if (auto w = findWindow(title); w && isViewable(*w)) return w;
    QThread::msleep(10);
  } while (timer.elapsed() < timeoutMs);
  return std::nullopt;
}

QRect Desktop::geometry(unsigned long window) const {
  Display* d = dpy(display_);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(d, window, &attributes)) return {};
  int x = 0;
  int y = 0;
  Window child = 0;
  // Translating the origin (0,0) into root coordinates gives the absolute position even when the
  // window is nested in a frame. Width and height exclude the border.
  XTranslateCoordinates(d, window, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return QRect(x, y, attributes.width, attributes.height);
}

QMargins Desktop::frameExtents(unsigned long window) const {
  Display* d = dpy(display_);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long rest = 0;
  unsigned char* data = nullptr;
  QMargins extents;
  // _NET_FRAME_EXTENTS is stored as left, right, top, bottom, while QMargins takes left, top,
  // right, bottom; hence the order 0, 2, 1, 3. Anything other than four 32-bit values leaves zero
  // margins.
  if (XGetWindowProperty(d, window, XInternAtom(d, "_NET_FRAME_EXTENTS", False), 0, 4, False, XA_CARDINAL, &type,
                         &format, &count, &rest, &data) == Success &&
      data != nullptr) {
    if (count == 4 && format == 32) {
      const auto* v = reinterpret_cast<const long*>(data);  // Xlib hands 32-bit items as long
      extents = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
    }
    XFree(data);
  }
  return extents;
}

// With zero extents (no manager, or no property) this equals geometry().
QRect Desktop::frameGeometry(unsigned long window) const { return geometry(window).marginsAdded(frameExtents(window)); }

QImage Desktop::grab(const QRect& area) const {
  Display* d = dpy(display_);
  // Reads from the root window, so the picture shows whatever covers that area, overlapping
  // windows included. An area reaching past the screen makes XGetImage fail with BadMatch, which
  // the handler ignores, and an empty image is returned.
  XImage* image = XGetImage(d, DefaultRootWindow(d), area.x(), area.y(), static_cast<unsigned>(area.width()),
                            static_cast<unsigned>(area.height()), AllPlanes, ZPixmap);
  QImage picture(area.size(), QImage::Format_RGB32);
  if (image == nullptr) return {};
  for (int y = 0; y < area.height(); ++y)
    for (int x = 0; x < area.width(); ++x)
      picture.setPixel(x, y, static_cast<QRgb>(XGetPixel(image, x, y)) | 0xFF000000u);
  XDestroyImage(image);
  return picture;
}

void Desktop::sendCloseRequest(unsigned long window) const {
  Display* d = dpy(display_);
  XEvent event;
  // Zeroing clears the unused data slots. In the WM_PROTOCOLS message, data.l[0] names the
  // protocol and l[1] carries a timestamp.
  std::memset(&event, 0, sizeof event);
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the event goes to the window's creator. XFlush sends it now, because
  // nothing else here would flush the queue.
  XSendEvent(d, window, False, NoEventMask, &event);
  XFlush(d);
}

bool Desktop::xdotool(const QStringList& args) const {
  QProcess tool;
  tool.setProcessEnvironment(environment());
  tool.start(QStringLiteral("xdotool"), args);
  // False when xdotool does not finish within 5 s or exits nonzero; the input helpers below ignore
  // this result.
  return tool.waitForFinished(5000) && tool.exitCode() == 0;
}

bool Desktop::setMonitors(const QStringList& monitors) const {
  for (qsizetype i = 0; i < monitors.size(); ++i) {
    // xrandr wants a physical size too: about 96 dpi (the pixels divided by 4 in millimetres).
    const QStringList parts = monitors[i].split(QRegularExpression(QStringLiteral("[x+]")));
    if (parts.size() != 4) return false;
    const QString geometry = QStringLiteral("%1/%2x%3/%4+%5+%6")
                                 .arg(parts[0], QString::number(parts[0].toInt() / 4), parts[1],
                                      QString::number(parts[1].toInt() / 4), parts[2], parts[3]);
    // The first takes the screen's own output (and with it the primary place); the others none.
    QProcess tool;
    tool.setProcessEnvironment(environment());
    tool.start(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("M%1").arg(i), geometry,
                                          i == 0 ? QStringLiteral("screen") : QStringLiteral("none")});
    if (!tool.waitForFinished(5000) || tool.exitCode() != 0) return false;
  }
  return true;
}

void Desktop::activate(unsigned long window) const {
  // --sync makes xdotool return only once the window is active.
  xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

void Desktop::click(int x, int y) const {
  xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
           QStringLiteral("1")});
}

void Desktop::doubleClick(int x, int y) const {
  // Sends two clicks 80 ms apart.
  xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y), QStringLiteral("click"),
           QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"),
           QStringLiteral("1")});
}

void Desktop::moveMouse(int x, int y) const {
  xdotool({QStringLiteral("mousemove"), QString::number(x), QString::number(y)});
}

void Desktop::typeText(const QString& text) const {
  // Leaves 20 ms between keystrokes.
  xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

void Desktop::key(const QString& keys) const { xdotool({QStringLiteral("key"), keys}); }

void Desktop::keyWhileHolding(const QString& modifier, const QString& key, int holdMs) const {
  // A single xdotool call chains the commands. Its sleep takes seconds, so a holdMs of 1500
  // becomes "1.5".
  xdotool({QStringLiteral("keydown"), modifier, QStringLiteral("key"), key, QStringLiteral("sleep"),
           QString::number(holdMs / 1000.0), QStringLiteral("keyup"), modifier});
}

void Desktop::moveWindow(unsigned long window, int x, int y) const {
  // XSync waits until the server has processed the move, so a geometry() call right after it sees
  // the new position.
  XMoveWindow(dpy(display_), window, x, y);
  XSync(dpy(display_), False);
}

bool Desktop::screenshot(const QString& path) const {
  QProcess tool;
  tool.setProcessEnvironment(environment());
  // ImageMagick's import captures the root window. The file format follows the path's extension.
  tool.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
  return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

ProgramRun::ProgramRun(const Desktop& desktop, const QString& workDir, const QStringList& givenArgs, bool unprivileged,
                       const QString& home) {
  QProcessEnvironment env = desktop.environment();
  QStringList args = givenArgs;
  // Without XDG_CONFIG_HOME from the test run, HOME alone decides where the program looks for its
  // settings.
  env.remove(QStringLiteral("XDG_CONFIG_HOME"));
  if (home.isEmpty()) {
    env.insert(QStringLiteral("HOME"), privateHome_.path());
    // Prepended, so a --settings among the given arguments comes later and wins. The relative name
    // lands in workDir, and privateHome_ is removed along with this object.
    args.prepend(QStringLiteral("--settings=VARNO.INI"));
  } else {
    env.insert(QStringLiteral("HOME"), home);
  }
  process_.setProcessEnvironment(env);
  process_.setWorkingDirectory(workDir);
  process_.setProcessChannelMode(QProcess::MergedChannels);
  if (unprivileged) {
    // setpriv switches to uid and gid 65534 with no supplementary groups, then executes the
    // program with the arguments that follow.
    QStringList wrapped{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                        programPath()};
    process_.start(QStringLiteral("setpriv"), wrapped + args);
  } else {
    process_.start(programPath(), args);
  }
  // Waits only for the process to start, not for a window; callers use Desktop::waitForViewable
  // for that.
  process_.waitForStarted(5000);
}

ProgramRun::~ProgramRun() {
  if (process_.state() != QProcess::NotRunning) {
    // A program still running here is killed outright and given 3 s to be reaped.
    process_.kill();
    process_.waitForFinished(3000);
  }
}

std::optional<int> ProgramRun::waitForExit(int timeoutMs) {
  // waitForFinished also returns false for a process that has already ended, so the state check
  // tells a timeout from that case. Output is appended before the status checks, so output() keeps
  // what a crashed run printed.
  if (!process_.waitForFinished(timeoutMs) && process_.state() != QProcess::NotRunning) return std::nullopt;
  output_ += QString::fromLocal8Bit(process_.readAll());
  if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
  return process_.exitCode();
}

QString ProgramRun::output() {
  // Channels are merged, so this reads both streams. Text drained earlier by waitForExit stays in
  // output_.
  output_ += QString::fromLocal8Bit(process_.readAll());
  return output_;
}

// VARNO_PROGRAM must be defined at compile time as a string literal.
QString programPath() { return QStringLiteral(VARNO_PROGRAM); }

QByteArray readFile(const QString& path) {
  QFile file(path);
  // An unreadable file gives the same empty result as a missing one.
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}
