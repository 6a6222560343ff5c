/*
 * Turns two optional text settings into the limits for a script run, and reads the machine figures
 * that go with them. scriptLimitsFromEnvironment feeds the variables and the physical memory size
 * into scriptLimitsFrom, which starts from the defaults and replaces one when its text parses;
 * rejected text adds a warning and leaves the default. The memory readers return 0 on failure, and
 * the message functions word the limits for the user.
 */
#include "script_limits.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace inkvane {
namespace {

// A non-negative decimal number, nothing else around it.
bool parseAmount(const char* text, double& amount) {
  // `amount` is written on success alone, so a caller's value survives a rejected text.
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  // strtod sets errno on a range error but does not clear it on success, so an old error would
  // reject a good number.
  errno = 0;
  double value = std::strtod(text, &end);
  // "2s" stops at the "s" and fails the end test; "inf" parses completely and needs the finiteness
  // test.
  if (errno != 0 || end == text || *end != '\0' || !std::isfinite(value) || value < 0) {
    return false;
  }
  amount = value;
  return true;
}

// %g drops trailing zeros: 2 gives "2" and 0.25 gives "0.25", where std::to_string would give
// "2.000000".
std::string formatAmount(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

ScriptLimits scriptLimitsFrom(const char* time, const char* memory,
                              std::uint64_t physicalMemoryBytes,
                              std::vector<std::string>& warnings) {
  ScriptLimits limits;
  // 8 GiB gives 4096. An unknown size of 0 gives 0, which means no memory limit.
  std::uint64_t half = physicalMemoryBytes / 2 / (1024 * 1024);
  limits.memoryMebibytes = half;
  double amount = 0;
  if (time != nullptr && *time != '\0') {
    if (parseAmount(time, amount)) {
      limits.timeSeconds = amount;
    } else {
      warnings.push_back("INKVANE_SCRIPT_TIME_LIMIT='" + std::string(time) +
                         "' is not a number of seconds; scripts run without a time limit");
    }
  }
  if (memory != nullptr && *memory != '\0') {
    // The upper bound keeps the cast below within the 64-bit range; 1e300 is finite and parses,
    // but is turned away here.
    if (parseAmount(memory, amount) && amount < 1e12) {
      // Rounding up keeps a small positive limit from becoming 0, which would mean none: 0.2 gives
      // 1, and 1.2 gives 2.
      limits.memoryMebibytes = static_cast<std::uint64_t>(std::ceil(amount));
    } else {
      warnings.push_back("INKVANE_SCRIPT_MEMORY_LIMIT='" + std::string(memory) +
                         "' is not a number of MiB; the limit stays at " + std::to_string(half) +
                         " MiB");
    }
  }
  return limits;
}

ScriptLimits scriptLimitsFromEnvironment(std::vector<std::string>& warnings) {
  return scriptLimitsFrom(std::getenv("INKVANE_SCRIPT_TIME_LIMIT"),
                          std::getenv("INKVANE_SCRIPT_MEMORY_LIMIT"), physicalMemoryBytes(),
                          warnings);
}

std::uint64_t physicalMemoryBytes() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  // sysconf reports failure as -1, which would become a huge number once cast to unsigned.
  if (pages <= 0 || size <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}

std::uint64_t residentMemoryBytes() {
  // A plain descriptor and a stack buffer: this runs while a script is
  // interrupted, many times a second.
  int descriptor = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return 0;
  char text[128];
  ssize_t length = read(descriptor, text, sizeof text - 1);
  close(descriptor);
  if (length <= 0) return 0;
  text[length] = '\0';
  unsigned long long total = 0, resident = 0;
  // The second field is the resident size in pages, so 2500 pages of 4096 bytes make 10240000
  // bytes.
  if (std::sscanf(text, "%llu %llu", &total, &resident) != 2) return 0;
  return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::string timeLimitMessage(double seconds) {
  return "time limit of " + formatAmount(seconds) + " s reached";
}

std::string memoryLimitMessage(std::uint64_t mebibytes) {
  return "memory limit of " + std::to_string(mebibytes) + " MiB reached";
}

}  // namespace inkvane
