// SPDX-License-Identifier: GPL-3.0-or-later
// Carrying work from any thread to the GUI thread, in call order.
#include "GuiThread.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>
#include <mutex>
#include <utility>

#include "GuiMailbox.h"

namespace platform {

bool isGuiThread() {
  auto* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

void GuiMailbox::post(QObject* context, std::function<void()> fn) {
  {
    std::lock_guard lock(mutex_);
    letters_.push_back(Letter{QPointer<QObject>(context), std::move(fn)});
  }
  // One wake-up per letter; it carries no data of ours, the letter waits in the queue. The
  // method is looked up once: a lookup by name at every post costs more than the rest.
  static const QMetaMethod deliver =
      staticMetaObject.method(staticMetaObject.indexOfMethod(QMetaObject::normalizedSignature("deliverOne()")));
  deliver.invoke(this, Qt::QueuedConnection);
}

void GuiMailbox::deliverOne() {
  Letter letter;
  {
    std::lock_guard lock(mutex_);
    if (letters_.empty()) return;
    letter = std::move(letters_.front());
    letters_.pop_front();
  }
  // The work may open a modal loop that delivers the next letters meanwhile: as queued events.
  if (!letter.context.isNull()) letter.fn();
}

namespace {

// Made by the GUI thread as the application starts, before any other thread can post (threads
// start after the application), so the event loop only touches an object its own thread made.
GuiMailbox* mailbox = nullptr;  // lives as long as the process

void createMailbox() {
  if (mailbox == nullptr) mailbox = new GuiMailbox;
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(createMailbox)

void postToGui(QObject* context, std::function<void()> fn) {
  if (QCoreApplication::instance() == nullptr || mailbox == nullptr) return;
  mailbox->post(context, std::move(fn));
}

void runOnGui(QObject* context, std::function<void()> fn) {
  if (isGuiThread()) {
    fn();
    return;
  }
  postToGui(context, std::move(fn));
}

}  // namespace platform
