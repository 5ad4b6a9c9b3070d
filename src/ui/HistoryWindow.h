// SPDX-License-Identifier: GPL-3.0-or-later
// THistoryForm: the "History" window, graphs of every reading's recent past.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QTimer>
#include <memory>

#include "HistoryCharts.h"
#include "HistoryGraphs.h"
#include "TForm.h"
#include "ui_HistoryForm.h"

class TForm;
class TLMThread;

// A normal top-level window with its own place in the settings file (HistPos_LEFT and
// HistPos_BOTTOM, read at each opening, written at each closing). While shown it draws the
// history once a second. The graphs come from a module loaded at the first opening; where it
// cannot be loaded the window says why and the rest of the program goes on.
class THistoryForm : public TForm, public Ui::HistoryForm {
  Q_OBJECT

 public:
  explicit THistoryForm(QWidget* parent = nullptr);
  ~THistoryForm() override;

  // What to draw: the monitor's history and its lowest and highest values. The window keeps
  // them, so it may outlive the monitoring thread.
  void setMonitor(const TLMThread& thread);

  // Draws the history now (also done once a second while shown).
  void Refresh();

  // The inputs graphed besides the readings, by key ("chip/input"); read from HistoryInputs= in
  // the settings at each opening.
  void setChosenInputs(std::vector<std::string> keys);
  const std::vector<std::string>& ChosenInputs() const { return chosenInputs_; }

  // Where the graph module is looked for: beside the program, or in its installed place.
  static QString ChartsModulePath();
  // Tests name the module they built.
  static void setChartsModulePath(const QString& path);

 public slots:
  void CloseButtonOnClick();
  void HistoryFormOnSetupShow();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void LoadCharts();
  HistoryPeriod Chosen() const;
  void SavePlace();

  std::shared_ptr<const HistoryStore> store_;
  std::shared_ptr<const LatestExtremes> extremes_;
  HistoryCharts* charts_ = nullptr;  // a child of Graphs
  bool chartsTried_ = false;
  QTimer refresh_;
  // Wall clock minus monotonic clock as last seen: kept while the wall clock runs evenly, so a
  // sample's place on the time axis stays the same from one refresh to the next.
  std::optional<std::int64_t> wallOffsetMs_;
  std::vector<std::string> chosenInputs_;
};

// Opens the history window of the running monitor (made at its first opening, kept till the
// end), or brings it to the front. Any window may call it.
void OpenHistoryWindow();
// Tells the history window, when it was made, which inputs are chosen now.
void ChosenInputsChangedForHistoryWindow(const std::vector<std::string>& keys);
