// SPDX-License-Identifier: GPL-3.0-or-later
// The queue behind postToGui: letters (work for a context) wait here, and one queued call per
// letter delivers them on the GUI thread, in posting order.
#pragma once

#include <QObject>
#include <QPointer>
#include <deque>
#include <functional>
#include <mutex>

namespace platform {

class GuiMailbox : public QObject {
  Q_OBJECT
 public:
  void post(QObject* context, std::function<void()> fn);
  Q_INVOKABLE void deliverOne();

 private:
  struct Letter {
    QPointer<QObject> context;
    std::function<void()> fn;
  };
  std::mutex mutex_;
  std::deque<Letter> letters_;
};

}  // namespace platform
