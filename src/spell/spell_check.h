// The spell-check mode: the document's text, checked word by word against
// the loaded dictionaries, printed as a JSON report.
#ifndef LOOMRUN_SPELL_SPELL_CHECK_H_
#define LOOMRUN_SPELL_SPELL_CHECK_H_

#include "app/host.h"
#include "app/run_options.h"

namespace loomrun {

int runSpellCheck(RunOptions& options, Host& host);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_SPELL_CHECK_H_
