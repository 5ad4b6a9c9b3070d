// SPDX-License-Identifier: GPL-3.0-or-later
// PortSource: the readings from the LM78 and the SMBus temperature sensor through the I/O ports.
#pragma once

#include <string>

#include "ReadingSource.h"

// One pass makes the port accesses of a monitoring cycle, in this order: the presence test (and
// nothing more when the chip does not answer); fan 1's count, then its divisor only when the
// count stands for a speed; fan 2 likewise; fan 3 (divisor 2); the mainboard temperature; the
// SMBus transaction for the CPU temperature; the six voltages.
//
// Both temperatures are two's-complement bytes (0xFB is -5 C). A fan count of 0 or 0xFF has no
// speed. The CPU temperature is Timeout when the host controller stayed busy for the whole
// busy wait before or after the start, or ended with device error, bus collision or failed.
class PortSource final : public ReadingSource {
 public:
  Readings Read() override;
  std::string Describe() const override { return "LM78 ports"; }
  // "lm78/fan2", "lm78/in0", "lm78/temp1"; the CPU temperature is "lm75/temp1".
  std::string SensorName(ReadingId id) const override;
};
