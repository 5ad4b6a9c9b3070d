// SPDX-License-Identifier: GPL-3.0-or-later
// Graphics cards through the driver's management library, with a stand-in library built here.
#include <gtest/gtest.h>

#include <cstdlib>

#include "NvmlGpus.h"

namespace {

class Standin {
 public:
  explicit Standin(const char* setup) { ::setenv("NVML_STANDIN", setup, 1); }
  ~Standin() { ::unsetenv("NVML_STANDIN"); }
};

TEST(NvmlGpus, EveryCardWithItsNameReadingsAndLimits) {
  const Standin two("gpus=2");
  std::string why;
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

INSTANTIATE_TEST_SUITE_P(
    Cases, NvmlAbsent,
    ::testing::Values(Absent{"NotInstalled", "", "/nonexistent/libnvidia-ml.so.1", "is not installed"},
                      Absent{"NotTheLibrary", "", "libm.so.6", "lacks an entry point"},
                      Absent{"DriverNotLoaded", "fail=init", VARNO_NVML_STANDIN, "did not start: Driver Not Loaded"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NvmlGpus, NoCardsIsAnEmptyListNotAFailure) {
  const Standin none("gpus=0");
  const auto gpus = NvmlGpus::Load(VARNO_NVML_STANDIN);
  ASSERT_TRUE(gpus);
  EXPECT_TRUE(gpus->Read().empty());
}

}  // namespace
