// TLMThread: the monitoring thread that reads the sensors every interval.
#include "TLMThread.h"

#include "SettingsRecord.h"

TLMThread::TLMThread(ReadingTargets targets) : targets_(std::move(targets)) { Start(); }

TLMThread::~TLMThread() {
  Terminate();
  WaitFor();
}

void TLMThread::Execute() {
  // Interim cycle: sleeps its interval until asked to stop; the readings come later.
  while (!Terminated()) {
    if (!Sleep(Settings.Update.load())) break;
  }
}
