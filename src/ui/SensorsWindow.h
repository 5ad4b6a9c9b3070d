// SPDX-License-Identifier: GPL-3.0-or-later
// TSensorsForm: the "Sensors" window, every device and input the kernel reports as a tree.
#pragma once

#include <QSortFilterProxyModel>
#include <functional>
#include <string>
#include <vector>

#include "ReadingTable.h"
#include "SensorsModel.h"
#include "TForm.h"
#include "ui_SensorsForm.h"

class QMenu;

// A normal top-level window. The tree (SensorsModel behind a sort and filter proxy) follows
// each pass while the window is shown; typing in Filter keeps the devices and inputs whose
// names, labels or kinds hold the text. An input's context menu puts it on one of the main
// window's rows ("Show as ...") or gives that row back to the automatic rules, and puts it in the
// history window's graphs or takes it out ("In history graph").
class TSensorsForm : public TForm, public Ui::SensorsForm {
  Q_OBJECT

 public:
  explicit TSensorsForm(QWidget* parent = nullptr);
  ~TSensorsForm() override;

  // Shows a pass's inputs (does nothing while hidden).
  void ShowInputs(const SensorInputs& inputs);

  SensorsModel& Model() { return model_; }
  QSortFilterProxyModel& Proxy() { return proxy_; }

  // What "Show as" and "Back to automatic" write: the row's settings value ("chip/input"),
  // or nothing for the automatic rules. Tests replace it.
  using ChoiceWriter = std::function<void(ReadingId, const std::optional<std::string>&)>;
  void setChoiceWriter(ChoiceWriter writer) { writeChoice_ = std::move(writer); }

  // The context menu an input's row has (null for a device's row); the caller owns it.
  QMenu* MenuFor(const QModelIndex& proxyIndex);

 public slots:
  void CloseButtonOnClick();
  void SensorsFormOnSetupShow();

 private:
  SensorsModel model_;
  QSortFilterProxyModel proxy_;
  bool expanded_ = false;  // the devices were opened once
  ChoiceWriter writeChoice_;
};

// Opens the Sensors window (made at its first opening, kept till the end) beside the window
// the user sees, or brings it to the front.
void OpenSensorsWindow();
// Hands a pass's inputs to the Sensors window; nothing at all while it was never opened or is hidden.
void ShowInputsInSensorsWindow(const SensorInputs& inputs);
// The inputs chosen for the history window's graphs (HistoryInputs= in the settings file), and
// an input put in or taken out of them: written to the settings file at once, the history
// window following.
std::vector<std::string> ReadHistoryInputs();
void WriteHistoryInput(const std::string& key, bool chosen);
// The settings value of a row as the settings dialog saves it: written to the settings file at
// once, the monitor choosing again; nothing for the automatic rules.
void WriteSensorChoice(ReadingId id, const std::optional<std::string>& value);
// Writes TrayReading: the panel icon shows the sensor input ("chip/input") from now on.
void WriteTrayInput(const std::string& value);
