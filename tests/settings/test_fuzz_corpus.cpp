// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the settings reader's fuzz harness over every file of the stored corpus.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "AppTestSupport.h"
#include "fuzz_ini.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

TEST(FuzzCorpus, EveryFileReadsWritesAndReadsBackTheSame) {
  const std::filesystem::path corpus = std::filesystem::path(VARNO_SETTINGS_TEST_DIR) / "fuzz_corpus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    const std::string bytes = apptest::ReadBytes(entry.path().string());
    EXPECT_EQ(CheckIniRoundTrip(bytes), "") << entry.path().filename();
    // The harness entry itself (it aborts on a failed check).
    EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 0);
  }
  EXPECT_GT(files, 0) << "no corpus in " << corpus;
}

}  // namespace
