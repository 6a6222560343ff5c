#include "spell/word_check.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/text.h"

namespace loomrun {
namespace {

// Loading a worker's handle costs about as much as two or three
// suggestions, so a thread is only worth it for several words.
constexpr std::size_t kWordsPerThread = 4;
// A thread that has run out of words joins the other language only when
// every thread already on it has more than this many words left: its
// handle is made only after those of the threads before it (one at a time,
// see the Hunspell binding), so by then the others have eaten into them.
constexpr std::size_t kWordsLeftToJoin = 8;

enum class Choice { Primary, Cyrillic, Skip };

Choice chooseDictionary(char16_t firstUnit, bool haveCyrillic, bool skipCyrillic) {
  if (!isCyrillicLetter(firstUnit)) return Choice::Primary;
  if (haveCyrillic) return Choice::Cyrillic;
  return skipCyrillic ? Choice::Skip : Choice::Primary;
}

// One distinct word of one dictionary.
struct DistinctWord {
  std::string word;
  bool misspelt = false;
  std::vector<std::string> suggestions;
};

struct Occurrence {
  std::int32_t line;
  std::int32_t col;
  bool cyrillic;
  std::size_t distinct;
  std::string written;  // empty when written as the dictionary was asked
};

// A word as written and, when its marks or ligatures make it differ, as the
// dictionary is asked about it.
struct WordForms {
  std::string written;
  std::string asked;  // empty: the written form
  std::string& forDictionary() { return asked.empty() ? written : asked; }
};

WordForms wordForms(std::u16string_view line, const WordSpan& span) {
  std::u16string_view word = line.substr(span.position, span.length);
  WordForms forms{toUtf8(word), {}};
  if (span.marksOrLigatures) {
    std::string asked = toUtf8(dictionaryForm(word));
    if (asked != forms.written) forms.asked = std::move(asked);
  }
  return forms;
}

// The distinct misspellings of one dictionary, handed out one at a time to
// whichever thread asks next.
struct SuggestionQueue {
  std::vector<DistinctWord>* words = nullptr;
  std::vector<std::size_t> misspelt;
  CheckProgress* progress = nullptr;
  std::atomic<std::size_t> next{0};
  std::atomic<unsigned> serving{0};  // threads working on these words

  bool exhausted() const { return next.load() >= misspelt.size(); }
  // Whether one more thread, which must first load a handle (about the cost
  // of a few suggestions), would still find words left for it.
  bool worthJoining() const {
    std::size_t claimed = next.load();
    std::size_t remaining = claimed < misspelt.size() ? misspelt.size() - claimed : 0;
    return remaining > kWordsLeftToJoin * serving.load();
  }
  void drain(SpellDictionary& dictionary) {
    ++serving;
    for (std::size_t i = next.fetch_add(1); i < misspelt.size(); i = next.fetch_add(1)) {
      DistinctWord& entry = (*words)[misspelt[i]];
      entry.suggestions = dictionary.suggest(entry.word);
      if (progress != nullptr) progress->suggestionsDone.fetch_add(1, std::memory_order_relaxed);
    }
    --serving;
  }
};

// A worker loads a dictionary only once it sees words left for it, and
// moves on to the other dictionary's words when its own run out and enough
// of those are left to be worth another load. A handle that fails to load
// leaves its words to the others: the calling thread always takes part, so
// every word is served.
void runWorker(SuggestionQueue& primaryQueue, SuggestionQueue& cyrillicQueue,
               const SuggestionWorkers& workers, bool cyrillicFirst) {
  std::pair<SuggestionQueue*, const std::function<std::unique_ptr<SpellDictionary>()>*> jobs[] = {
      {&primaryQueue, &workers.makePrimary}, {&cyrillicQueue, &workers.makeCyrillic}};
  if (cyrillicFirst) std::swap(jobs[0], jobs[1]);
  bool first = true;
  for (auto& [queue, maker] : jobs) {
    bool join = first ? !queue->exhausted() : queue->worthJoining();
    first = false;
    if (!join || !*maker) continue;
    std::unique_ptr<SpellDictionary> handle = (*maker)();
    if (handle) queue->drain(*handle);
  }
}

// How many of `workerCount` workers start on the Cyrillic words: in
// proportion to the work, a Russian suggestion costing about twice an
// English one, so that both kinds tend to run out together and few workers
// load both dictionaries.
unsigned cyrillicFirstWorkers(unsigned workerCount, std::size_t primaryWords,
                              std::size_t cyrillicWords) {
  double cyrillicWork = 2.0 * static_cast<double>(cyrillicWords);
  double total = static_cast<double>(primaryWords) + cyrillicWork;
  if (total == 0) return 0;
  return static_cast<unsigned>(workerCount * cyrillicWork / total + 0.5);
}

}  // namespace

std::vector<WordSpan> splitWords(std::u16string_view line) {
  std::vector<WordSpan> words;
  std::size_t position = 0;
  while (position < line.size()) {
    if (!isWordLetter(line[position])) {
      ++position;
      continue;
    }
    bool marksOrLigatures = isLatinLigature(line[position]);
    std::size_t end = position + 1;
    for (; end < line.size(); ++end) {
      char16_t unit = line[end];
      if (isWordLetter(unit)) {
        marksOrLigatures = marksOrLigatures || isLatinLigature(unit);
      } else if (isCombiningMark(unit)) {
        marksOrLigatures = true;
      } else if (unit != u'\'') {
        break;
      }
    }
    words.push_back({position, end - position, marksOrLigatures});
    position = end;
  }
  return words;
}

std::vector<SpellError> checkWordsOneAtATime(const std::vector<std::u16string>& lines,
                                             SpellDictionary& primary, SpellDictionary* cyrillic,
                                             bool skipCyrillic) {
  std::vector<SpellError> errors;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::u16string& line = lines[index];
    for (const WordSpan& span : splitWords(line)) {
      Choice choice = chooseDictionary(line[span.position], cyrillic != nullptr, skipCyrillic);
      if (choice == Choice::Skip) continue;
      SpellDictionary& dictionary = choice == Choice::Cyrillic ? *cyrillic : primary;
      WordForms forms = wordForms(line, span);
      if (dictionary.spell(forms.forDictionary())) continue;
      std::vector<std::string> suggestions = dictionary.suggest(forms.forDictionary());
      errors.push_back({static_cast<std::int32_t>(index + 1),
                        static_cast<std::int32_t>(span.position + 1), std::move(forms.written),
                        std::move(suggestions)});
    }
  }
  return errors;
}

unsigned suggestionThreadCount(std::size_t distinctMisspellings, unsigned cores) {
  std::size_t threads = distinctMisspellings / kWordsPerThread;
  return static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, std::max(cores, 1u)));
}

std::vector<SpellError> checkWords(const std::vector<std::u16string>& lines,
                                   SpellDictionary& primary, SpellDictionary* cyrillic,
                                   bool skipCyrillic, const SuggestionWorkers& workers,
                                   CheckProgress* progress) {
  CheckProgress unobserved;
  CheckProgress& counts = progress != nullptr ? *progress : unobserved;
  // Every occurrence in text order, pointing at its distinct word; each
  // distinct word is asked of its dictionary once.
  std::vector<DistinctWord> primaryWords;
  std::vector<DistinctWord> cyrillicWords;
  std::unordered_map<std::string, std::size_t> primaryIndex;
  std::unordered_map<std::string, std::size_t> cyrillicIndex;
  std::vector<Occurrence> occurrences;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::u16string& line = lines[index];
    for (const WordSpan& span : splitWords(line)) {
      Choice choice = chooseDictionary(line[span.position], cyrillic != nullptr, skipCyrillic);
      if (choice == Choice::Skip) continue;
      bool isCyrillic = choice == Choice::Cyrillic;
      auto& words = isCyrillic ? cyrillicWords : primaryWords;
      auto& wordIndex = isCyrillic ? cyrillicIndex : primaryIndex;
      // Spellings of one word that differ only in how their marks are
      // written are one distinct word.
      WordForms forms = wordForms(line, span);
      bool writtenDiffers = !forms.asked.empty();
      auto [found, inserted] = wordIndex.try_emplace(forms.forDictionary(), words.size());
      if (inserted) {
        SpellDictionary& dictionary = isCyrillic ? *cyrillic : primary;
        bool misspelt = !dictionary.spell(forms.forDictionary());
        words.push_back({std::move(forms.forDictionary()), misspelt, {}});
        if (misspelt) counts.distinctMisspellings.fetch_add(1, std::memory_order_relaxed);
      }
      if (words[found->second].misspelt) {
        occurrences.push_back({static_cast<std::int32_t>(index + 1),
                               static_cast<std::int32_t>(span.position + 1), isCyrillic,
                               found->second,
                               writtenDiffers ? std::move(forms.written) : std::string()});
        counts.misspellings.store(occurrences.size(), std::memory_order_relaxed);
      }
      counts.wordsChecked.fetch_add(1, std::memory_order_relaxed);
    }
  }

  SuggestionQueue primaryQueue;
  SuggestionQueue cyrillicQueue;
  primaryQueue.words = &primaryWords;
  cyrillicQueue.words = &cyrillicWords;
  primaryQueue.progress = &counts;
  cyrillicQueue.progress = &counts;
  for (std::size_t i = 0; i < primaryWords.size(); ++i) {
    if (primaryWords[i].misspelt) primaryQueue.misspelt.push_back(i);
  }
  for (std::size_t i = 0; i < cyrillicWords.size(); ++i) {
    if (cyrillicWords[i].misspelt) cyrillicQueue.misspelt.push_back(i);
  }

  unsigned threadCount = 1;
  if (workers.makePrimary || workers.makeCyrillic) {
    threadCount = suggestionThreadCount(
        primaryQueue.misspelt.size() + cyrillicQueue.misspelt.size(), workers.cores);
  }
  unsigned workerCount = threadCount - 1;
  unsigned cyrillicFirst = cyrillicFirstWorkers(workerCount, primaryQueue.misspelt.size(),
                                                cyrillicQueue.misspelt.size());
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < workerCount; ++i) {
    try {
      threads.emplace_back(runWorker, std::ref(primaryQueue), std::ref(cyrillicQueue),
                           std::cref(workers), i < cyrillicFirst);
    } catch (const std::system_error&) {
      break;  // fewer threads; the calling thread still serves every word
    }
  }
  primaryQueue.drain(primary);
  if (cyrillic != nullptr) cyrillicQueue.drain(*cyrillic);
  for (std::thread& thread : threads) thread.join();

  std::vector<SpellError> errors;
  errors.reserve(occurrences.size());
  for (Occurrence& occurrence : occurrences) {
    const DistinctWord& entry =
        (occurrence.cyrillic ? cyrillicWords : primaryWords)[occurrence.distinct];
    errors.push_back({occurrence.line, occurrence.col,
                      occurrence.written.empty() ? entry.word : std::move(occurrence.written),
                      entry.suggestions});
  }
  return errors;
}

}  // namespace loomrun
