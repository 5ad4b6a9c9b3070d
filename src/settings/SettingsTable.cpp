// SPDX-License-Identifier: GPL-3.0-or-later
// Every key of the settings file with its meaning and default, as the manual page lists them.
#include "SettingsTable.h"

#include <array>

namespace {

// The rows in the order the manual lists them. A row may name several keys separated by ", "
// ("MaxCPUT, MaxMBT") that share one meaning and default, so rows are not keys, and
// "Limit.CHIP/INPUT" is a pattern rather than a key. The default column is text for readers, not a
// value any code reads: LoadSettings keeps its own defaults, so the two must be matched by hand.
// Letter case may differ from the code's ("AlOnTop" here, "AlOntop" in LoadSettings) because the
// settings file compares key names without regard to case.
constexpr std::array kSettings{
    SettingSpec{"MesUnits", "True: Celsius, False: Fahrenheit.", "True"},
    SettingSpec{"AlOnTop", "Keep the main window above other windows.", "True"},
    SettingSpec{"TempAdj", "Correction added to the CPU temperature, degrees Celsius.",
                "+000 with the kernel's sensors, +008 with the ports and --simulate"},
    SettingSpec{"Update", "Refresh interval in milliseconds, 0 to 32767.", "1000"},
    SettingSpec{"MaxCPUT, MaxMBT", "Alarm limits of the CPU and the mainboard temperature, degrees Celsius.", "85"},
    SettingSpec{"CPUEn, MBEn", "Alarm switches; an alarm switches itself off when it fires.", "True"},
    SettingSpec{"PlayW", "Play the alarm's sound before its message.", "False"},
    SettingSpec{"CPUWav, MBWav",
                "The alarm sounds. A relative name not found in the current directory is looked up beside "
                "the program, then in the installed sounds folder.",
                "CPUWarn.Wav, MBWarn.Wav"},
    SettingSpec{"Pos_LEFT, Pos_BOTTOM", "The main window's position, pixels from the screen's lower-left corner.", "0"},
    SettingSpec{"MiniPos_LEFT, MiniPos_BOTTOM", "The mini window's position.", "0"},
    SettingSpec{"SetPos_LEFT, SetPos_BOTTOM", "The settings dialog's position.", "0"},
    SettingSpec{"HistPos_LEFT, HistPos_BOTTOM", "The History window's position.", "none"},
    SettingSpec{"Source", "Where the readings come from: auto or hwmon (the kernel's sensors) or ports (the LM78 "
                          "through the I/O ports).",
                "auto"},
    SettingSpec{"SensorsConfig", "A sensors configuration file to use instead of /etc/sensors3.conf and "
                                 "/etc/sensors.d; --sensors-config wins.",
                "empty: the system's"},
    SettingSpec{"Sensor.CPUTemp, Sensor.MBTemp, Sensor.Fan1, Sensor.Fan2, Sensor.Fan3, Sensor.VCore, Sensor.V3_3, "
                "Sensor.V5, Sensor.V12, Sensor.V12M, Sensor.V5M",
                "The kernel sensor that feeds a reading: auto (or empty) for the automatic choice, none for no "
                "sensor, or CHIP/INPUT such as coretemp/temp1; voltages also take CHIP/INPUT*FACTOR.",
                "auto"},
    SettingSpec{"Serve", "ADDRESS:PORT to serve /metrics and /readings.json over HTTP; --serve wins.", "empty: off"},
    SettingSpec{"HistoryFile", "A CSV file that gets one line per minute of every reading.", "empty: off"},
    SettingSpec{"HistoryInputs",
                "The inputs the History window graphs besides the readings, as CHIP/INPUT separated by commas "
                "(the Sensors window's \"In history graph\").",
                "empty: none"},
    SettingSpec{"AlarmDelay",
                "Seconds a limit must be reached in every cycle before the alarm fires, 0 to 3600.", "0"},
    SettingSpec{"AlarmRearm",
                "Degrees Celsius below its limit at which a temperature alarm that fired switches itself on "
                "again, 1 to 100.",
                "empty: never"},
    SettingSpec{"Fan1Min, Fan2Min, Fan3Min",
                "Minimum speed in rpm of the chassis, CPU and power fan: an alarm when a fan that has had a "
                "speed reads below it or reads n/a.",
                "0: off"},
    SettingSpec{"VoltTolerance",
                "Per cent, 0 to 50: an alarm when a supply leaves its nominal value by more (never vCore).",
                "0: off"},
    SettingSpec{"AlarmNotify", "box, notify (a desktop notification) or both.", "box"},
    SettingSpec{"AlarmCommand",
                "A program run once per alarm, without a shell, with the reading's key, value and limit as "
                "arguments; read only from a settings file that is the user's own.",
                "empty: none"},
    SettingSpec{"Limit.CHIP/INPUT",
                "An alarm on any input by its stable key when its value is at or over HIGH or under LOW, in the "
                "input's own unit (degrees Celsius for temperatures): HIGH or high:HIGH, low:LOW, or LOW..HIGH, "
                "e.g. Limit.nct6798-isa-0290/fan2=low:400.",
                "none"},
    SettingSpec{"ChipLimits",
                "True: an input flagged by its chip's alarm, or at or over its crit, raises an alarm.", "False"},
    SettingSpec{"TrayIcon", "Show the panel icon where the desktop has a tray.", "True"},
    SettingSpec{"TrayReading",
                "The reading whose digits the panel icon shows, by its stable key (cpu_temp, mb_temp, "
                "fan_cpu, ...), or a sensor input as chip/input (nct6798-isa-0290/temp2).",
                "cpu_temp"},
    SettingSpec{"CloseToTray",
                "With a panel icon, the main window's close control hides the window instead of ending the "
                "program.",
                "False"},
    SettingSpec{"AlarmCommandTimeout",
                "Seconds an alarm command may run, 1 to 86400; then its process group gets SIGTERM, and "
                "SIGKILL 2 s later.",
                "30"},
};

}  // namespace

// A view of the static array, not a copy: it stays valid for the whole run, and the rows come in
// the order listed above. std::array converts to std::span implicitly, and the const element type
// keeps callers from changing a row. The row count is the array's size, fixed at compile time, so
// adding a row needs no other change here.
std::span<const SettingSpec> SettingsTable() { return kSettings; }
