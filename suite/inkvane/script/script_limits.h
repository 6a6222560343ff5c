// The bounds a running script is held to: a time limit (seconds of one
// evaluation, INKVANE_SCRIPT_TIME_LIMIT; unset, empty or 0 means none) and
// a memory limit (the process's resident memory in MiB,
// INKVANE_SCRIPT_MEMORY_LIMIT; unset or empty means half of the machine's
// physical memory, 0 means none). A value that is not a non-negative
// number is reported and the default used.
#ifndef INKVANE_SCRIPT_SCRIPT_LIMITS_H_
#define INKVANE_SCRIPT_SCRIPT_LIMITS_H_

#include <cstdint>
#include <string>
#include <vector>

namespace inkvane {

struct ScriptLimits {
  double timeSeconds = 0;          // 0: none
  std::uint64_t memoryMebibytes = 0;  // 0: none
};

// `time` and `memory` are the variables' values (null when unset);
// `warnings` gets one line (no line end) per value that was not taken.
ScriptLimits scriptLimitsFrom(const char* time, const char* memory,
                              std::uint64_t physicalMemoryBytes, std::vector<std::string>& warnings);
// From the process's environment.
ScriptLimits scriptLimitsFromEnvironment(std::vector<std::string>& warnings);

// 0 when unknown.
std::uint64_t physicalMemoryBytes();
std::uint64_t residentMemoryBytes();

// "time limit of 2 s reached" / "memory limit of 512 MiB reached".
std::string timeLimitMessage(double seconds);
std::string memoryLimitMessage(std::uint64_t mebibytes);

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_SCRIPT_LIMITS_H_
