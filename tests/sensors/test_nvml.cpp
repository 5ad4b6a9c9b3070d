// SPDX-License-Identifier: GPL-3.0-or-later
// Graphics cards through the driver's management library, with a stand-in library built here.
#include <gtest/gtest.h>

#include <cstdlib>

#include "HwmonSource.h"
#include "NvmlGpus.h"

namespace {

// Tests NvmlGpus against a library chosen by path, with Standin putting a setup string such as the
// card count or which calls fail into the NVML_STANDIN environment variable for its own lifetime.
// Load opens the library; when there is nothing to load it returns nothing and can write a reason
// into an optional string. Read returns one GpuReading per card, keeping the limits found at load
// even when later readings fail. The last test adds the cards to a sensor layout after one kernel
// chip and checks where their inputs and values land.
class Standin {
 public:
  // The third argument 1 overwrites any earlier value. The destructor removes the variable, so a
  // test's setup ends with its scope and cannot leak into the next test.
  explicit Standin(const char* setup) { ::setenv("NVML_STANDIN", setup, 1); }
  ~Standin() { ::unsetenv("NVML_STANDIN"); }
};

TEST(NvmlGpus, EveryCardWithItsNameReadingsAndLimits) {
  const Standin two("gpus=2");
  std::string why;
  // The reason is printed only if Load gives nothing.
  const auto gpus = NvmlGpus::Load(VARNO_NVML_STANDIN, &why);
  ASSERT_TRUE(gpus) << why;
  const std::vector<GpuReading> pass = gpus->Read();
  ASSERT_EQ(pass.size(), 2u);
  const GpuReading first{0, "Stand-in GPU 0", 45.0, 30.0, 75.5, 92.0, 100.0};
  EXPECT_EQ(pass[0], first);
  // The second gives no limits: its readings stay, its limits are empty.
  const GpuReading second{1, "Stand-in GPU 1", 55.0, 40.0, 75.51, std::nullopt, std::nullopt};
  EXPECT_EQ(pass[1], second);
  EXPECT_EQ(gpus->Cards().size(), 2u);
}

TEST(NvmlGpus, AFailedReadingKeepsTheCardWithoutThatValue) {
  const Standin failing("gpus=1,fail=readings");
  const auto gpus = NvmlGpus::Load(VARNO_NVML_STANDIN);
  ASSERT_TRUE(gpus);
  const std::vector<GpuReading> pass = gpus->Read();
  ASSERT_EQ(pass.size(), 1u);
  EXPECT_EQ(pass[0].name, "Stand-in GPU 0");
  EXPECT_FALSE(pass[0].temperatureC);
  EXPECT_FALSE(pass[0].fanPercent);
  EXPECT_FALSE(pass[0].powerW);
  EXPECT_EQ(pass[0].slowdownC, 92.0) << "limits read at the start stay";
}

// Where there is nothing to read, nothing is loaded, and the reason says why.
struct Absent {
  const char* name;
  const char* setup;
  const char* library;
  // reason is a fragment searched for in the message, so these cases fix the wording of each
  // failure.
  const char* reason;
};
class NvmlAbsent : public ::testing::TestWithParam<Absent> {};

TEST_P(NvmlAbsent, NothingLoadedAndTheReasonGiven) {
  const Absent& c = GetParam();
  const Standin setup(c.setup);
  std::string why;
  EXPECT_FALSE(NvmlGpus::Load(c.library, &why));
  EXPECT_NE(why.find(c.reason), std::string::npos) << why;
}

// libm.so.6 opens but does not have the needed entry point, so Load fails after opening rather
// than on opening.
INSTANTIATE_TEST_SUITE_P(
    Cases, NvmlAbsent,
    ::testing::Values(Absent{"NotInstalled", "", "/nonexistent/libnvidia-ml.so.1", "is not installed"},
                      Absent{"NotTheLibrary", "", "libm.so.6", "lacks an entry point"},
                      Absent{"DriverNotLoaded", "fail=init", VARNO_NVML_STANDIN, "did not start: Driver Not Loaded"}),
    [](const auto& info) { return std::string(info.param.name); });

// Zero cards loads fine and reads as an empty list, which is distinct from Load failing.
TEST(NvmlGpus, NoCardsIsAnEmptyListNotAFailure) {
  const Standin none("gpus=0");
  const auto gpus = NvmlGpus::Load(VARNO_NVML_STANDIN);
  ASSERT_TRUE(gpus);
  EXPECT_TRUE(gpus->Read().empty());
}

}  // namespace

namespace {

// The cards join every input as devices of their own, after the kernel's chips.
TEST(NvmlGpus, CardsAreDevicesWithTemperatureFanAndPowerAfterTheKernelsChips) {
  const Standin two("gpus=2");
  const auto gpus = NvmlGpus::Load(VARNO_NVML_STANDIN);
  ASSERT_TRUE(gpus);
  SensorInputLayout layout;
  layout.devices.push_back(SensorDevice{"k10temp-pci-00c3", "k10temp", "", "", "CPU"});
  layout.inputs.push_back(SensorInputInfo{0, "temp1", "Tctl", InputUnit::Celsius});
  // Appends one device per card and three inputs each (temperature, fan duty, power) after what
  // the layout already holds.
  AddGraphicsCards(layout, gpus->Cards());

  ASSERT_EQ(layout.devices.size(), 3u);
  EXPECT_EQ(layout.devices[1].chip, "nvml-gpu0");
  EXPECT_EQ(layout.devices[1].DisplayName(), "Stand-in GPU 0");
  EXPECT_EQ(layout.devices[2].kind, "Graphics card");
  // One kernel input plus three per card for two cards makes 7: indices 1-3 belong to card 0
  // (device 1) and indices 4-6 to card 1 (device 2).
  ASSERT_EQ(layout.inputs.size(), 7u);
  EXPECT_EQ(layout.inputs[1].device, 1u);
  EXPECT_EQ(layout.inputs[1].Caption(), "GPU");
  EXPECT_TRUE(layout.inputs[1].hasMax && layout.inputs[1].hasCrit);
  EXPECT_FALSE(layout.inputs[4].hasMax) << "the second card gives no limits";
  EXPECT_EQ(layout.inputs[2].unit, InputUnit::Duty);
  EXPECT_EQ(layout.inputs[6].unit, InputUnit::Watts);
  EXPECT_EQ(layout.inputs[6].device, 2u);

  std::vector<SensorInputValue> values(layout.inputs.size());
  // Card values start at index 1, the first card input, so the pointer skips the kernel's single
  // input. FillGraphicsCards writes from there in layout order.
  FillGraphicsCards(gpus->Read(), values.data() + 1);
  EXPECT_FALSE(values[0].value) << "the kernel's input is not touched";
  EXPECT_EQ(values[1].value, 45.0);
  EXPECT_EQ(values[1].max, 92.0);
  EXPECT_EQ(values[1].crit, 100.0);
  EXPECT_EQ(values[2].value, 30.0);
  EXPECT_EQ(InputValueText(values[2].value, InputUnit::Duty), "30 %");
  // values[6] is card 1's power, 75.51, the last of its three inputs.
  EXPECT_EQ(values[6].value, 75.51);
}

}  // namespace
