// SPDX-License-Identifier: GPL-3.0-or-later
// THistoryForm: the "History" window, graphs of every reading's recent past.
#include "HistoryWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QShortcut>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "IniFile.h"
#include "SettingsPath.h"
#include "SettingsRecord.h"
#include "TApplication.h"
#include "TLMThread.h"
#include "Unit1.h"

namespace {

// An empty path means no override. It must be set before the history window is first shown,
// because LoadCharts tries the module only once.
QString& ModulePathOverride() {
  static QString path;
  return path;
}

// The QPointer turns null when the form is deleted, so OpenHistoryWindow then makes a new one.
QPointer<THistoryForm>& TheHistoryForm() {
  static QPointer<THistoryForm> form;
  return form;
}

}  // namespace

THistoryForm::THistoryForm(QWidget* parent) : TForm(parent) {
  setupUi(this);
  finishLoading();
  setSetupAtEveryShow(true);
  // Set before the Period signal is connected, so this initial choice triggers no Refresh. Index 1
  // is the hour in Chosen's mapping.
  Period->setCurrentIndex(1);  // an hour
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &THistoryForm::CloseButtonOnClick);
  // For the hour, SliceMs is ceil(3600000 / 599) = 6011 ms, inside the 1 s to 60 s clamp. For five
  // minutes, 501 ms is raised to 1000 ms; for a day, 144241 ms is cut to 60000 ms.
  refresh_.setInterval(static_cast<int>(RedrawMs(Chosen())));
  connect(&refresh_, &QTimer::timeout, this, [this] { TApplication::Guard(this, "Refresh", [this] { Refresh(); }); });
  connect(Period, &QComboBox::currentIndexChanged, this, [this] {
    TApplication::Guard(this, "PeriodOnChange", [this] {
      // A new period also gets a new redraw interval and is drawn at once, not at the old
      // interval's next tick.
      refresh_.setInterval(static_cast<int>(RedrawMs(Chosen())));
      Refresh();
    });
  });
}

THistoryForm::~THistoryForm() = default;

// Until this is called, store_ and extremes_ are empty and Refresh draws graphs without samples.
// OpenHistoryWindow calls it at every opening.
void THistoryForm::setMonitor(const TLMThread& thread) {
  store_ = thread.History();
  extremes_ = thread.Extremes();
}

// Order of precedence: the override, then the module beside the executable, then the path relative
// to the program's folder. That last path is returned even if no file exists there; LoadCharts
// then shows the load error.
QString THistoryForm::ChartsModulePath() {
  if (!ModulePathOverride().isEmpty()) return ModulePathOverride();
  const QDir programDir(QCoreApplication::applicationDirPath());
  const QString beside = programDir.filePath(QStringLiteral(VARNO_HISTORY_CHARTS_NAME));
  if (QFileInfo::exists(beside)) return beside;
  return QDir::cleanPath(programDir.filePath(QStringLiteral(VARNO_HISTORY_CHARTS_FROM_PROGRAM)));
}

void THistoryForm::setChartsModulePath(const QString& path) { ModulePathOverride() = path; }

void THistoryForm::HistoryFormOnSetupShow() {
  LoadCharts();  // first: the window is placed as it will be shown
  TAsciiIniFile ini(SettingsFilePath());
  // Where it was last closed; at the first opening beside the monitor, on the monitor's screen.
  const std::optional<QPoint> stored = StoredPlace(ini, "HistPos_BOTTOM", "HistPos_LEFT");
  // Reread at every setup, so a change written to the file while the window was closed is picked
  // up.
  chosenInputs_ = ParseHistoryInputs(ini.ReadString(kSection, kHistoryInputsKey, ""));
  ini.Close();
  if (stored) {
    setBottom(stored->y());
    setLeft(stored->x());
    // A stored place may lie off the current screens, for example after a monitor was removed, so
    // it is fitted back on.
    FitOnScreen();
  } else if (const TForm* monitor = VisibleMonitor()) {
    PlaceBeside(*monitor);
  } else {
    FitOnScreen();
  }
}

void THistoryForm::LoadCharts() {
  if (chartsTried_) return;
  // Set before trying, so a module that failed to load is not tried again until the program
  // restarts.
  chartsTried_ = true;
  // Once loaded the module stays till the program ends (a QLibrary does not unload it when it
  // goes): the graphs' types stay registered with Qt.
  QLibrary library(ChartsModulePath());
  // resolve loads the library. It gives null both when loading fails and when the symbol is
  // missing, and errorString tells which.
  auto* make = reinterpret_cast<MakeHistoryChartsFunction*>(library.resolve(kMakeHistoryChartsSymbol));
  if (make == nullptr) {
    Unavailable->setText(QCoreApplication::translate("HistoryWindow", "The graphs cannot be shown: %1").arg(library.errorString()));
    Unavailable->setVisible(true);
    Graphs->setVisible(false);
    return;
  }
  // The graphs are made as a child of Graphs, which owns them.
  charts_ = make(Graphs);
  Graphs->layout()->addWidget(charts_->Widget());
}

HistoryPeriod THistoryForm::Chosen() const {
  switch (Period->currentIndex()) {
    case 0:
      return HistoryPeriod::FiveMinutes;
    case 2:
      return HistoryPeriod::OneDay;
    // Any other index, including -1 when nothing is chosen, falls back to the hour.
    default:
      return HistoryPeriod::OneHour;
  }
}

void THistoryForm::Refresh() {
  // Nothing is drawn that nobody can see.
  if (charts_ == nullptr || !isVisible() || isMinimized()) return;
  using namespace std::chrono;
  HistoryView view;
  view.period = Chosen();
  view.nowSteadyMs = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  const std::int64_t wallMs = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  // The two clocks are read one after the other; a few milliseconds between them are not a
  // change of the wall clock.
  if (!wallOffsetMs_ || std::abs(wallMs - view.nowSteadyMs - *wallOffsetMs_) > 1000)
    wallOffsetMs_ = wallMs - view.nowSteadyMs;
  view.nowWallMs = view.nowSteadyMs + *wallOffsetMs_;
  view.celsius = Settings.MesUnits.load();
  // JoinedWithinMs works from this interval. Raising it to kBackToBackSlotMs keeps a very short
  // refresh setting from breaking lines between samples.
  view.sampleEveryMs = std::max<std::int64_t>(Settings.Update.load(), HistoryStore::kBackToBackSlotMs);
  view.cpuLimitC = Settings.MaxCPUT.load();
  view.mbLimitC = Settings.MaxMBT.load();
  view.cpuAlarmOn = Settings.CPUEn.load();
  view.mbAlarmOn = Settings.MBEn.load();
  if (extremes_) view.extremes = extremes_->Get();
  std::vector<HistoryStore::Sample> samples;
  if (store_) {
    // A day uses the per-minute samples. Shorter periods take the fine samples from the period's
    // start on.
    samples = view.period == HistoryPeriod::OneDay ? store_->Minutes()
                                                   : store_->FineSince(view.nowSteadyMs - PeriodMs(view.period));
  }
  HistoryChartData data = MakeHistoryChartData(samples, view);
  if (store_ && !chosenInputs_.empty()) {
    AddInputGraphs(data,
                   view.period == HistoryPeriod::OneDay
                       ? store_->InputMinutes(chosenInputs_)
                       : store_->InputsFineSince(chosenInputs_, view.nowSteadyMs - PeriodMs(view.period)),
                   view);
  }
  // Show replaces whatever was drawn before with this data.
  charts_->Show(data);
}

void THistoryForm::setChosenInputs(std::vector<std::string> keys) {
  chosenInputs_ = std::move(keys);
  // When the window is hidden or minimized, Refresh returns at once, and the new keys are drawn at
  // the next showing.
  Refresh();
}

void THistoryForm::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  Refresh();
  refresh_.start();
}

void THistoryForm::changeEvent(QEvent* event) {
  TForm::changeEvent(event);
  if (event->type() != QEvent::WindowStateChange) return;
  if (isMinimized()) {
    refresh_.stop();
  } else if (isVisible() && !refresh_.isActive()) {
    Refresh();
    refresh_.start();
  }
}

void THistoryForm::hideEvent(QHideEvent* event) {
  refresh_.stop();
  TForm::hideEvent(event);
}

void THistoryForm::closeEvent(QCloseEvent* event) {
  TForm::closeEvent(event);
  // The place is saved only when the close was accepted. A failed write goes through Guard rather
  // than escaping the close event.
  if (event->isAccepted()) TApplication::Guard(this, "HistoryFormOnClose", [this] { SavePlace(); });
}

void THistoryForm::SavePlace() {
  TAsciiIniFile ini(SettingsFilePath());
  // These are the same keys HistoryFormOnSetupShow reads back through StoredPlace.
  ini.WriteInteger(kSection, "HistPos_BOTTOM", Bottom());
  ini.WriteInteger(kSection, "HistPos_LEFT", Left());
  ini.UpdateFile();
  ini.Close();
}

void THistoryForm::CloseButtonOnClick() {
  TApplication::Guard(this, "CloseButtonOnClick", [this] { Close(); });
}

void OpenHistoryWindow() {
  QPointer<THistoryForm>& form = TheHistoryForm();
  if (form.isNull()) {
    // Made without a parent, so it is deleted explicitly through the connection below.
    form = new THistoryForm;
    // Gone with the main window, like the program's other windows.
    if (Form1 != nullptr) QObject::connect(Form1, &QObject::destroyed, [] { delete TheHistoryForm().data(); });
  }
  // Set at every opening, so the window follows the monitor thread in use now.
  if (Form1 != nullptr && Form1->THR != nullptr) form->setMonitor(*Form1->THR);
  if (form->isVisible()) {
    form->raise();
    form->activateWindow();
    return;
  }
  form->Show();
  form->activateWindow();
}

void ChosenInputsChangedForHistoryWindow(const std::vector<std::string>& keys) {
  // Without a form nothing happens. A form made later reads the chosen inputs from the file when
  // it is set up.
  if (THistoryForm* form = TheHistoryForm().data()) form->setChosenInputs(keys);
}
