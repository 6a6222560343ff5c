// The real Hunspell library, bound at run time (never linked), so that every
// mode but the spell check runs on a machine without it.
#ifndef LOOMRUN_SPELL_HUNSPELL_LIBRARY_H_
#define LOOMRUN_SPELL_HUNSPELL_LIBRARY_H_

#include <string>

#include "spell/spell_library.h"

namespace loomrun {

// The library's file name: looked for in the directories of PATH, then by
// the platform's own search.
#ifdef _WIN32
inline constexpr char16_t kHunspellLibraryName[] = u"hunspell.dll";
#else
inline constexpr char16_t kHunspellLibraryName[] = u"libhunspell-1.7.so.0";
#endif

// The process's one Hunspell binding, made at the first bind() and kept for
// the life of the process; safe to use from several threads once bound.
SpellLibrary& systemSpellLibrary();

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_HUNSPELL_LIBRARY_H_
