#include "spell/hunspell_library.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/process_tuning.h"
#include "platform/text.h"
#include "spell/word_check.h"

namespace loomrun {
namespace {

// The system's own dictionaries, where the Debian packages put them.
const std::string kDictionaries = "/usr/share/hunspell/";

class HunspellLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "no system dictionaries and library to test against";
#endif
    if (!std::filesystem::exists(kDictionaries + "en_US.aff") ||
        !std::filesystem::exists(kDictionaries + "ru_RU.aff")) {
      GTEST_SKIP() << "the en_US and ru_RU dictionaries are not installed";
    }
    // As the entry point sets the process up for the library.
    growHeapInLargeSteps();
    measureClockPerThread();
    std::u16string error;
    ASSERT_TRUE(systemSpellLibrary().bind(error)) << toUtf8(error);
  }
  static std::unique_ptr<SpellDictionary> load(const std::string& language,
                                               const std::vector<std::string>& added = {}) {
    auto handle = systemSpellLibrary().createDictionary(kDictionaries + language + ".aff",
                                                        kDictionaries + language + ".dic");
    if (handle) {
      for (const std::string& word : added) handle->add(word);
    }
    return handle;
  }
};

TEST_F(HunspellLibraryTest, SpellsSuggestsAndLearnsAddedWords) {
  std::unique_ptr<SpellDictionary> english = load("en_US");
  ASSERT_TRUE(english);
  EXPECT_TRUE(english->spell("world"));
  EXPECT_FALSE(english->spell("wrld"));
  std::vector<std::string> suggestions = english->suggest("wrld");
  EXPECT_NE(std::find(suggestions.begin(), suggestions.end(), "world"), suggestions.end());
  EXPECT_FALSE(english->spell("loomrunnish"));
  english->add("loomrunnish");
  EXPECT_TRUE(english->spell("loomrunnish"));

  std::unique_ptr<SpellDictionary> russian = load("ru_RU");
  ASSERT_TRUE(russian);
  EXPECT_TRUE(russian->spell(toUtf8(u"привет")));
  EXPECT_FALSE(russian->spell(toUtf8(u"превед")));
  EXPECT_EQ(russian->suggest(toUtf8(u"превед")), std::vector<std::string>{toUtf8(u"пред")});
}

// The threaded check against the one-at-a-time one, with the real
// dictionaries and ignore words, on repeated misspellings in both scripts:
// every record and every suggestion must be the same. Hunspell cuts some
// suggestion steps after a fixed CPU time, so a word whose search comes
// near that bound (long words, upper-case Russian ones, on a slow or
// instrumented build) gets suggestions that depend on the machine's speed,
// not on threading: each word here gets the same suggestions with a clock
// running six times fast.
TEST_F(HunspellLibraryTest, ThreadedSuggestionsMatchTheOneAtATimeCheck) {
  const std::vector<std::u16string> english = {
      u"recieve", u"definately", u"seperate", u"occured", u"accomodate", u"begining",
      u"enviroment", u"foriegn", u"neccessary", u"tommorow", u"wrld", u"xqzvbnmasdfghjkl",
      u"becuase", u"Teh", u"HELO", u"loomrunnish"};
  const std::vector<std::u16string> russian = {
      u"превед", u"кросавчег", u"нипадеццки", u"карова", u"сабака",
      u"спосибо", u"кирпичь", u"жывой", u"чорт", u"Превед", u"ЕЩО",
      u"игнорслово"};
  // Each misspelling comes back on several lines, in both scripts.
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < english.size(); ++i) {
    lines.push_back(u"The " + english[(i * 5 + 3) % english.size()] + u" and " +
                    russian[(i * 7 + 1) % russian.size()] + u" \U0001F600" + english[i] +
                    u", мир " + russian[i % russian.size()]);
  }
  const std::vector<std::string> englishAdded = {"loomrunnish"};
  const std::vector<std::string> russianAdded = {toUtf8(u"игнорслово"), "loomrunnish"};

  auto referencePrimary = load("en_US", englishAdded);
  auto referenceCyrillic = load("ru_RU", russianAdded);
  std::vector<SpellError> reference =
      checkWordsOneAtATime(lines, *referencePrimary, referenceCyrillic.get(), false);
  ASSERT_GT(reference.size(), 50u);

  auto primary = load("en_US", englishAdded);
  auto cyrillic = load("ru_RU", russianAdded);
  SuggestionWorkers workers;
  workers.cores = 16;
  workers.makePrimary = [&] { return load("en_US", englishAdded); };
  workers.makeCyrillic = [&] { return load("ru_RU", russianAdded); };
  std::vector<SpellError> threaded =
      checkWords(lines, *primary, cyrillic.get(), false, workers);
  ASSERT_EQ(threaded.size(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i) {
    EXPECT_EQ(threaded[i], reference[i]) << "record " << i << ": " << reference[i].word;
  }
  for (const SpellError& error : reference) {
    EXPECT_NE(error.word, "loomrunnish");
    EXPECT_NE(error.word, toUtf8(u"игнорслово"));
  }
}

}  // namespace
}  // namespace loomrun
