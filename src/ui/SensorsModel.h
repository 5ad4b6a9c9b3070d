// SPDX-License-Identifier: GPL-3.0-or-later
// SensorsModel: every device and its inputs as a tree for the Sensors window, updated pass by pass.
#pragma once

#include <QAbstractItemModel>
#include <memory>
#include <vector>

#include "SensorInputs.h"

// Devices at the top, their inputs below. Columns: the label (a device's name), the value with
// its unit (a device's kind), lowest and highest since the start, the chip's min, max and crit,
// and the alarm: "CRIT" at or over crit, "ALARM" with the chip's alarm flag set, with a warning
// icon, so it is not told by colour alone. A pass with the same devices and inputs changes the
// values in place (dataChanged); only other devices or inputs reset the model.
class SensorsModel final : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum Column { Label, Value, Lowest, Highest, Min, Max, Crit, Alarm, ColumnCount };
  // Numbers to sort by (values as numbers, texts as text).
  static constexpr int kSortRole = Qt::UserRole;
  // What typing filters on: a device's name, kind and chip; an input's label and name.
  static constexpr int kFilterRole = Qt::UserRole + 1;
  // The input's place: "nct6798-isa-0290/in4" (empty for a device).
  static constexpr int kInputKeyRole = Qt::UserRole + 2;

  explicit SensorsModel(QObject* parent = nullptr);

  void Update(const SensorInputs& inputs);

  // The input an index shows (a row below a device), or nullptr.
  const SensorInputInfo* InputAt(const QModelIndex& index) const;
  const SensorDevice* DeviceOf(const SensorInputInfo& input) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // "CRIT", "ALARM", "CRIT, ALARM" or empty.
  static QString AlarmText(const SensorInputValue& value);

 private:
  bool SameInputs(const SensorInputLayout& layout) const;
  QVariant DeviceData(std::size_t device, int column, int role) const;
  QVariant InputData(std::size_t input, int column, int role) const;

  std::shared_ptr<const SensorInputLayout> layout_;
  std::vector<SensorInputValue> values_;
  std::vector<std::size_t> firstInput_;  // per device, its first input; one more at the end
};
