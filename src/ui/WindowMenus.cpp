// SPDX-License-Identifier: GPL-3.0-or-later
// The windows' context menus: the entries that open the alarm, history and Sensors windows, and
// the double-click on a reading that opens the history.
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QShortcut>

#include "AlarmWindows.h"
#include "HistoryWindow.h"
#include "ReadingTable.h"
#include "SensorsWindow.h"
#include "TApplication.h"
#include "TLMThread.h"
#include "Unit1.h"

void AddAlarmMenu(TForm1& main) {
  // Made at their first opening, gone with the main window.
  auto log = std::make_shared<QPointer<TAlarmLogForm>>();
  auto more = std::make_shared<QPointer<TAlarmSettingsForm>>();
  QObject::connect(&main, &QObject::destroyed, [log, more] {
    delete log->data();
    delete more->data();
  });
  auto* logAction = new QAction(QCoreApplication::translate("AlarmWindows", "Alarm &log"), &main);
  logAction->setObjectName(QStringLiteral("AlarmLogAction"));
  QObject::connect(logAction, &QAction::triggered, &main, [&main, log] {
    TApplication::Guard(&main, "AlarmLogAction", [&main, log] {
      if (log->isNull()) {
        *log = new TAlarmLogForm;
        (*log)->PlaceBeside(main);  // the first time; later where the user left it
      }
      (*log)->Show();
      (*log)->raise();
    });
  });
  auto* moreAction = new QAction(QCoreApplication::translate("AlarmWindows", "More &alarm settings"), &main);
  moreAction->setObjectName(QStringLiteral("MoreAlarmSettingsAction"));
  QObject::connect(moreAction, &QAction::triggered, &main, [&main, more] {
    TApplication::Guard(&main, "MoreAlarmSettingsAction", [&main, more] {
      if (more->isNull()) {
        *more = new TAlarmSettingsForm;
        (*more)->PlaceBeside(main);
      }
      // As with the settings dialog, the main window gives up its place above the others meanwhile.
      main.setKeepAbove(false);
      (*more)->ShowModal();
      main.ApplyAlwaysOnTop();
    });
  });
  main.addAction(logAction);
  main.addAction(moreAction);
  AddReadingsMenu(main);
}

namespace {

// Opens the history window when a reading is double-clicked.
class DoubleClickOpensHistory final : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonDblClick) return false;
    TApplication::Guard(qobject_cast<QWidget*>(watched), "ReadingOnDblClick", [] { OpenHistoryWindow(); });
    return true;
  }
};

}  // namespace

void AddReadingsMenu(TForm& window) {
  auto* historyAction = new QAction(QCoreApplication::translate("AlarmWindows", "&History\u2026"), &window);
  historyAction->setObjectName(QStringLiteral("HistoryAction"));
  QObject::connect(historyAction, &QAction::triggered, &window, [&window] {
    TApplication::Guard(&window, "HistoryAction", [] { OpenHistoryWindow(); });
  });
  window.addAction(historyAction);
  auto* sensorsAction = new QAction(QCoreApplication::translate("AlarmWindows", "Se&nsors\u2026"), &window);
  sensorsAction->setObjectName(QStringLiteral("SensorsAction"));
  QObject::connect(sensorsAction, &QAction::triggered, &window, [&window] {
    TApplication::Guard(&window, "SensorsAction", [] { OpenSensorsWindow(); });
  });
  window.addAction(sensorsAction);
  // The monitor usually sits beside the window the user works in: its tool tips (each reading's
  // lowest and highest) show on hovering without activating it first.
  window.setAttribute(Qt::WA_AlwaysShowToolTips);
  auto* doubleClick = new DoubleClickOpensHistory(&window);
  for (const ReadingInfo& info : kReadingTable)
    for (const char* name : {info.component, info.miniComponent})
      if (name != nullptr)
        if (QWidget* reading = window.findChild<QWidget*>(QString::fromLatin1(name))) reading->installEventFilter(doubleClick);

  auto* resetAction = new QAction(QCoreApplication::translate("AlarmWindows", "&Reset lowest/highest"), &window);
  resetAction->setObjectName(QStringLiteral("ResetExtremesAction"));
  QObject::connect(resetAction, &QAction::triggered, &window, [&window] {
    TApplication::Guard(&window, "ResetExtremesAction", [] {
      // The running monitor, if any: the thread starts afresh at its next cycle.
      if (Form1 != nullptr && Form1->THR != nullptr) Form1->THR->ResetExtremes();
    });
  });
  window.addAction(resetAction);
  window.setContextMenuPolicy(Qt::ActionsContextMenu);
  // The menu key opens the menu through the window system; Shift+F10 is the program's own.
  auto* shortcut = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), &window);
  shortcut->setObjectName(QStringLiteral("ContextMenuShortcut"));
  QObject::connect(shortcut, &QShortcut::activated, &window, [&window] {
    QWidget* focus = window.focusWidget() != nullptr ? window.focusWidget() : &window;
    const QPoint local = focus->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Keyboard, focus->mapTo(&window, local), focus->mapToGlobal(local));
    QCoreApplication::sendEvent(&window, &event);
  });
}
