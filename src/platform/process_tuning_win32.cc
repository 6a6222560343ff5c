#include "platform/process_tuning.h"

namespace loomrun {

// The Windows heap grows as it needs, and a DLL's clock() cannot be
// replaced by the executable's.
void growHeapInLargeSteps() {}
void measureClockPerThread() {}

}  // namespace loomrun
