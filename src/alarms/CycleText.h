// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the monitoring cycle shows: speeds, temperatures in either unit, voltages, fixed words.
#pragma once

#include <QtGlobal>
#include <QString>

namespace cycletext {

// Status line while the LM78 does not answer.
inline constexpr const char* kNotDetected = QT_TRANSLATE_NOOP("cycletext", "LM78-75 Not Detected");
// A reading without a value (stalled fan, missing sensor).
inline constexpr const char* kNotAvailable = QT_TRANSLATE_NOOP("cycletext", "n/a");
// The SMBus transaction for the CPU temperature failed.
inline constexpr const char* kTimeout = QT_TRANSLATE_NOOP("cycletext", "T/O");

// The decimal digits, with a leading "-" when negative.
QString IntegerText(long long value);

// Degrees Celsius as "<t>°C", or converted as "<f>°F" with f = t * 9 / 5 + 32 rounded to a
// whole degree (45 C is 113 F, 53 C is 127.4 F shown as 127).
QString TemperatureText(int celsius, bool inCelsius);

// Volts with one decimal, the user's decimal separator (QLocale(), the system's unless the
// program sets another default) and "v": "12.0v", "3,3v", "-12.0v". Digits and the minus sign
// are always ASCII; a value that rounds to zero carries no sign.
QString VoltageText(double volts);

}  // namespace cycletext
