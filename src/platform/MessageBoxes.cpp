// The program's message boxes: standard error box, simple message, alarm warning, fatal error.
#include "MessageBoxes.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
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

  // No parent: the box belongs to the desktop, like the program's own windows.
  QMessageBox box(iconFor(kind), title, text);
  if (kind == BoxKind::Warning)
    box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
  else
    box.setStandardButtons(QMessageBox::Ok);
  if (kind == BoxKind::Warning) {
    // The alarm box blocks only its caller: the windows stay usable meanwhile (the program
    // may even be ended while it is open; quitting ends this loop as well).
    box.setWindowModality(Qt::NonModal);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
  } else {
    box.exec();
  }
  return box.clickedButton() == box.button(QMessageBox::Cancel) ? BoxResult::Cancel : BoxResult::Ok;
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
