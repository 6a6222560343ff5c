#include "spell/dictionary_loading.h"

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "spell/affix_check.h"
#include "spell/spell_library.h"

namespace loomrun {
namespace {

std::u16string dictionaryFile(const std::u16string& dictionariesDirectory,
                              const std::u16string& language, std::u16string_view suffix) {
  std::u16string path = dictionariesDirectory;
  path += kPathSeparator;
  path += language;
  path += kPathSeparator;
  path += language;
  path += suffix;
  return path;
}

}  // namespace

std::u16string affixPath(const std::u16string& dictionariesDirectory,
                         const std::u16string& language) {
  return dictionaryFile(dictionariesDirectory, language, u".aff");
}

std::u16string wordListPath(const std::u16string& dictionariesDirectory,
                            const std::u16string& language) {
  return dictionaryFile(dictionariesDirectory, language, u".dic");
}

bool loadDictionary(DictionarySlot& slot, const std::u16string& dictionariesDirectory,
                    const std::u16string& language, SpellLibrary& library,
                    FileSystem& fileSystem, Console& console) {
  slot.reset();
  std::u16string affix = affixPath(dictionariesDirectory, language);
  if (!fileSystem.exists(affix)) {
    console.writeError(u"Dictionary not found: " + affix + u"\n");
    return false;
  }
  // The library itself trusts the counts of the affix file's tables; an
  // unreadable file is left for it to refuse.
  std::string affixContent;
  if (fileSystem.readFile(affix, affixContent) && !affixTablesAreWhole(affixContent)) {
    console.writeError(u"damaged dictionary: " + affix + u"\n");
    return false;
  }
  // The library is bound only here, at the first Hunspell_create, so a
  // missing dictionary is reported as such even without Hunspell.
  std::u16string bindError;
  if (!library.bind(bindError)) {
    console.writeError(bindError + u"\n");
    return false;
  }
  slot = library.createDictionary(toLibraryPath(affix),
                                  toLibraryPath(wordListPath(dictionariesDirectory, language)));
  if (!slot) {
    console.writeError(u"Hunspell_create failed for: " + affix + u"\n");
    return false;
  }
  return true;
}

void releaseDictionary(DictionarySlot& slot) { slot.reset(); }

}  // namespace loomrun
