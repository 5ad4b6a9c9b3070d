// SPDX-License-Identifier: GPL-3.0-or-later
// The window manager's frame around a top-level window, learnt before the window is first shown.
#include "FrameExtents.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

namespace platform {

#if QT_CONFIG(xcb)
namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeDeleter>;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
  const Reply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Up to `count` 32-bit values of a CARDINAL, ATOM or WINDOW property; empty when absent.
std::vector<uint32_t> readProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                   uint32_t count) {
  const Reply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, count), nullptr));
  std::vector<uint32_t> values;
  if (!reply || reply->format != 32 || reply->type != type) return values;
  const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  values.assign(data, data + xcb_get_property_value_length(reply.get()) / 4);
  return values;
}

// A window manager that follows the desktop conventions names its check window on the root.
bool windowManagerRunning(xcb_connection_t* c, xcb_window_t root) {
  const xcb_atom_t check = internAtom(c, "_NET_SUPPORTING_WM_CHECK");
  const std::vector<uint32_t> wm = readProperty(c, root, check, XCB_ATOM_WINDOW, 1);
  if (wm.empty()) return false;
  // A check window left by a window manager that has gone no longer points at itself.
  const std::vector<uint32_t> self = readProperty(c, wm[0], check, XCB_ATOM_WINDOW, 1);
  return !self.empty() && self[0] == wm[0];
}

bool supports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t hint) {
  const std::vector<uint32_t> supported = readProperty(c, root, internAtom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096);
  for (const uint32_t atom : supported)
    if (atom == hint) return true;
  return false;
}

QMargins toMargins(const std::vector<uint32_t>& v) {
  // The property's order: left, right, top, bottom. A frame is never wider than a screen.
  auto px = [](uint32_t value) { return static_cast<int>(std::min<uint32_t>(value, 10000)); };
  return QMargins(px(v[0]), px(v[2]), px(v[1]), px(v[3]));
}

}  // namespace
#endif

std::optional<QMargins> requestFrameExtents(QWidget* window, int timeoutMs) {
#if QT_CONFIG(xcb)
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || window == nullptr) return std::nullopt;
  xcb_connection_t* c = x11->connection();
  if (c == nullptr) return std::nullopt;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  if (!windowManagerRunning(c, root)) return QMargins();

  const xcb_atom_t extents = internAtom(c, "_NET_FRAME_EXTENTS");
  if (auto known = readProperty(c, id, extents, XCB_ATOM_CARDINAL, 4); known.size() == 4) return toMargins(known);
  const xcb_atom_t request = internAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
  if (request == XCB_ATOM_NONE || !supports(c, root, request)) return std::nullopt;

  xcb_client_message_event_t message;
  std::memset(&message, 0, sizeof message);
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = id;
  message.type = request;
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(c);
  // The answer is a property on our window; Qt's own event handling keeps running meanwhile
  // on its reader thread, so polling the property is enough.
  QElapsedTimer timer;
  timer.start();
  do {
    if (auto answer = readProperty(c, id, extents, XCB_ATOM_CARDINAL, 4); answer.size() == 4) return toMargins(answer);
    QThread::msleep(2);
  } while (timer.elapsed() < timeoutMs);
#else
  (void)window;
  (void)timeoutMs;
#endif
  return std::nullopt;
}

}  // namespace platform
