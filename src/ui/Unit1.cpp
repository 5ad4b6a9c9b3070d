// SPDX-License-Identifier: GPL-3.0-or-later
// TForm1: the main window: readings, status line, switch to the mini window, settings, Exit.
#include "Unit1.h"

#include <QCoreApplication>
#include <QAction>
#include <QEvent>
#include <QActionGroup>
#include <QGuiApplication>
#include <QScreen>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QTimer>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "AlarmBoxes.h"
#include "AlarmSettings.h"
#include "AlarmWindows.h"
#include "Autostart.h"
#include "CommandLine.h"
#include "IniFile.h"
#include "MonitorState.h"
#include "ReadingsPass.h"
#include "ReadingsPresenter.h"
#include "SensorsWindow.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"
#include "TApplication.h"
#include "TLMThread.h"
#include "TrayIcon.h"
#include "Unit2.h"
#include "Unit3.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : TForm(parent) {
  setupUi(this);
  finishLoading();
  AddAlarmMenu(*this);
  AddWindowMenu();
  // Alt+F4 is Exit: where the program gets the keys itself (no window manager takes them)...
  auto* altF4 = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
  altF4->setObjectName(QStringLiteral("ExitShortcut"));
  connect(altF4, &QShortcut::activated, this, &TForm1::BitBtn1OnClick);
  // ...and where a window manager turns them into a close request, made while Alt is still held
  // (the close control is clicked without it). Exit then ends the program, or, when the position
  // cannot be stored, reports it and the window stays, as with the button.
  connect(this, &TForm::CloseRequest, this, [this] {
    if (Application != nullptr && Application->Terminated()) return;  // the program is ending anyway
    const bool altF4 = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    // With CloseToTray and a panel icon the close control only hides the window.
    const bool toTray = !altF4 && tray_ != nullptr && tray_->Settings().closeToTray;
    if (!altF4 && !toTray) return;
    setIgnoreCloseRequest(true);
    QTimer::singleShot(0, this, [this, altF4] {
      setIgnoreCloseRequest(false);
      if (altF4)
        BitBtn1OnClick();
      else
        Hide();
    });
  });
}

void TForm1::AddWindowMenu() {
  // The buttons' work in the context menu too, each with its mnemonic: the settings and the mini
  // window first, Exit last.
  QAction* first = actions().isEmpty() ? nullptr : actions().first();
  auto* settings = new QAction(QCoreApplication::translate("TForm1", "&Settings\u2026"), this);
  settings->setObjectName(QStringLiteral("SettingsAction"));
  connect(settings, &QAction::triggered, this, &TForm1::BitBtn2OnClick);
  auto* mini = new QAction(QCoreApplication::translate("TForm1", "&Mini window"), this);
  mini->setObjectName(QStringLiteral("MiniWindowAction"));
  connect(mini, &QAction::triggered, this, &TForm1::BitBtn3OnClick);
  insertActions(first, {settings, mini});
  AddAutostartMenu();
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  auto* exit = new QAction(QCoreApplication::translate("TForm1", "E&xit"), this);
  exit->setObjectName(QStringLiteral("ExitAction"));
  connect(exit, &QAction::triggered, this, &TForm1::BitBtn1OnClick);
  addActions({separator, exit});
}

void TForm1::AddAutostartMenu() {
  // Start at login: the user's XDG autostart entry, read afresh each time the menu opens.
  autostartMenu_ = std::make_unique<QMenu>(QCoreApplication::translate("TForm1", "Start at lo&gin"));
  QMenu* menu = autostartMenu_.get();
  menu->setObjectName(QStringLiteral("AutostartMenu"));
  auto* group = new QActionGroup(menu);
  const struct {
    const char* text;
    const char* name;
    AutostartChoice choice;
  } choices[] = {{QT_TRANSLATE_NOOP("TForm1", "&No"), "AutostartOff", AutostartChoice::Off},
                 {QT_TRANSLATE_NOOP("TForm1", "In the &main window"), "AutostartMain", AutostartChoice::MainWindow},
                 {QT_TRANSLATE_NOOP("TForm1", "In the m&ini window"), "AutostartMini", AutostartChoice::MiniWindow}};
  for (const auto& c : choices) {
    QAction* action = menu->addAction(QCoreApplication::translate("TForm1", c.text));
    action->setObjectName(QString::fromLatin1(c.name));
    action->setCheckable(true);
    action->setData(static_cast<int>(c.choice));
    group->addAction(action);
    connect(action, &QAction::triggered, this, [this, choice = c.choice] {
      TApplication::Guard(this, "AutostartOnClick", [choice] {
        std::string error;
        if (!WriteAutostart(AutostartFilePath(VARNO_APP_ID), choice,
                            QCoreApplication::applicationFilePath().toStdString(), VARNO_APP_ID, error))
          throw std::runtime_error(error);
      });
    });
  }
  connect(menu, &QMenu::aboutToShow, menu, [group] {
    const AutostartChoice now = ReadAutostart(AutostartFilePath(VARNO_APP_ID));
    for (QAction* action : group->actions()) action->setChecked(action->data().toInt() == static_cast<int>(now));
  });
  addAction(menu->menuAction());
}

namespace {

// Runs a function once, just after the first of some windows has been painted: for what the
// first window on screen does not need and may take a while (asking the session bus for a tray).
class AfterFirstPaint final : public QObject {
 public:
  AfterFirstPaint(QObject* owner, std::initializer_list<QWidget*> windows, std::function<void()> then)
      : QObject(owner), then_(std::move(then)) {
    for (QWidget* window : windows)
      if (window != nullptr) window->installEventFilter(this);
  }

 private:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && then_) {
      // After this paint has reached the screen, not within it.
      QTimer::singleShot(0, this, [this, then = std::move(then_)] {
        then();
        deleteLater();
      });
      then_ = nullptr;
    }
    return false;
  }

  std::function<void()> then_;
};

}  // namespace

void TForm1::PassShown(const ReadingsPass& pass) {
  if (lastPass_ == nullptr)
    lastPass_ = std::make_unique<ReadingsPass>(pass);
  else
    *lastPass_ = pass;
  if (tray_ != nullptr) tray_->Show(pass);
}

TForm1::~TForm1() {
  StopMonitoring();
  tray_.reset();
}

TForm* VisibleMonitor() {
  if (MiniMode.load() && Form3 != nullptr && Form3->isVisible()) return Form3;
  return Form1;
}

std::optional<QPoint> StoredPlace(const TAsciiIniFile& ini, const char* bottomKey, const char* leftKey) {
  constexpr std::int32_t kNone = std::numeric_limits<std::int32_t>::min();
  const std::int32_t bottom = ini.ReadInteger(kSection, bottomKey, kNone);
  const std::int32_t left = ini.ReadInteger(kSection, leftKey, kNone);
  if (bottom == kNone && left == kNone) return std::nullopt;
  return QPoint(left == kNone ? 0 : left, bottom == kNone ? 0 : bottom);
}

void PlaceAtStoredOrOnMonitorScreen(TForm& form, const TAsciiIniFile& ini, const char* bottomKey,
                                    const char* leftKey) {
  const std::optional<QPoint> stored = StoredPlace(ini, bottomKey, leftKey);
  if (!stored && Form1 != nullptr && &form != Form1 && Form1->isVisible()) {
    if (const QScreen* screen = Form1->screen()) {
      // Left and Bottom count from the primary screen's lower-left corner.
      const QRect area = screen->geometry();
      const QScreen* primary = QGuiApplication::primaryScreen();
      const int primaryHeight = primary != nullptr ? primary->geometry().height() : area.height();
      form.setBottom(primaryHeight - (area.y() + area.height()));
      form.setLeft(area.x());
      return;
    }
  }
  form.setBottom(stored ? stored->y() : 0);
  form.setLeft(stored ? stored->x() : 0);
}

QString TForm1::CreditLine(const QString& source) {
  return QCoreApplication::translate("TForm1", "VARNO: %1").arg(source);
}

bool TForm1::StopMonitoring(std::optional<std::chrono::milliseconds> limit) {
  if (THR == nullptr) return true;
  THR->Terminate();
  if (!THR->WaitFor(limit)) return false;
  delete THR;
  THR = nullptr;
  return true;
}

void TForm1::Form1OnSetupShow() {
  // Errors here end the program before the window is shown (the application reports them).
  ActiveMonitorForm = this;

  const bool startInMini = platform::ParamCount() >= 1 && platform::ParamStr(1).toUpper() == QLatin1String("MINI");
  if (startInMini) {
    Form3->Show();
    MiniMode = true;  // only once the mini window is up
    Hide();
  } else {
    MiniMode = false;
  }

  // The settings file is read once here: the window's place, the settings record, the source.
  TAsciiIniFile ini(SettingsFilePath());
  setBottom(ini.ReadInteger(kSection, "Pos_BOTTOM", 0));
  setLeft(ini.ReadInteger(kSection, "Pos_LEFT", 0));
  // The source is chosen first: the CPU correction's default depends on it.
  std::unique_ptr<ReadingSource> source = ReadingSourceFactory ? ReadingSourceFactory(ini) : nullptr;
  SetTempAdjDefaultForKernel(source && source->FromKernel());
  LoadSettings(ini, Settings);
  LoadAlarmSettings(ini, AlarmSettings);
  LoadInputAlarmSettings(ini, AlarmSettings);
  ApplyAlwaysOnTop();

  const QString creditLine =
      CreditLine(source ? QString::fromStdString(source->Describe()) : QCoreApplication::translate("TForm1", "no reading source"));
  StatusBar1->setSimpleText(creditLine);
  if (source) StatusBar1->setToolTip(QString::fromStdString(source->Details()));
  THR = StartMonitor(*this, Form3, std::move(source), creditLine).release();
  THR->KeepHistoryFile(ini);
  // The panel icon asks the session bus for a tray, which can take longer than the window
  // itself: it comes once the monitor is on screen.
  new AfterFirstPaint(this, {this, Form3}, [this, settings = LoadTraySettings(ini)] {
    tray_ = TTrayIcon::Create(*this, settings);
    if (tray_ != nullptr && lastPass_ != nullptr) tray_->Show(*lastPass_);
  });
  if (MonitorStarted) MonitorStarted(ini, *THR);
}

void TForm1::ApplyAlwaysOnTop() {
  // The mini window stands in for the main window while it is the monitor: it is kept above too.
  const bool onTop = Settings.AlOntop.load();
  setKeepAbove(onTop);
  if (Form3 != nullptr) Form3->setKeepAbove(onTop);
}

std::unique_ptr<TLMThread> StartMonitor(TForm1& main, TForm3* mini,
                                        std::unique_ptr<ReadingSource> source, const QString& creditLine,
                                        bool createSuspended) {
  auto presenter = std::make_shared<ReadingsPresenter>(&main, mini, main.StatusBar1, creditLine);
  QPointer<TForm1> window(&main);
  PassHandoff handoff([presenter, window](const ReadingsPass& pass) {
    presenter->Show(pass);
    if (window) window->PassShown(pass);
    ShowInputsInSensorsWindow(pass.inputs);
  });
  // With windows, an alarm's box, sound and the dialog's switch are theirs.
  UseAlarmBoxes();
  AlarmTargets alarms;
  alarms.AudioD1 = main.AudioD1;
  // The settings dialog is built when it is first opened; until then its switches are not there.
  alarms.CPUEnBox = [] { return Form2 != nullptr ? Form2->CPUEn : nullptr; };
  alarms.MBEnBox = [] { return Form2 != nullptr ? Form2->MBEn : nullptr; };
  alarms.Notice = [presenter](const QString& text) { presenter->ShowNotice(text); };
  return std::make_unique<TLMThread>(std::move(source), std::move(handoff), alarms, createSuspended);
}

void TForm1::BitBtn3OnClick() {
  TApplication::Guard(this, "BitBtn3OnClick", [this] {
    // The mini window is shown first: if its placement fails, the main window stays.
    Form3->Show();
    MiniMode = true;
    Hide();
  });
}

void TForm1::BitBtn2OnClick() {
  TApplication::Guard(this, "BitBtn2OnClick", [this] {
    // The dialog is an ordinary window: while it is open the main window gives up its place
    // above the others, so it never covers the dialog; the on-top box takes effect at the close.
    setKeepAbove(false);
    // Built at its first opening, not at the start: most runs never open it.
    if (Form2 == nullptr) Application->CreateForm(Form2);
    Form2->ShowModal();
    ApplyAlwaysOnTop();
  });
}

void TForm1::BitBtn1OnClick() {
  TApplication::Guard(this, "BitBtn1OnClick", [this] {
    TAsciiIniFile ini(SettingsFilePath());
    ini.WriteInteger(kSection, "Pos_BOTTOM", Bottom());
    ini.WriteInteger(kSection, "Pos_LEFT", Left());
    ini.UpdateFile();
    ini.Close();
    if (THR != nullptr) THR->Terminate();
    Application->Terminate();
  });
}
