// TLMThread: the monitoring thread that reads the sensors every interval.
#pragma once

#include "ReadingTargets.h"
#include "TThread.h"

class TLMThread final : public TThread {
 public:
  // Starts running at once.
  explicit TLMThread(ReadingTargets targets);
  ~TLMThread() override;

 protected:
  void Execute() override;

 private:
  ReadingTargets targets_;
};
