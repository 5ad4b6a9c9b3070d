// SPDX-License-Identifier: GPL-3.0-or-later
// The panel icon's parts that need no desktop: its settings, the digits it shows, its picture.
// The icon itself is tested end to end against a StatusNotifierItem host (tests/e2e/tray_check.py).
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <utility>
#include <string>

#include "IniFile.h"
#include "SensorInputs.h"
#include "TrayIcon.h"

namespace {

// The defaults are icon on, CPU temperature and no closing to the tray. An unknown reading name
// falls back to CPU temperature. A value with a slash is kept as an input key, while the reading
// stays CPU temperature.
TEST(TraySettings, DefaultsAndKeys) {
  struct Case {
    const char* file;
    bool icon;
    ReadingId reading;
    bool closeToTray;
  };
  const Case cases[] = {
      {"", true, ReadingId::CpuTemp, false},
      {"TrayIcon=False\r\n", false, ReadingId::CpuTemp, false},
      {"TrayReading=fan_cpu\r\nCloseToTray=True\r\n", true, ReadingId::FanCpu, true},
      {"TrayReading=mb_temp\r\n", true, ReadingId::MbTemp, false},
      {"TrayReading=no_such_reading\r\n", true, ReadingId::CpuTemp, false},
      {"TrayReading=k10temp-pci-00c3/temp1\r\n", true, ReadingId::CpuTemp, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Each case's text is put under the section header, so a case lists only its key lines.
    const TraySettings s = LoadTraySettings(TAsciiIniFile::FromText("VARNO.INI", std::string("[Settings]\r\n") + c.file));
    EXPECT_EQ(s.icon, c.icon);
    EXPECT_EQ(s.reading, c.reading);
    EXPECT_EQ(s.closeToTray, c.closeToTray);
    EXPECT_EQ(s.input, std::string(c.file).find('/') != std::string::npos ? "k10temp-pci-00c3/temp1" : "");
  }
}

// A sensor input in the icon: found by its exact chip and input, its digits in the unit in
// force, red at its crit or the chip's flag.
TEST(TrayInput, DigitsAndAlarmOfTheChosenInput) {
  auto layout = std::make_shared<SensorInputLayout>();
  layout->devices = {{"k10temp-pci-00c3", "k10temp", "", "", "CPU"}, {"nct6798-isa-0290", "nct6798", "", "", "Mainboard (nct6798)"}};
  layout->inputs = {{0, "temp1", "Tctl", InputUnit::Celsius}, {0, "temp10", "", InputUnit::Celsius},
                    {1, "fan2", "CPU fan", InputUnit::Rpm},    {1, "in0", "Vcore", InputUnit::Volts}};
  // Four default values line up with the four inputs. Only the fields set below differ from empty.
  SensorInputs inputs{layout, std::vector<SensorInputValue>(4)};
  inputs.values[0].value = 36.6;
  inputs.values[1].value = 90.0;
  inputs.values[1].crit = 90.0;
  inputs.values[2].value = 1187.0;
  inputs.values[2].alarm = true;
  inputs.values[3].value = 1.232;
  struct Case {
    const char* key;
    bool celsius;
    const char* digits;
    bool alarm;
    const char* line;
  };
  // Temperatures show as whole digits: 36.6 gives 37, and 36.6 × 9/5 + 32 = 97.88 gives 98 (97.9
  // °F on the line). Volts keep three decimals. temp10 is in alarm because its value has reached
  // its crit of 90, fan2 because of its chip's flag. "…/temp" matches neither temp1 nor temp10,
  // since only exact keys count. The board has no temp1, so that key gives "-" and an empty line.
  const Case cases[] = {
      {"k10temp-pci-00c3/temp1", true, "37", false, "Tctl (CPU): 36.6 \u00B0C"},
      {"k10temp-pci-00c3/temp1", false, "98", false, "Tctl (CPU): 97.9 \u00B0F"},
      {"k10temp-pci-00c3/temp10", true, "90", true, "temp10 (CPU): 90.0 \u00B0C"},
      {"nct6798-isa-0290/fan2", true, "1187", true, "CPU fan (Mainboard (nct6798)): 1187 rpm"},
      {"nct6798-isa-0290/in0", true, "1.232", false, "Vcore (Mainboard (nct6798)): 1.232 V"},
      {"k10temp-pci-00c3/temp", true, "-", false, ""},
      {"nct6798-isa-0290/temp1", true, "-", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const TrayInputShown shown = ShowTrayInput(inputs, c.key, c.celsius);
    EXPECT_EQ(shown.digits.toStdString(), c.digits);
    EXPECT_EQ(shown.alarm, c.alarm);
    EXPECT_EQ(shown.line.toStdString(), c.line);
  }
  inputs.values[0].value.reset();
  EXPECT_EQ(ShowTrayInput(inputs, "k10temp-pci-00c3/temp1", true).digits.toStdString(), "-") << "no value this pass";
  // A default SensorInputs has no layout, and that case also gives "-".
  EXPECT_EQ(ShowTrayInput(SensorInputs{}, "k10temp-pci-00c3/temp1", true).digits.toStdString(), "-") << "no inputs at all";
}

TEST(TrayDigits, TheNumberWithoutItsUnit) {
  // The sign and decimals are kept and the trailing unit is dropped. Text that does not start with
  // a number, or empty text, gives "-".
  const std::pair<const char*, const char*> cases[] = {
      {"57\u00B0C", "57"}, {"-5\u00B0F", "-5"}, {"4720", "4720"}, {"12.1v", "12.1"}, {"-12.1v", "-12.1"},
      {"n/a", "-"},        {"T/O", "-"},        {"", "-"},
  };
  for (const auto& [shown, digits] : cases)
    EXPECT_EQ(TrayDigits(QString::fromUtf8(shown)).toStdString(), digits) << shown;
}

// The digits fill the picture in the colour asked for, whatever their number.
TEST(TrayPicture, DigitsInTheirColourFitTheSquare) {
  for (const char* text : {"7", "57", "4720", "-12.1"}) {
    SCOPED_TRACE(text);
    const QImage picture = TrayPicture(QString::fromLatin1(text), QColor(0xFF, 0, 0), 32).toImage();
    ASSERT_EQ(picture.size(), QSize(32, 32));
    int red = 0;
    int left = 32, right = -1;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        const QColor c = picture.pixelColor(x, y);
        // A pixel counts as red when it is mostly opaque, high in red and low in blue, which
        // allows for anti-aliased edges.
        if (c.alpha() > 128 && c.red() > 128 && c.blue() < 64) {
          ++red;
          left = std::min(left, x);
          right = std::max(right, x);
        }
      }
    EXPECT_GT(red, 15) << "the digits are drawn in red";
    // A blank column at each edge of the 32-pixel square shows the digits were scaled to fit. A
    // span of at least 7 pixels shows even one digit is drawn large.
    EXPECT_GT(left, 0) << "nothing cut off at the left";
    EXPECT_LT(right, 31) << "nothing cut off at the right";
    EXPECT_GE(right - left, 6) << "as large as fits";
  }
}

}  // namespace
