// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms without windows' libraries: this binary links the alarm core alone. The desk in
// place gets each box, and without a desk nothing is queued or pending.
#include <gtest/gtest.h>

#include <vector>

#include "AlarmDesk.h"
#include "Alarms.h"
#include "SettingsRecord.h"

namespace {

class RecordingDesk final : public AlarmDesk {
 public:
  bool Pending(ReadingId id) const override { return id == pendingId; }
  bool Queue(AlarmBoxRequest request) override {
    queued.push_back(std::move(request));
    return true;
  }
  void StartSound(TAudioDevice*, const QString&) override {}
  void SetSwitch(AlarmSwitchBox, bool) override {}

  std::optional<ReadingId> pendingId;
  std::vector<AlarmBoxRequest> queued;
};

// CheckAlarms only asks the thread whether it was terminated.
class IdleThread final : public TThread {
 protected:
  void Execute() override {}
};

class AlarmDeskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings.CPUEn.store(true);
    Settings.MBEn.store(false);
    Settings.MaxCPUT.store(70);
    Settings.PlayW.store(false);
    Settings.MesUnits.store(true);
  }
  void TearDown() override { UseAlarmDesk(nullptr); }
  IdleThread thread;
  AlarmTargets windows;  // no report: the box is the alarm's
};

TEST_F(AlarmDeskTest, TheDeskInPlaceGetsTheBoxOfAnAlarmThatFires) {
  struct Case {
    int cpuC;
    std::optional<ReadingId> pending;
    bool queued;
  };
  for (const Case& c : {Case{80, std::nullopt, true}, Case{70, std::nullopt, true}, Case{69, std::nullopt, false},
                        Case{80, ReadingId::CpuTemp, false}, Case{80, ReadingId::MbTemp, true}}) {
    RecordingDesk desk;
    desk.pendingId = c.pending;
    UseAlarmDesk(&desk);
    Settings.CPUEn.store(true);
    CheckAlarms(thread, windows, c.cpuC, std::nullopt);
    ASSERT_EQ(desk.queued.size(), c.queued ? 1U : 0U) << c.cpuC;
    if (!c.queued) continue;
    const AlarmBoxRequest& box = desk.queued.front();
    EXPECT_EQ(box.id, ReadingId::CpuTemp);
    EXPECT_EQ(box.armed, &Settings.CPUEn) << "the box switches the alarm off when closed";
    EXPECT_TRUE(box.text.startsWith(QLatin1String(kCPUAlarmText))) << box.text.toStdString();
    EXPECT_FALSE(box.soundFile) << "PlayW is off";
  }
}

TEST_F(AlarmDeskTest, WithoutADeskNothingIsQueuedOrPending) {
  UseAlarmDesk(nullptr);
  AlarmBoxRequest request;
  request.id = ReadingId::CpuTemp;
  EXPECT_FALSE(QueueAlarmBox(request));
  EXPECT_FALSE(AlarmBoxPending(ReadingId::CpuTemp));
  // Without windows the line takes the box's place and disarms the alarm.
  std::vector<std::string> lines;
  AlarmTargets headless;
  headless.report = [&lines](const std::string& line) { lines.push_back(line); };
  CheckAlarms(thread, headless, 80, std::nullopt);
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_NE(lines.front().find("varno: alarm: cpu_temp 80"), std::string::npos) << lines.front();
  EXPECT_FALSE(Settings.CPUEn.load());
}

}  // namespace
