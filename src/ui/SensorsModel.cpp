// SPDX-License-Identifier: GPL-3.0-or-later
// SensorsModel: every device and its inputs as a tree for the Sensors window, updated pass by pass.
#include "SensorsModel.h"

#include <QCoreApplication>

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QStyle>

namespace {

// A device row carries no input: its internal id is 0; an input's is its device's number + 1.
constexpr quintptr kDeviceRow = 0;

// Turns a std::string from the layout into a QString for the view.
QString Text(const std::string& text) { return QString::fromStdString(text); }

// An absent reading gives an invalid QVariant rather than 0, so the sort role never shows a
// missing value as a real zero.
QVariant Number(const std::optional<double>& value) { return value ? QVariant(*value) : QVariant(); }

}  // namespace

SensorsModel::SensorsModel(QObject* parent) : QAbstractItemModel(parent) {}

// The comparison is by position, so the same inputs in a new order count as different. Only these
// fields are compared; anything else in a new layout, such as a device's path, is taken over at
// the plain update below without a reset or a dataChanged.
bool SensorsModel::SameInputs(const SensorInputLayout& layout) const {
  if (!layout_ || layout.devices.size() != layout_->devices.size() || layout.inputs.size() != layout_->inputs.size())
    return false;
  for (std::size_t d = 0; d < layout.devices.size(); ++d) {
    const SensorDevice& a = layout.devices[d];
    const SensorDevice& b = layout_->devices[d];
    if (a.chip != b.chip || a.model != b.model || a.kind != b.kind) return false;
  }
  for (std::size_t i = 0; i < layout.inputs.size(); ++i) {
    const SensorInputInfo& a = layout.inputs[i];
    const SensorInputInfo& b = layout_->inputs[i];
    if (a.device != b.device || a.name != b.name || a.label != b.label || a.unit != b.unit) return false;
  }
  return true;
}

// There are three cases. No layout empties the model, resetting only if it had one. A layout with
// other inputs resets the model. A layout with the same inputs swaps in the values and signals
// only the changed rows.
void SensorsModel::Update(const SensorInputs& inputs) {
  if (inputs.layout == nullptr) {
    if (!layout_) return;
    beginResetModel();
    layout_.reset();
    values_.clear();
    firstInput_.clear();
    endResetModel();
    return;
  }
  // If the pointer is the same, the layout is the same, so the field-by-field check is skipped.
  if (inputs.layout != layout_ && !SameInputs(*inputs.layout)) {
    beginResetModel();
    layout_ = inputs.layout;
    values_ = inputs.values;
    // Padding or cutting the values to the input count keeps values_[i] valid for every input
    // index the model hands out.
    values_.resize(layout_->inputs.size());
    // A device's rows run from firstInput_[d] to firstInput_[d+1], so inputs must be listed
    // grouped by device, in device order. For example, three devices with inputs on devices 0, 0
    // and 2 start as [3,3,3,3]. The backward loop gives [0,3,2,3], and the min pass gives
    // [0,2,2,3], so device 1 has no rows.
    firstInput_.assign(layout_->devices.size() + 1, layout_->inputs.size());
    // This loop walks backward, so each device ends with the lowest index among its inputs.
    for (std::size_t i = layout_->inputs.size(); i-- > 0;) firstInput_[layout_->inputs[i].device] = i;
    // A device with no inputs takes the next device's start, which gives it an empty range instead
    // of the end value.
    for (std::size_t d = layout_->devices.size(); d-- > 0;) firstInput_[d] = std::min(firstInput_[d], firstInput_[d + 1]);
    endResetModel();
    return;
  }
  layout_ = inputs.layout;
  // The old values are kept only to compare them row by row.
  std::vector<SensorInputValue> before = std::move(values_);
  values_ = inputs.values;
  values_.resize(layout_->inputs.size());
  // Only the rows whose values changed are told, each device's changed rows as one range.
  for (std::size_t d = 0; d < layout_->devices.size(); ++d) {
    // The range starts inverted (first at the end, last at the start), so a device whose rows did
    // not change is left with first > last.
    std::size_t first = firstInput_[d + 1];
    std::size_t last = firstInput_[d];
    for (std::size_t i = firstInput_[d]; i < firstInput_[d + 1]; ++i) {
      // A row with no earlier value counts as changed.
      if (i < before.size() && before[i] == values_[i]) continue;
      first = std::min(first, i);
      last = i;
    }
    // For a device with no inputs, first equals last, because both are the same boundary. The
    // second test skips that case.
    if (first > last || first >= firstInput_[d + 1]) continue;
    const QModelIndex device = index(static_cast<int>(d), 0);
    // One signal covers Value through Alarm for the changed rows, given as rows under their
    // device. The Label column never changes without a reset.
    emit dataChanged(index(static_cast<int>(first - firstInput_[d]), Value, device),
                     index(static_cast<int>(last - firstInput_[d]), Alarm, device));
    // The device's row shows whether any of its inputs raises an alarm.
    emit dataChanged(index(static_cast<int>(d), Alarm), index(static_cast<int>(d), Alarm));
  }
}

// The internal id minus 1 is the device number. The row is then an offset from that device's first
// input.
const SensorInputInfo* SensorsModel::InputAt(const QModelIndex& index) const {
  if (!index.isValid() || index.internalId() == kDeviceRow || !layout_) return nullptr;
  const std::size_t i = firstInput_[index.internalId() - 1] + static_cast<std::size_t>(index.row());
  return i < layout_->inputs.size() ? &layout_->inputs[i] : nullptr;
}

const SensorDevice* SensorsModel::DeviceOf(const SensorInputInfo& input) const {
  return layout_ && input.device < layout_->devices.size() ? &layout_->devices[input.device] : nullptr;
}

// Top-level rows carry kDeviceRow, and input rows carry their device's number + 1, so parent() can
// find the device from the index alone. Input rows never have children.
QModelIndex SensorsModel::index(int row, int column, const QModelIndex& parent) const {
  if (!layout_ || row < 0 || column < 0 || column >= ColumnCount) return {};
  if (!parent.isValid()) {
    return static_cast<std::size_t>(row) < layout_->devices.size() ? createIndex(row, column, kDeviceRow) : QModelIndex();
  }
  if (parent.internalId() != kDeviceRow) return {};
  const auto device = static_cast<std::size_t>(parent.row());
  if (static_cast<std::size_t>(row) >= firstInput_[device + 1] - firstInput_[device]) return {};
  return createIndex(row, column, static_cast<quintptr>(device + 1));
}

// The parent is always given in column 0, whatever column the child is in.
QModelIndex SensorsModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == kDeviceRow) return {};
  return createIndex(static_cast<int>(child.internalId() - 1), 0, kDeviceRow);
}

int SensorsModel::rowCount(const QModelIndex& parent) const {
  // Only column 0 has children.
  if (!layout_ || parent.column() > 0) return 0;
  if (!parent.isValid()) return static_cast<int>(layout_->devices.size());
  if (parent.internalId() != kDeviceRow) return 0;
  const auto device = static_cast<std::size_t>(parent.row());
  return static_cast<int>(firstInput_[device + 1] - firstInput_[device]);
}

int SensorsModel::columnCount(const QModelIndex&) const { return ColumnCount; }

// CRIT comes before ALARM when both apply.
QString SensorsModel::AlarmText(const SensorInputValue& value) {
  QStringList marks;
  if (value.Critical()) marks << QCoreApplication::translate("Sensors", "CRIT");
  if (value.alarm) marks << QCoreApplication::translate("Sensors", "ALARM");
  return marks.join(QStringLiteral(", "));
}

// The alarm state is worked out from all of the device's inputs on every call, for every role.
QVariant SensorsModel::DeviceData(std::size_t d, int column, int role) const {
  const SensorDevice& device = layout_->devices[d];
  bool anyAlarm = false;
  for (std::size_t i = firstInput_[d]; i < firstInput_[d + 1]; ++i) anyAlarm = anyAlarm || !AlarmText(values_[i]).isEmpty();
  switch (role) {
    case Qt::DisplayRole:
    // Devices sort by the same text they show.
    case kSortRole:
      if (column == Label) return Text(device.DisplayName());
      // The kind beside a model; without one the name is the kind already.
      if (column == Value && !device.model.empty()) return Text(device.kind);
      if (column == Alarm && anyAlarm) return QCoreApplication::translate("Sensors", "ALARM");
      return {};
    case kFilterRole:
      return Text(device.DisplayName() + " " + device.kind + " " + device.chip);
    case Qt::ToolTipRole:
      // The chip, with the device's path on a second line when there is one.
      return Text(device.chip + (device.path.empty() ? "" : "\n" + device.path));
    case Qt::DecorationRole:
      if (column == Alarm && anyAlarm) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
      return {};
    default:
      return {};
  }
}

// Min, Max and Crit show text only where the input has that limit. For the sort role, the stored
// number is returned either way.
QVariant SensorsModel::InputData(std::size_t i, int column, int role) const {
  const SensorInputInfo& input = layout_->inputs[i];
  const SensorInputValue& value = values_[i];
  // The value is formatted with the input's unit.
  const auto text = [&](const std::optional<double>& v) { return Text(InputValueText(v, input.unit)); };
  const auto limit = [&](bool has, const std::optional<double>& v) { return has ? text(v) : QString(); };
  const QString alarm = AlarmText(value);
  switch (role) {
    case Qt::DisplayRole:
      switch (column) {
        case Label:
          return Text(input.Caption());
        case Value:
          return text(value.value);
        case Lowest:
          return text(value.lowest);
        case Highest:
          return text(value.highest);
        case Min:
          return limit(input.hasMin, value.min);
        case Max:
          return limit(input.hasMax, value.max);
        case Crit:
          return limit(input.hasCrit, value.crit);
        case Alarm:
          return alarm;
        default:
          return {};
      }
    case kSortRole:
      switch (column) {
        case Label:
          return Text(input.Caption());
        case Value:
          return Number(value.value);
        case Lowest:
          return Number(value.lowest);
        case Highest:
          return Number(value.highest);
        case Min:
          return Number(value.min);
        case Max:
          return Number(value.max);
        case Crit:
          return Number(value.crit);
        case Alarm:
          return alarm;
        default:
          return {};
      }
    case kFilterRole:
      return Text(input.Caption() + " " + input.name);
    case kInputKeyRole:
      // The input's key is both its key role and its tool tip.
      return Text(InputKey(layout_->devices[input.device], input));
    case Qt::ToolTipRole:
      return Text(InputKey(layout_->devices[input.device], input));
    case Qt::TextAlignmentRole:
      // Number columns are right-aligned. The label and alarm columns keep the default alignment.
      return column == Label || column == Alarm ? QVariant() : QVariant(Qt::AlignRight | Qt::AlignVCenter);
    case Qt::DecorationRole:
      if (column == Alarm && !alarm.isEmpty()) return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
      return {};
    case Qt::ForegroundRole:
      // The alarm colour goes on the value and the alarm text. The icon in the Alarm column gives
      // the same signal without relying on colour.
      if (!alarm.isEmpty() && (column == Value || column == Alarm)) return QBrush(QColor(0xB0, 0x00, 0x20));
      return {};
    default:
      return {};
  }
}

QVariant SensorsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || !layout_) return {};
  if (index.internalId() == kDeviceRow) return DeviceData(static_cast<std::size_t>(index.row()), index.column(), role);
  // This is the same index arithmetic as InputAt, with the bounds check on the result.
  const std::size_t i = firstInput_[index.internalId() - 1] + static_cast<std::size_t>(index.row());
  return i < layout_->inputs.size() ? InputData(i, index.column(), role) : QVariant();
}

QVariant SensorsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // These are only marked for translation here and are translated on each call. Their order
  // follows the Column enum.
  static const char* const kHeaders[ColumnCount] = {
      QT_TRANSLATE_NOOP("Sensors", "Sensor"), QT_TRANSLATE_NOOP("Sensors", "Value"),
      QT_TRANSLATE_NOOP("Sensors", "Lowest"), QT_TRANSLATE_NOOP("Sensors", "Highest"),
      QT_TRANSLATE_NOOP("Sensors", "Min"),    QT_TRANSLATE_NOOP("Sensors", "Max"),
      QT_TRANSLATE_NOOP("Sensors", "Crit"),   QT_TRANSLATE_NOOP("Sensors", "Alarm")};
  return section >= 0 && section < ColumnCount ? QCoreApplication::translate("Sensors", kHeaders[section]) : QVariant();
}
