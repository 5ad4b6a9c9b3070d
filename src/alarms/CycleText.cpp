// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the monitoring cycle shows: speeds, temperatures in either unit, voltages, fixed words.
#include "CycleText.h"

#include <QLocale>
#include <cmath>

namespace cycletext {
namespace {

const QChar kDegreeSign(0x00B0);

// Fixed-point text of value with the given decimals, '.' as separator, ASCII digits, and a
// "-" only when the rounded value is not zero. Qt rounds the exact binary value correctly, and
// halves away from zero.
QString FixedText(double value, int decimals) {
  QString text = QString::number(std::fabs(value), 'f', decimals);
  bool allZero = true;
  for (QChar c : text)
    if (c.isDigit() && c != QLatin1Char('0')) allZero = false;
  if (value < 0 && !allZero) text.prepend(QLatin1Char('-'));
  return text;
}

}  // namespace

QString IntegerText(long long value) { return QString::number(value); }

QString TemperatureText(int celsius, bool inCelsius) {
  if (inCelsius) return IntegerText(celsius) + kDegreeSign + QLatin1Char('C');
  // t x 9 is exact in a double for every int; the division and the offset are done in floating
  // point. The result is a multiple of 0.2, never a half, so the rounding of ties never comes
  // into play.
  const double fahrenheit = (static_cast<double>(celsius) * 9.0) / 5.0 + 32.0;
  return FixedText(fahrenheit, 0) + kDegreeSign + QLatin1Char('F');
}

QString VoltageText(double volts) {
  QString text = FixedText(volts, 1);
  // Only the separator is national: locales with other digits or a typographic minus keep
  // the plain forms the windows have always shown.
  const QString separator = QLocale().decimalPoint();
  if (separator != QLatin1String(".")) text.replace(QLatin1Char('.'), separator);
  return text + QLatin1Char('v');
}

}  // namespace cycletext
