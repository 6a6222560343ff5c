// The spell-check mode: the document's text (extracted through the engine
// for office and web files, read directly otherwise), checked word by word
// against the loaded dictionaries, printed as a JSON report.
#ifndef LOOMRUN_SPELL_SPELL_CHECK_H_
#define LOOMRUN_SPELL_SPELL_CHECK_H_

#include <string>
#include <string_view>

#include "host/host.h"
#include "host/run_options.h"

namespace loomrun {

// True for the lower-cased extensions the engine extracts text from: docx,
// doc, odt, html, htm.
bool isConvertibleExtension(std::u16string_view lowerCaseExtension);

// 0 when the report was printed (however many words it lists); 1 when the
// document cannot be opened, the primary dictionary or the Hunspell library
// cannot be loaded, or there is no temporary directory; 2 when the engine
// cannot be bound. The temporary text file (<temporary directory>spell_
// <process id>.txt) is deleted on every path.
int runSpellCheck(RunOptions& options, Host& host);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_SPELL_CHECK_H_
