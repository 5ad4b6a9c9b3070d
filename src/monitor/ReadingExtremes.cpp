// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest and highest value of every reading since the start or the user's last reset.
#include "ReadingExtremes.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

#include "CycleText.h"

namespace cycletext {

QString ClockText(std::int64_t msSinceEpoch) {
  return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toLocalTime().toString(QStringLiteral("HH:mm"));
}

QString ValueText(ReadingKind kind, double value, bool inCelsius) {
  // Whole numbers as the windows cut them (ReadingValue::Whole), pinned to the bar's range.
  const long long whole = *ReadingValue{ReadingState::Ok, value}.Whole();
  switch (kind) {
    case ReadingKind::Temperature:
      return TemperatureText(static_cast<int>(std::clamp<long long>(whole, std::numeric_limits<int>::min(),
                                                                    std::numeric_limits<int>::max())),
                             inCelsius);
    case ReadingKind::Fan:
      return IntegerText(whole);
    case ReadingKind::Voltage:
      break;
  }
  return VoltageText(value);
}

QString ExtremesText(ReadingKind kind, const ReadingExtremes::Range& range, bool inCelsius, const QString& since) {
  if (!range.any) return {};
  return QStringLiteral("Lowest %1, highest %2 since %3")
      .arg(ValueText(kind, range.lowest, inCelsius), ValueText(kind, range.highest, inCelsius), since);
}

}  // namespace cycletext
