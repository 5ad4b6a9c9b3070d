// Carrying work from any thread to the GUI thread, in call order.
#include "GuiThread.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

bool isGuiThread() {
  auto* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

void runOnGui(QObject* context, std::function<void()> fn) {
  if (isGuiThread()) {
    fn();
    return;
  }
  // Posted events of one thread are delivered in posting order, whatever their receiver,
  // so calls from one thread keep their order.
  QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
}

}  // namespace platform
