// Where one pass of readings comes from: the LM78 ports, or the kernel's hwmon sensors.
#pragma once

#include <array>
#include <optional>
#include <string>

// One pass of readings in the units the windows show. A reading that the machine does not
// have, or that failed this time, is empty and shows as "n/a".
struct Readings {
  // False when the chip does not answer: nothing else is read, only the status line changes.
  bool chipPresent = false;
  // Chassis, CPU and power fan, in revolutions per minute.
  std::array<std::optional<long>, 3> fanRpm;
  // Mainboard temperature in whole degrees Celsius (a signed byte from the LM78).
  std::optional<int> mainboardC;
  // CPU temperature in whole degrees Celsius before the user's correction.
  enum class CpuStatus { Ok, Timeout, Missing };
  CpuStatus cpuStatus = CpuStatus::Missing;  // Timeout: the SMBus transaction failed ("T/O")
  int cpuRawC = 0;
  // vCore, +3.3 V, +5 V, +12 V, -12 V, -5 V in volts.
  std::array<std::optional<double>, 6> volts;
};

class ReadingSource {
 public:
  virtual ~ReadingSource() = default;
  // Takes one pass of readings. Called from the monitoring thread only.
  virtual Readings Read() = 0;
  // Which source and chip feed the window, for the status line (e.g. "LM78 ports").
  virtual std::string Describe() const = 0;
};
