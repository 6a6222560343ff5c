// The real Hunspell library, bound at run time.
#ifndef LOOMRUN_SPELL_HUNSPELL_LIBRARY_H_
#define LOOMRUN_SPELL_HUNSPELL_LIBRARY_H_

#include "spell/spell_library.h"

namespace loomrun {

// The process's one Hunspell binding, made at its first use.
SpellLibrary& systemSpellLibrary();

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_HUNSPELL_LIBRARY_H_
