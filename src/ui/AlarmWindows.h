// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm windows reached from the main window's context menu: "Alarm log" and "More alarm settings".
#pragma once

#include <QTimer>
#include <cstdint>

#include "Components.h"
#include "TForm.h"
#include "editnew.h"
#include "ui_AlarmLogForm.h"
#include "ui_AlarmSettingsForm.h"

// Shows the program's alarm log; reads it again twice a second while shown, when it has grown.
class TAlarmLogForm : public TForm, public Ui::AlarmLogForm {
  Q_OBJECT

 public:
  explicit TAlarmLogForm(QWidget* parent = nullptr);
  // Reads the log now if it changed since the last time.
  void Refresh();

 public slots:
  void CloseButtonOnClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QTimer poll_;
  std::uint64_t shownGeneration_ = ~std::uint64_t{0};
};

// Edits the optional alarm keys. Opening shows the file's values; Save checks every field
// first and then writes them all to the settings file and applies them, or, when any field is
// out of range, writes and applies nothing and says which field.
class TAlarmSettingsForm : public TForm, public Ui::AlarmSettingsForm {
  Q_OBJECT

 public:
  explicit TAlarmSettingsForm(QWidget* parent = nullptr);

 public slots:
  void OnSetupShow();
  void BitBtn1OnClick();
  void BitBtn2OnClick();
};

class TForm1;
// Adds "Alarm log" and "More alarm settings" to main's context menu; the windows are made at
// their first opening and belong to main.
void AddAlarmMenu(TForm1& main);
// Adds "History…" and "Reset lowest/highest" to window's context menu (the main and the mini
// window): the first opens the history window (as does a double click on a reading), the second
// starts the running monitor's lowest and highest values afresh.
void AddReadingsMenu(TForm& window);
