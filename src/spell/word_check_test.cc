/*
 * Runs one-at-a-time checking and queued, threaded checking on the same lines, and expects equal
 * SpellError records from both. Fake dictionaries supply known words and suggestions, and log what
 * they were asked, so the tests can assert which handle got a word, in which form and how often.
 * The first tests call checkWords without makers, which keeps it on the calling thread and makes
 * the order of the logs predictable. The fixture then adds a library that builds further handles
 * for worker threads, where the split of words between handles varies and just the totals can be
 * checked.
 */
#include "spell/word_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/text.h"
#include "testing/fake_dictionary.h"

namespace loomrun {
namespace {

using Lines = std::vector<std::u16string>;
using WordsAt = std::vector<std::pair<std::string, int>>;

// Drops the line number and the suggestions, so it suits tests whose input is a single line.
WordsAt wordsOf(const std::vector<SpellError>& errors) {
  WordsAt words;
  for (const SpellError& error : errors) words.emplace_back(error.word, error.col);
  return words;
}

// Every word is misspelt in an empty dictionary, so the records show exactly
// how the line was cut.
TEST(CheckWordsTest, CutsLinesIntoWordsWithColumns) {
  // Columns are 1-based and count UTF-16 code units, not characters. In the emoji case each
  // U+1F600 takes two units, so "word" starts at column 3 and the final "x" at 12: two units, four
  // letters, a space and four more units come before it.
  struct Case {
    std::u16string line;
    WordsAt words;
  } cases[] = {
      {u"Hello wrld, it's 2nd-rate", {{"Hello", 1}, {"wrld", 7}, {"it's", 13}, {"nd", 19}, {"rate", 22}}},
      {u"dogs' 'tis ''x''", {{"dogs'", 1}, {"tis", 8}, {"x''", 14}}},
      {u"don\u2019t", {{"don", 1}, {"t", 5}}},
      {u"e-mail", {{"e", 1}, {"mail", 3}}},
      {u"3 \u00D7 4 a\u00F7b", {{"\u00D7", 3}, {"a\u00F7b", 7}}},
      {u"2024 42", {}},
      {u"", {}},
      {u"\U0001F600word \U0001F600\U0001F600x", {{"word", 3}, {"x", 12}}},
      {u"na\u00EFve caf\u00E9 cafe\u0301", {{"na\u00EFve", 1}, {"caf\u00E9", 7}, {"cafe\u0301", 12}}},
      // Marks extend a word, after a letter, an apostrophe or another mark,
      // but never start one; the Cyrillic block's own marks alike.
      {u"\u0301ab \u0483\u0430 x\u0301\u0323y 'a\u0301 o'\u0308", {{"ab", 2}, {"\u0430", 6}, {"x\u0301\u0323y", 8}, {"a\u0301", 14}, {"o'\u0308", 17}}},
      {u"\u0430\u0483\u0489\u2DE0 a\u1AB0\u1DC0\u20D0\uFE20\uA66F", {{"\u0430\u0483\u0489\u2DE0", 1}, {"a\u1AB0\u1DC0\u20D0\uFE20\uA66F", 6}}},
      // Just outside the mark ranges: IPA, Greek, a Cyrillic Supplement letter.
      {u"a\u02FFb c\u0370d e\u0500", {{"a", 1}, {"b", 3}, {"c", 5}, {"d", 7}, {"e", 9}}},
      // Vietnamese, composed, decomposed, and composed but for the tone mark.
      {u"T\u01AF\u1EDCNG TU\u031BO\u031B\u0300NG T\u01AF\u01A0\u0300NG \u1EF9\u1EFF\u1F00",
       {{"T\u01AF\u1EDCNG", 1}, {"TU\u031BO\u031B\u0300NG", 7}, {"T\u01AF\u01A0\u0300NG", 16}, {"\u1EF9\u1EFF", 23}}},
      // The Latin ligatures are letters.
      {u"Classi\uFB01cation \uFB00\uFB06 \uFAFFx\uFB07", {{"Classi\uFB01cation", 1}, {"\uFB00\uFB06", 15}, {"x", 19}}},
      {u"\u0250\u0251 \u03B1\u03B2 \u0500z \u024Fy", {{"z", 8}, {"\u024Fy", 10}}},
      {u"\u041F\u0440\u0438\u0432\u0435\u0442world hello\u043C\u0438\u0440",
       {{"\u041F\u0440\u0438\u0432\u0435\u0442world", 1}, {"hello\u043C\u0438\u0440", 13}}},
      {u"a\rb\tc", {{"a", 1}, {"b", 3}, {"c", 5}}},
      {u"\u04FF\u0400", {{"\u04FF\u0400", 1}}},
      // The first and last code unit of every range, each beside its outside neighbour.
      {u"\u00BF\u00C0 @A[Z`a{z \u03FF\u0400", {{"\u00C0", 2}, {"A", 5}, {"Z", 7}, {"a", 9}, {"z", 11}, {"\u0400", 14}}},
  };
  // Fresh dictionaries for each case, empty so that no word is accepted. A Cyrillic handle is
  // passed so that words of both scripts are reported. The two calls share the handles, which is
  // harmless here because the records are compared and the logs are not.
  for (const Case& c : cases) {
    FakeDictionary primary;
    FakeDictionary cyrillic;
    EXPECT_EQ(wordsOf(checkWordsOneAtATime({c.line}, primary, &cyrillic, false)), c.words)
        << toUtf8(c.line);
    EXPECT_EQ(wordsOf(checkWords({c.line}, primary, &cyrillic, false)), c.words)
        << toUtf8(c.line);
  }
}

// The line mixes scripts inside words on purpose: the word at column 11 starts Cyrillic and ends
// Latin, the one at column 20 the other way round. Only the first code unit decides, so they go to
// different dictionaries.
TEST(CheckWordsTest, TheFirstLetterChoosesTheDictionary) {
  const Lines lines = {u"hello \u043C\u0438\u0440 \u041F\u0440\u0438world world\u043C\u0438\u0440"};
  const std::string mir = "\u043C\u0438\u0440", priworld = "\u041F\u0440\u0438world";
  for (bool fast : {false, true}) {
    // Both checks are held to the same expectations, the logs included. That works because no word
    // occurs twice in the line; with a repeat, checkWords would ask once and the other check
    // twice.
    auto check = [&](SpellDictionary& primary, SpellDictionary* cyrillic, bool skip) {
      return fast ? checkWords(lines, primary, cyrillic, skip)
                  : checkWordsOneAtATime(lines, primary, cyrillic, skip);
    };
    {  // a Cyrillic handle: words starting with a Cyrillic letter go to it
      // Skipping is requested here as well, to show that a given Cyrillic handle takes precedence
      // over it.
      FakeDictionary primary({"hello"});
      FakeDictionary cyrillic({mir});
      auto errors = check(primary, &cyrillic, true);
      EXPECT_EQ(wordsOf(errors), (WordsAt{{priworld, 11}, {"world" + mir, 20}}));
      EXPECT_EQ(primary.log().spelled, (std::vector<std::string>{"hello", "world" + mir}));
      EXPECT_EQ(cyrillic.log().spelled, (std::vector<std::string>{mir, priworld}));
    }
    {  // no Cyrillic handle, skipping: those words are neither asked nor reported
      FakeDictionary primary;
      auto errors = check(primary, nullptr, true);
      EXPECT_EQ(wordsOf(errors), (WordsAt{{"hello", 1}, {"world" + mir, 20}}));
      // The records alone could not tell a skipped word from an accepted one; the log proves that
      // the primary dictionary was not asked.
      EXPECT_EQ(primary.log().spelled, (std::vector<std::string>{"hello", "world" + mir}));
    }
    {  // no Cyrillic handle, not skipping (a named language): all go to primary
      FakeDictionary primary({"hello"});
      auto errors = check(primary, nullptr, false);
      EXPECT_EQ(wordsOf(errors), (WordsAt{{mir, 7}, {priworld, 11}, {"world" + mir, 20}}));
    }
  }
}

// The dictionary is asked the composed word; the record keeps the word as
// written, at its column in the text's own code units.
TEST(CheckWordsTest, WordsWithMarksAreAskedComposedAndReportedAsWritten) {
  // Each pair spells one word in two ways: with a single composed code unit, or with a base letter
  // followed by its combining mark (U+0301 or U+0306).
  const std::string cafe = "caf\u00E9", decomposedCafe = "cafe\u0301";
  const std::string moy = "\u043C\u043E\u0439", decomposedMoy = "\u043C\u043E\u0438\u0306";
  const std::string noviy = "\u043D\u043E\u0432\u044B\u0439";  // "новый"
  const std::string misspeltNoviy = "\u043D\u043E\u0432\u044B\u0438\u0306\u0439";  // "новыйй"
  const Lines lines = {fromUtf8("the " + decomposedCafe + " is open, fiance\u0301e " + cafe),
                       fromUtf8(decomposedMoy + " " + noviy + " " + misspeltNoviy + " " + moy),
                       fromUtf8("cafe\u0301e caf\u00E9e Classi\uFB01cation")};
  for (bool fast : {false, true}) {
    // The suggestions are keyed by the composed spelling, so the expected lists come back only if
    // suggest() too is asked the composed form. "Classification" is known in plain letters, while
    // the text writes it with the ligature U+FB01.
    FakeDictionary primary({"the", "is", "open", cafe, "Classification"},
                           {{"fianc\u00E9e", {"fiancée"}}, {"caf\u00E9e", {"caf\u00E9"}}});
    FakeDictionary cyrillic({moy, noviy}, {{"\u043D\u043E\u0432\u044B\u0439\u0439", {noviy}}});
    std::vector<SpellError> errors = fast ? checkWords(lines, primary, &cyrillic, false)
                                          : checkWordsOneAtATime(lines, primary, &cyrillic, false);
    std::vector<SpellError> expected = {
        {1, 20, "fiance\u0301e", {"fiancée"}},
        {2, 12, misspeltNoviy, {noviy}},
        {3, 1, "cafe\u0301e", {"caf\u00E9"}},
        {3, 8, "caf\u00E9e", {"caf\u00E9"}},
    };
    EXPECT_EQ(errors, expected) << fast;
    const FakeDictionaryLog primaryLog = primary.log(), cyrillicLog = cyrillic.log();
    for (const std::string& asked : primaryLog.spelled) {
      // Composing a second time must change nothing, which holds just when the word was already
      // composed as it was asked.
      EXPECT_EQ(fromUtf8(asked), composeCanonically(fromUtf8(asked))) << asked;
      EXPECT_EQ(asked.find("\xEF\xAC"), std::string::npos) << asked;  // no U+FBxx
    }
    // Not expected of the one-at-a-time check, which asks about each occurrence and so sees café
    // twice.
    if (fast) {
      // Both spellings of café are one distinct word, asked once.
      EXPECT_EQ(std::count(primaryLog.spelled.begin(), primaryLog.spelled.end(), cafe), 1);
      // With no makers the calling thread drains the queue alone, so suggestions are asked in
      // order of first appearance.
      EXPECT_EQ(primaryLog.suggested, (std::vector<std::string>{"fianc\u00E9e", "caf\u00E9e"}));
      EXPECT_EQ(std::count(cyrillicLog.spelled.begin(), cyrillicLog.spelled.end(), moy), 1);
    }
  }
}

TEST(CheckWordsTest, RecordsCarryLineNumbersAndSuggestionsInOrder) {
  FakeDictionary primary({"good"}, {{"bda", {"bad", "bda x", "dab"}}});
  const Lines lines = {u"good bda", u"", u"  xq good", u"bda"};
  std::vector<SpellError> expected = {
      {1, 6, "bda", {"bad", "bda x", "dab"}}, {3, 3, "xq", {}}, {4, 1, "bda", {"bad", "bda x", "dab"}}};
  EXPECT_EQ(checkWordsOneAtATime(lines, primary, nullptr, false), expected);
  EXPECT_EQ(checkWords(lines, primary, nullptr, false), expected);
}

// One thread per four words, rounded down, then held between 1 and the core count: 7 words give 1,
// 8 give 2, 20 give 5, and 100 would give 25 but stop at 8 cores. Zero cores count as one.
TEST(SuggestionThreadCountTest, FewWordsOneThreadManyWordsEveryCore) {
  struct Case {
    std::size_t words;
    unsigned cores;
    unsigned threads;
  } cases[] = {{0, 8, 1}, {3, 8, 1}, {7, 8, 1}, {8, 8, 2}, {20, 8, 5},
               {100, 8, 8}, {100, 1, 1}, {100, 0, 1}, {100000, 64, 64}};
  for (const Case& c : cases) {
    EXPECT_EQ(suggestionThreadCount(c.words, c.cores), c.threads) << c.words << " " << c.cores;
  }
}

// Repeated misspellings in both scripts, with slow suggestions so that
// several threads take part.
class ConcurrentCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Forty distinct typos per script. The Latin ones run from "typaa" to "typbn"; the Cyrillic
    // ones vary their last two letters within the 32 units from U+0430, the remainder by 32
    // choosing the first and the quotient the second.
    for (int i = 0; i < 40; ++i) {
      std::string latin = "typ" + std::string{static_cast<char>('a' + i / 26),
                                              static_cast<char>('a' + i % 26)};
      latinTypos.push_back(latin);
      primaryLanguage.suggestions[latin] = {latin + "-1", "x " + latin};
      cyrillicTypos.push_back(toUtf8(std::u16string(u"\u043E\u0448") +
                                     static_cast<char16_t>(0x0430 + i % 32) +
                                     static_cast<char16_t>(0x0430 + i / 32)));
    }
    for (std::size_t i = 0; i < cyrillicTypos.size(); ++i) {
      cyrillicLanguage.suggestions[cyrillicTypos[i]] = {"\xD1\x8F" + std::to_string(i)};
    }
    primaryLanguage.known = {"the", "word", "and"};
    cyrillicLanguage.known = {"\xD0\xB8"};  // "и"
    // Set before the languages are stored in the library below, so that the stored ones carry the
    // delay. Handles that a test builds from `known` and `suggestions` are not given it.
    primaryLanguage.suggestDelay = cyrillicLanguage.suggestDelay = std::chrono::milliseconds(2);
    library.languages["en"] = primaryLanguage;
    library.languages["ru"] = cyrillicLanguage;
    // Strides 7 and 3 share no factor with 40, so 40 lines reach every typo and 120 lines reach
    // each three times. The remainders by 5 and 3 repeat the first few typos more often. Each line
    // holds four misspellings, two per script.
    for (int line = 0; line < 120; ++line) {
      std::string text = "the " + latinTypos[(line * 7) % latinTypos.size()] + " word \xD0\xB8 " +
                         cyrillicTypos[(line * 3) % cyrillicTypos.size()] + ", and " +
                         latinTypos[line % 5] + " " + cyrillicTypos[line % 3];
      lines.push_back(fromUtf8(text));
    }
  }

  // The makers capture the fixture and run on worker threads. checkWords joins those threads
  // before it returns, so the fixture outlives their use.
  SuggestionWorkers workers(unsigned cores) {
    SuggestionWorkers result;
    result.cores = cores;
    result.makePrimary = [this] { return library.createDictionary("en", ""); };
    result.makeCyrillic = [this] { return library.createDictionary("ru", ""); };
    return result;
  }

  FakeSpellLibrary::Language primaryLanguage;
  FakeSpellLibrary::Language cyrillicLanguage;
  FakeSpellLibrary library;
  std::vector<std::string> latinTypos;
  std::vector<std::string> cyrillicTypos;
  Lines lines;
};

TEST_F(ConcurrentCheckTest, SameRecordsAsOneAtATimeAskingEachDistinctWordOnce) {
  FakeDictionary referencePrimary(primaryLanguage.known, primaryLanguage.suggestions);
  FakeDictionary referenceCyrillic(cyrillicLanguage.known, cyrillicLanguage.suggestions);
  std::vector<SpellError> reference =
      checkWordsOneAtATime(lines, referencePrimary, &referenceCyrillic, false);
  // Guards against two empty results comparing equal: 4 misspellings on each of 120 lines make 480
  // records.
  ASSERT_EQ(reference.size(), 4u * lines.size());

  // The caller's handles are slow enough that the workers always get words.
  FakeDictionary primary(primaryLanguage.known, primaryLanguage.suggestions);
  FakeDictionary cyrillic(cyrillicLanguage.known, cyrillicLanguage.suggestions);
  primary.suggestDelay = cyrillic.suggestDelay = std::chrono::milliseconds(25);
  // 80 distinct misspellings would allow 20 threads, held to 8 by the cores: the caller and up to
  // 7 workers. A Cyrillic word weighs double, so 7 * 80 / 120 + 0.5 rounds down to 5 workers
  // starting on the Cyrillic queue.
  EXPECT_EQ(checkWords(lines, primary, &cyrillic, false, workers(8)), reference);

  // Each distinct word asked once, of the caller's handles; each distinct
  // misspelling asked for suggestions once over all handles, and the
  // workers' handles took part.
  EXPECT_EQ(primary.log().spelled.size(), primaryLanguage.known.size() + latinTypos.size());
  EXPECT_EQ(cyrillic.log().spelled.size(), cyrillicLanguage.known.size() + cyrillicTypos.size());
  std::vector<FakeDictionaryLog> logs = {primary.log(), cyrillic.log()};
  auto made = library.made();
  std::size_t byWorkers = 0;
  for (auto& [affix, log] : made) {
    // Spelling is finished on the caller's handles before any worker starts; workers only ask for
    // suggestions.
    EXPECT_TRUE(log->spelled.empty());
    byWorkers += log->suggested.size();
    logs.push_back(*log);
  }
  EXPECT_GT(byWorkers, 0u);
  // A multiset keeps duplicates, so a word served by two threads would fail the comparison, and
  // its ordering hides which handle served which word.
  std::multiset<std::string> suggested;
  for (const FakeDictionaryLog& log : logs) {
    suggested.insert(log.suggested.begin(), log.suggested.end());
  }
  std::multiset<std::string> expected(latinTypos.begin(), latinTypos.end());
  expected.insert(cyrillicTypos.begin(), cyrillicTypos.end());
  EXPECT_EQ(suggested, expected);
  EXPECT_LE(made.size(), 7u * 2);  // at most 7 workers, each with both handles
}

// Covers both ways a worker can end up without a handle: a maker that returns null and a maker
// that is not set. One set maker is enough for checkWords to start threads, so the workers do run,
// but they claim no words.
TEST_F(ConcurrentCheckTest, WorkersWhoseHandlesFailToLoadLeaveTheWordsToTheCaller) {
  FakeDictionary referencePrimary(primaryLanguage.known, primaryLanguage.suggestions);
  FakeDictionary referenceCyrillic(cyrillicLanguage.known, cyrillicLanguage.suggestions);
  std::vector<SpellError> reference =
      checkWordsOneAtATime(lines, referencePrimary, &referenceCyrillic, false);

  SuggestionWorkers failing = workers(8);
  failing.makePrimary = [] { return std::unique_ptr<SpellDictionary>(); };
  failing.makeCyrillic = nullptr;
  FakeDictionary primary(primaryLanguage.known, primaryLanguage.suggestions);
  FakeDictionary cyrillic(cyrillicLanguage.known, cyrillicLanguage.suggestions);
  EXPECT_EQ(checkWords(lines, primary, &cyrillic, false, failing), reference);
  // A worker must hold a handle before it takes an index from the queue; otherwise words would be
  // lost and these counts would fall below 40.
  EXPECT_EQ(primary.log().suggested.size(), latinTypos.size());
  EXPECT_EQ(cyrillic.log().suggested.size(), cyrillicTypos.size());
}

}  // namespace
}  // namespace loomrun
