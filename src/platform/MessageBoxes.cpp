// The program's message boxes: standard error box, simple message, alarm warning, fatal error.
#include "MessageBoxes.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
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

// The alarm's warning box blocks only its caller: the windows stay usable meanwhile (the
// program may even be ended while it is open; quitting ends this loop as well). While a modal
// window is open (the settings dialog), Qt would refuse every click and key to a box that is
// not modal itself, and the caller would wait until that window closes: the box then becomes
// application-modal over that window, which puts it on top of the window's modal stack and
// keeps it above the window on screen.
BoxResult showAlarmBox(const QString& title, const QString& text) {
  QWidget* modal = QApplication::activeModalWidget();
  // On the heap: the modal window is its parent and may (at program end) go first.
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                                              modal);
  box->setDefaultButton(QMessageBox::Ok);
  box->setWindowModality(modal != nullptr ? Qt::ApplicationModal : Qt::NonModal);
  keepAboveTheProgramsWindows(box);
  QEventLoop loop;
  QObject::connect(box.data(), &QMessageBox::finished, &loop, &QEventLoop::quit);
  QObject::connect(box.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
  box->show();
  if (modal != nullptr) {
    box->raise();
    box->activateWindow();
  }
  loop.exec();
  if (box.isNull()) return BoxResult::Ok;
  const bool cancelled = box->clickedButton() == box->button(QMessageBox::Cancel);
  delete box.data();
  return cancelled ? BoxResult::Cancel : BoxResult::Ok;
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
  box.exec();
  return BoxResult::Ok;
}

void showErrorBox(const QString& text, const QString& where) {
  QString body = text;
  if (!where.isEmpty()) body += QStringLiteral("\n\nOccurred in: ") + where;
  showBox(BoxKind::Error, QStringLiteral("Error"), body);
}

void showMessage(const QString& text) {
  showBox(BoxKind::Message, QStringLiteral("VARNO"), text);
}

void showFatalBox(const QString& message) {
  showBox(BoxKind::Fatal, QStringLiteral("Exception occured"),
          QStringLiteral("Exception occured: ") + message + QStringLiteral("\nProgram is terminated."));
}

}  // namespace platform
