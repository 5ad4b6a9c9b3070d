// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications through the session bus.
#include "DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {

constexpr int kReplyTimeoutMs = 3000;
// The notification's urgency hint: 2 is "critical", which servers keep on screen.
constexpr unsigned char kCritical = 2;
// The program's icon in the desktop's icon theme, and its desktop entry (the same name without
// ".desktop"): the notification shows the icon and is grouped under the program.
const QString kAppId = QStringLiteral("io.github.varno.Varno");

}  // namespace

void SendDesktopNotification(const QString& summary, const QString& body,
                             std::function<void(const QString& reason)> onFailed) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    if (onFailed) onFailed(QStringLiteral("no session bus"));
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  QVariantMap hints;
  hints.insert(QStringLiteral("urgency"), QVariant::fromValue(kCritical));
  hints.insert(QStringLiteral("desktop-entry"), kAppId);
  call << QStringLiteral("VARNO") << 0u << kAppId << summary << body << QStringList() << hints << -1;
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kReplyTimeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [onFailed](QDBusPendingCallWatcher* w) {
    const QDBusPendingReply<unsigned int> reply = *w;
    if (reply.isError() && onFailed) onFailed(reply.error().message());
    w->deleteLater();
  });
}
