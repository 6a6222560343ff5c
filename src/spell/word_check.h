// Words cut from lines by a fixed letter class, each asked of the
// dictionary of its script; every rejected word becomes a SpellError.
#ifndef LOOMRUN_SPELL_WORD_CHECK_H_
#define LOOMRUN_SPELL_WORD_CHECK_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "spell/dictionary.h"
#include "spell/word_letters.h"

namespace loomrun {

struct SpellError {
  std::int32_t line = 0;  // 1-based
  std::int32_t col = 0;   // 1-based, in UTF-16 code units
  std::string word;       // UTF-8, as written (the dictionary is asked its dictionaryForm)
  std::vector<std::string> suggestions;  // in the dictionary's order

  bool operator==(const SpellError&) const = default;
};

// A word's first code unit (0-based) and its length in code units.
struct WordSpan {
  std::size_t position = 0;
  std::size_t length = 0;
  bool marksOrLigatures = false;  // else the dictionary is asked the word as written
};

// A word starts at a letter and runs over letters, combining marks and
// U+0027, so it may end with an apostrophe or a mark but never starts with
// either.
std::vector<WordSpan> splitWords(std::u16string_view line);

// The one-at-a-time check: every word, in text order, asked of its
// dictionary, and each rejected one asked for suggestions. A word starting
// with a Cyrillic letter goes to `cyrillic` when given, is skipped when not
// and `skipCyrillic` is set, else goes to `primary` like every other word.
std::vector<SpellError> checkWordsOneAtATime(const std::vector<std::u16string>& lines,
                                             SpellDictionary& primary, SpellDictionary* cyrillic,
                                             bool skipCyrillic);

// Where further handles for suggestion threads come from. Each maker returns
// a new handle loaded like the caller's (same dictionary, same added words),
// or null when that fails; makers are called on the worker threads.
struct SuggestionWorkers {
  std::function<std::unique_ptr<SpellDictionary>()> makePrimary;
  std::function<std::unique_ptr<SpellDictionary>()> makeCyrillic;
  unsigned cores = 1;
};

// Threads for `distinctMisspellings` words: one when there are few, else one
// per few words up to `cores`.
unsigned suggestionThreadCount(std::size_t distinctMisspellings, unsigned cores);

// How far a check has come, kept by the check and read by a progress line
// on another thread while it runs.
struct CheckProgress {
  std::atomic<std::size_t> wordsChecked{0};
  std::atomic<std::size_t> misspellings{0};  // occurrences, as the report lists them
  std::atomic<std::size_t> distinctMisspellings{0};
  std::atomic<std::size_t> suggestionsDone{0};  // of the distinct misspellings
};

// The same records as checkWordsOneAtATime, byte for byte, but each distinct
// word is asked of its dictionary once, and the suggestions for distinct
// misspellings are computed on several threads, each with its own handles
// (the given handles serve the calling thread only). Without makers, or with
// one core, everything runs on the calling thread.
std::vector<SpellError> checkWords(const std::vector<std::u16string>& lines,
                                   SpellDictionary& primary, SpellDictionary* cyrillic,
                                   bool skipCyrillic, const SuggestionWorkers& workers = {},
                                   CheckProgress* progress = nullptr);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_WORD_CHECK_H_
