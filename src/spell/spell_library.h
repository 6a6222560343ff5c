// The Hunspell library, bound at run time at the first dictionary load, so
// that every other mode runs on a machine without it.
#ifndef LOOMRUN_SPELL_SPELL_LIBRARY_H_
#define LOOMRUN_SPELL_SPELL_LIBRARY_H_

#include <memory>
#include <string>

#include "spell/dictionary.h"

namespace loomrun {

class SpellLibrary {
 public:
  virtual ~SpellLibrary() = default;
  // Binds the library and its six functions on first use. False when that
  // fails, with one line naming the library or the missing function in
  // `error`; later calls give the same answer.
  virtual bool bind(std::u16string& error) = 0;
  // Hunspell_create with UTF-8 paths; null when it returns null or the
  // library is not bound. Callable from several threads at once; each
  // handle is used by one thread at a time.
  virtual std::unique_ptr<SpellDictionary> createDictionary(const std::string& affixPath,
                                                            const std::string& wordListPath) = 0;
};

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_SPELL_LIBRARY_H_
