// SPDX-License-Identifier: GPL-3.0-or-later
// A pass of readings as the windows show it, and its one hand-off from the monitoring thread to the GUI.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ReadingExtremes.h"
#include "ReadingSource.h"

// One cycle's readings with what decides how they are shown.
struct ReadingsPass {
  // The CPU temperature carries the user's correction (TempAdj) already.
  Readings readings;
  bool miniMode = false;  // the mini window was the monitor when the pass was taken
  bool celsius = false;   // MesUnits when the pass was taken
  // The source's Describe() and Details() when the pass was taken (empty: unchanged), so the
  // status line follows sensors that come and go.
  std::string source;
  std::string sourceDetails;
  // The lowest and highest values up to and including this pass.
  ReadingExtremes extremes;
  // Every input of every device (the Sensors window's); empty for the LM78 ports.
  SensorInputs inputs;

  friend bool operator==(const ReadingsPass&, const ReadingsPass&) = default;
};

// The latest pass, handed over as one value: a pass not yet shown is replaced by a newer one,
// so nothing queues up whatever the interval. The receiver runs on the GUI thread, from the
// event loop (or at once when the pass is handed over on the GUI thread itself), and may run
// after the monitoring thread and this object are gone.
class PassHandoff {
 public:
  using Receiver = std::function<void(const ReadingsPass&)>;

  explicit PassHandoff(Receiver receiver);

  // Any thread. Returns at once.
  void Hand(ReadingsPass pass);

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};
