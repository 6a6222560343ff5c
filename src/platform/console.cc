/*
 * Keeps written text in memory as UTF-8 and can stage an output failure at a chosen byte count,
 * which finishOutput then reports.
 */
#include "platform/console.h"

#include <algorithm>

#include "platform/text.h"

namespace loomrun {

void RecordingConsole::writeOutput(std::u16string_view text) { writeOutputBytes(toUtf8(text)); }
void RecordingConsole::writeOutputBytes(std::string_view bytes) {
  if (!outputFailure.empty() && output.size() + bytes.size() > outputFailsAfter) {
    // With outputFailsAfter 10 and 8 bytes recorded, a 5-byte write keeps 2; std::min stops the
    // unsigned subtraction from wrapping.
    bytes = bytes.substr(0, outputFailsAfter - std::min(output.size(), outputFailsAfter));
    outputFailed = true;
  }
  output += bytes;
}
std::u16string RecordingConsole::finishOutput() {
  ++finished;
  return outputFailed ? outputFailure : std::u16string();
}
void RecordingConsole::writeError(std::u16string_view text) { error += toUtf8(text); }

}  // namespace loomrun
