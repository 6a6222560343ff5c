// One Hunspell handle per language from the suite's dictionaries folder:
// <dictionaries>/<language>/<language>.aff and .dic.
#ifndef LOOMRUN_SPELL_DICTIONARY_LOADING_H_
#define LOOMRUN_SPELL_DICTIONARY_LOADING_H_

#include <memory>
#include <string>

#include "spell/dictionary.h"

namespace loomrun {

class Console;
class FileSystem;
class SpellLibrary;

// A slot is empty or owns one handle.
using DictionarySlot = std::unique_ptr<SpellDictionary>;

// The affix and word-list paths; the language is used verbatim.
std::u16string affixPath(const std::u16string& dictionariesDirectory,
                         const std::u16string& language);
std::u16string wordListPath(const std::u16string& dictionariesDirectory,
                            const std::u16string& language);

// Fills the empty slot. False, with the slot left empty and one line on
// standard error, when the affix file is missing ("Dictionary not found:"),
// its tables are damaged ("damaged dictionary:", affixTablesAreWhole; the
// library is not bound then), the library cannot be bound, or
// Hunspell_create fails. The word list is
// not tested; paths reach Hunspell as UTF-8.
bool loadDictionary(DictionarySlot& slot, const std::u16string& dictionariesDirectory,
                    const std::u16string& language, SpellLibrary& library,
                    FileSystem& fileSystem, Console& console);

// Destroys the handle, if any; an empty slot is left alone.
void releaseDictionary(DictionarySlot& slot);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_DICTIONARY_LOADING_H_
