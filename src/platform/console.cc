#include "platform/console.h"

#include "platform/text.h"

namespace loomrun {

void RecordingConsole::writeOutput(std::u16string_view text) { output += toUtf8(text); }
void RecordingConsole::writeError(std::u16string_view text) { error += toUtf8(text); }

}  // namespace loomrun
