/*
 * Checks the limit parsing with a table of settings against a fixed memory size, then the message
 * texts and the live memory readings. The table calls scriptLimitsFrom directly, so neither the
 * environment nor the machine's own memory affects it. The readings do come from the machine
 * running the test.
 */
#include "script_limits.h"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// The 64-bit type matters: 8 * 2^30 is 2^33, too large for a 32-bit int.
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;

TEST(ScriptLimitsTest, ValuesAndDefaults) {
  struct Case {
    const char* time;
    const char* memory;
    double seconds;
    std::uint64_t mebibytes;
    bool warned;
  } cases[] = {
      {nullptr, nullptr, 0, 4096, false},  // half of 8 GiB
      {"", "", 0, 4096, false},
      {"2", "512", 2, 512, false},
      {"0.5", "0", 0.5, 0, false},
      {"0", "1.2", 0, 2, false},  // MiB round up
      {"two", "512", 0, 512, true},
      {"-1", nullptr, 0, 4096, true},
      {"2s", "lots", 0, 4096, true},
      {"inf", "1e300", 0, 4096, true},
  };
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    ScriptLimits limits = scriptLimitsFrom(c.time, c.memory, 8 * kGiB, warnings);
    SCOPED_TRACE(std::string(c.time ? c.time : "(unset)") + " / " + (c.memory ? c.memory : "(unset)"));
    EXPECT_EQ(limits.timeSeconds, c.seconds);
    EXPECT_EQ(limits.memoryMebibytes, c.mebibytes);
    // Compares whether there was a warning, not how many: "2s" with "lots" adds two and still
    // counts as one `true`.
    EXPECT_EQ(!warnings.empty(), c.warned);
  }
}

TEST(ScriptLimitsTest, MessagesAndMachineReadings) {
  EXPECT_EQ(timeLimitMessage(2), "time limit of 2 s reached");
  EXPECT_EQ(timeLimitMessage(0.25), "time limit of 0.25 s reached");
  EXPECT_EQ(memoryLimitMessage(512), "memory limit of 512 MiB reached");
  std::uint64_t physical = physicalMemoryBytes();
  std::uint64_t resident = residentMemoryBytes();
  // 0 is the readers' failure value, so these checks fail where the system figures cannot be read.
  EXPECT_GT(physical, 0u);
  EXPECT_GT(resident, 0u);
  EXPECT_LT(resident, physical);
}

}  // namespace
}  // namespace inkvane
