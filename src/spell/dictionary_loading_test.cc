/*
 * Drives loadDictionary through its outcomes with a virtual file system, a fake library and a
 * recording console. Each test sets up the files and the fake's answers, loads into the fixture's
 * slot, then checks the slot, the error text and often the list of library calls, which shows how
 * far loading got before it stopped.
 */
#include "spell/dictionary_loading.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "testing/fake_dictionary.h"
#include "testing/virtual_file_system.h"

namespace loomrun {
namespace {

// The test's paths with the platform's separator.
std::string native(std::string path) {
  // Works on UTF-8 bytes: '/' never occurs inside a multi-byte character, so the Cyrillic folder
  // name comes through intact.
  for (char& c : path) {
    if (c == '/') c = static_cast<char>(kPathSeparator);
  }
  return path;
}
std::u16string native(const char16_t* path) { return fromUtf8(native(toUtf8(path))); }

class DictionaryLoadingTest : public ::testing::Test {
 protected:
  // The non-ASCII folder name makes the tests cover the conversion from UTF-16 paths to the UTF-8
  // ones expected below.
  const std::u16string directory = native(u"/суит/dictionaries");
  const std::string affix = native("/суит/dictionaries/en_US/en_US.aff");
  const std::string wordList = native("/суит/dictionaries/en_US/en_US.dic");
  VirtualFileSystem fileSystem;
  FakeSpellLibrary library;
  RecordingConsole console;
  // Declared last, so it is destroyed first: a dictionary still loaded goes while the fake library
  // exists.
  DictionarySlot slot;
};

TEST_F(DictionaryLoadingTest, LoadsFromTheLanguageFolderWithUtf8Paths) {
  fileSystem.addFile(native(u"/суит/dictionaries/en_US/en_US.aff"), "");
  // Registers the affix path with the fake; CreateFailureNamesTheAffixFile leaves this out and
  // gets no dictionary.
  library.languages[affix] = {};
  ASSERT_TRUE(loadDictionary(slot, directory, u"en_US", library, fileSystem, console));
  EXPECT_TRUE(slot);
  // The word list is handed over untested (it does not exist here).
  EXPECT_EQ(library.calls(), (std::vector<std::string>{"bind", "create(" + affix + "," + wordList + ")"}));
  EXPECT_EQ(console.error, "");
  releaseDictionary(slot);
  EXPECT_FALSE(slot);
  // The fake's record is still readable after the dictionary has gone, which is how its
  // destruction can be seen.
  EXPECT_TRUE(library.made()[0].second->destroyed);
  releaseDictionary(slot);  // an empty slot is left alone
}

TEST_F(DictionaryLoadingTest, MissingAffixFileIsReportedWithoutTouchingTheLibrary) {
  // The files directly in the dictionaries folder do not count.
  fileSystem.addFile(native(u"/суит/dictionaries/en_US.aff"), "");
  fileSystem.addFile(native(u"/суит/dictionaries/en_US.dic"), "");
  EXPECT_FALSE(loadDictionary(slot, directory, u"en_US", library, fileSystem, console));
  EXPECT_FALSE(slot);
  EXPECT_EQ(console.error, "Dictionary not found: " + affix + "\n");
  EXPECT_TRUE(library.calls().empty());
  EXPECT_EQ(console.output, "");
}

TEST_F(DictionaryLoadingTest, LanguageIsUsedVerbatim) {
  EXPECT_FALSE(loadDictionary(slot, directory, u"EN_us", library, fileSystem, console));
  // No file is added, so the error text reveals the path built: "EN_us" keeps its case in both the
  // folder and the file name.
  EXPECT_EQ(console.error, "Dictionary not found: " + native("/суит/dictionaries/EN_us/EN_us.aff") + "\n");
}

TEST_F(DictionaryLoadingTest, LibraryThatCannotBeBoundIsOneLine) {
  fileSystem.addFile(native(u"/суит/dictionaries/en_US/en_US.aff"), "");
  library.bindResult = false;
  library.bindError = u"the Hunspell library libx.so lacks Hunspell_add";
  EXPECT_FALSE(loadDictionary(slot, directory, u"en_US", library, fileSystem, console));
  EXPECT_FALSE(slot);
  EXPECT_EQ(console.error, "the Hunspell library libx.so lacks Hunspell_add\n");
  // Only "bind" is recorded, so no create was tried after the failure.
  EXPECT_EQ(library.calls(), std::vector<std::string>{"bind"});
}

TEST_F(DictionaryLoadingTest, DamagedAffixFileIsRefusedBeforeTheLibrarySeesIt) {
  // PHONE announces one entry, but the final LF starts no further line, so none is left to fill
  // it.
  fileSystem.addFile(native(u"/суит/dictionaries/en_US/en_US.aff"), "SET UTF-8\nPHONE 1\n");
  // The fake would accept this dictionary, so the refusal can only come from the table check.
  library.languages[affix] = {};
  EXPECT_FALSE(loadDictionary(slot, directory, u"en_US", library, fileSystem, console));
  EXPECT_FALSE(slot);
  EXPECT_EQ(console.error, "damaged dictionary: " + affix + "\n");
  EXPECT_TRUE(library.calls().empty());
}

TEST_F(DictionaryLoadingTest, CreateFailureNamesTheAffixFile) {
  // An empty affix file has no tables and passes the check, so loading gets as far as the create
  // call.
  fileSystem.addFile(native(u"/суит/dictionaries/en_US/en_US.aff"), "");
  EXPECT_FALSE(loadDictionary(slot, directory, u"en_US", library, fileSystem, console));
  EXPECT_FALSE(slot);
  EXPECT_EQ(console.error, "Hunspell_create failed for: " + affix + "\n");
}

}  // namespace
}  // namespace loomrun
