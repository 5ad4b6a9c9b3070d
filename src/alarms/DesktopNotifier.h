// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications through the session bus (org.freedesktop.Notifications).
#pragma once

#include <QString>
#include <functional>

// Sends one notification with the program's name, summary and body. Call on the GUI thread; it
// returns at once, and the answer is handled later by the event loop. When no notification
// service answers (no session bus, no service, an error, no reply within a few seconds),
// onFailed runs on the GUI thread with the reason.
void SendDesktopNotification(const QString& summary, const QString& body,
                             std::function<void(const QString& reason)> onFailed);
