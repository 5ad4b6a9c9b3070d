// SPDX-License-Identifier: GPL-3.0-or-later
// The program's message boxes: standard error box, simple message, alarm warning, fatal error.
#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <algorithm>
#include <mutex>

namespace platform {

namespace {
std::mutex hookMutex;
BoxHook boxHook;  // guarded by hookMutex

QMessageBox::Icon iconFor(BoxKind kind) {
  switch (kind) {
    case BoxKind::Error:
    case BoxKind::Fatal:
      return QMessageBox::Critical;
    case BoxKind::Warning:
      return QMessageBox::Warning;
    case BoxKind::Message:
      break;
  }
  return QMessageBox::Information;
}

// A box goes above the program's windows: where one of them is kept above the others by the
// window manager, the box is kept there too (it is newer, so it lies above that window).
void keepAboveTheProgramsWindows(QWidget* box) {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window != box && window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
      box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
      return;
    }
  }
}

// A box opens on the screen of the program's window it belongs to (the active one, else one kept
// above the others, else any shown), beside that window where the screen has room (to its right,
// else left, above or below), not over it and not on whichever screen comes first.
void placeBesideTheProgramsWindow(QWidget* box) {
  const QWidget* owner = QApplication::activeWindow();
  if (owner == box || qobject_cast<const QMessageBox*>(owner) != nullptr) owner = nullptr;
  if (owner == nullptr) {
    for (const QWidget* window : QApplication::topLevelWidgets()) {
      if (window == box || !window->isVisible() || window->isMinimized() || qobject_cast<const QMessageBox*>(window))
        continue;
      owner = window;
      if (window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) break;
    }
  }
  if (owner == nullptr || owner->screen() == nullptr) return;
  const QRect area = owner->screen()->availableGeometry();
  const QRect near = owner->frameGeometry();
  box->adjustSize();
  // The box's frame is not known before it is shown, and its place is then taken for its inside:
  // its frame is reckoned as its owner's, so the frame, not only the inside, stays off the owner.
  const QRect inside = owner->geometry();
  const QMargins frame(inside.left() - near.left(), inside.top() - near.top(), near.right() - inside.right(),
                       near.bottom() - inside.bottom());
  const QSize size = box->size().grownBy(frame);
  constexpr int kGap = 4;
  const auto clampX = [&](int x) { return std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width())); };
  const auto clampY = [&](int y) { return std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height())); };
  const QRect sides[] = {
      {QPoint(near.right() + 1 + kGap, clampY(near.top())), size},
      {QPoint(near.left() - kGap - size.width(), clampY(near.top())), size},
      {QPoint(clampX(near.left()), near.top() - kGap - size.height()), size},
      {QPoint(clampX(near.left()), near.bottom() + 1 + kGap), size},
  };
  // Where no side has room (a window as large as its screen), the left side, kept on the screen.
  QPoint at = sides[1].topLeft();
  for (const QRect& side : sides)
    if (area.contains(side)) {
      at = side.topLeft();
      break;
    }
  box->move(QPoint(clampX(at.x()), clampY(at.y())) + QPoint(frame.left(), frame.top()));
}

// The alarm's warning box blocks nobody: the windows stay usable while it is open, and the
// program may be ended meanwhile. While a modal window is open (the settings dialog), Qt would
// refuse every click and key to a box that is not modal itself: the box then becomes
// application-modal over that window, which puts it on top of the window's modal stack and
// keeps it above the window on screen.
QMessageBox* makeWarningBox(const QString& title, const QString& text) {
  QWidget* modal = QApplication::activeModalWidget();
  auto* box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel, modal);
  box->setDefaultButton(QMessageBox::Ok);
  box->setWindowModality(modal != nullptr ? Qt::ApplicationModal : Qt::NonModal);
  keepAboveTheProgramsWindows(box);
  placeBesideTheProgramsWindow(box);
  box->show();
  if (modal != nullptr) {
    box->raise();
    box->activateWindow();
  }
  return box;
}

BoxResult resultOf(QMessageBox* box) {
  return box->clickedButton() == box->button(QMessageBox::Cancel) ? BoxResult::Cancel : BoxResult::Ok;
}

// Shows the warning box and returns when it is closed (or destroyed: the program is ending).
BoxResult showAlarmBox(const QString& title, const QString& text) {
  QPointer<QMessageBox> box = makeWarningBox(title, text);
  QEventLoop loop;
  QObject::connect(box.data(), &QMessageBox::finished, &loop, &QEventLoop::quit);
  QObject::connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
  loop.exec();
  if (box.isNull()) return BoxResult::Ok;
  const BoxResult result = resultOf(box);
  delete box.data();
  return result;
}

}  // namespace

void setBoxHook(BoxHook hook) {
  std::lock_guard lock(hookMutex);
  boxHook = std::move(hook);
}

BoxResult showBox(BoxKind kind, const QString& title, const QString& text) {
  BoxHook hook;
  {
    std::lock_guard lock(hookMutex);
    hook = boxHook;
  }
  if (hook) return hook(kind, title, text);

  if (kind == BoxKind::Warning) return showAlarmBox(title, text);

  // No parent: the box belongs to the desktop, like the program's own windows.
  QMessageBox box(iconFor(kind), title, text);
  box.setStandardButtons(QMessageBox::Ok);
  keepAboveTheProgramsWindows(&box);
  placeBesideTheProgramsWindow(&box);
  box.exec();
  return BoxResult::Ok;
}

void openWarningBox(const QString& title, const QString& text, std::function<void(BoxResult)> closed) {
  BoxHook hook;
  {
    std::lock_guard lock(hookMutex);
    hook = boxHook;
  }
  if (hook) {
    const BoxResult result = hook(BoxKind::Warning, title, text);
    if (closed) closed(result);
    return;
  }
  QMessageBox* box = makeWarningBox(title, text);
  // The box is deleted by whichever comes first: its closing, or the application's end (then
  // nobody answered it and closed is not run).
  auto* app = QCoreApplication::instance();
  const auto quitting = QObject::connect(app, &QCoreApplication::aboutToQuit, box, [box] { box->deleteLater(); });
  QObject::connect(box, &QMessageBox::finished, box, [box, closed, quitting] {
    QObject::disconnect(quitting);
    const BoxResult result = resultOf(box);
    box->hide();
    box->deleteLater();
    if (closed) closed(result);
  });
}

void showErrorBox(const QString& text, const QString& where) {
  QString body = text;
  if (!where.isEmpty()) body += QLatin1String("\n\n") + QCoreApplication::translate("MessageBoxes", "Occurred in: %1").arg(where);
  showBox(BoxKind::Error, QCoreApplication::translate("MessageBoxes", "Error"), body);
}

void showMessage(const QString& text) {
  showBox(BoxKind::Message, QStringLiteral("VARNO"), text);
}

void showFatalBox(const QString& message) {
  showBox(BoxKind::Fatal, QCoreApplication::translate("MessageBoxes", "Exception occured"),
          QCoreApplication::translate("MessageBoxes", "Exception occured: %1\nProgram is terminated.").arg(message));
}

}  // namespace platform
