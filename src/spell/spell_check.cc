#include "spell/spell_check.h"

namespace loomrun {

// Placeholder until the spell check lands.
int runSpellCheck(RunOptions&, Host&) { return 1; }

}  // namespace loomrun
