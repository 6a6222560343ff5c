/*
 * Turns a word into the spelling a dictionary is asked about: Latin ligatures become plain
 * letters, then letters and combining marks are brought into canonical composed form. Composition
 * decomposes each unit, sorts the marks by combining class and joins them to their letters again,
 * so different spellings of one word come out equal. The lookups are binary searches and depend on
 * the included tables being sorted by their keys.
 */
#include "spell/word_letters.h"

#include <algorithm>
#include <iterator>

namespace loomrun {
namespace {

#include "spell/unicode_tables.inc"

unsigned combiningClass(char16_t unit) {
  // Without this, a unit below the first run would make `after - 1` point before the table.
  if (unit < kCombiningClasses[0].first) return 0;
  auto after = std::upper_bound(std::begin(kCombiningClasses), std::end(kCombiningClasses), unit,
                                [](char16_t value, const ClassRun& run) { return value < run.first; });
  const ClassRun& run = *(after - 1);
  // A unit in a gap between runs finds the run before it, but lies past its end.
  return unit <= run.last ? run.value : 0;
}

void appendDecomposition(char16_t unit, std::u16string& out) {
  auto found = std::lower_bound(
      std::begin(kDecompositions), std::end(kDecompositions), unit,
      [](const Decomposition& entry, char16_t value) { return entry.code < value; });
  if (found == std::end(kDecompositions) || found->code != unit) {
    out.push_back(unit);
    return;
  }
  // The parts are appended without another lookup; a 0 ends an entry shorter than the array.
  for (char16_t part : found->parts) {
    if (part == 0) break;
    out.push_back(part);
  }
}

// 0 when the two do not compose.
char16_t composite(char16_t first, char16_t second) {
  auto found = std::lower_bound(std::begin(kCompositions), std::end(kCompositions),
                                std::pair(first, second),
                                [](const Composition& entry, std::pair<char16_t, char16_t> key) {
                                  return std::pair(entry.first, entry.second) < key;
                                });
  if (found == std::end(kCompositions) || found->first != first || found->second != second) {
    return 0;
  }
  return found->composite;
}

}  // namespace

std::u16string composeCanonically(std::u16string_view text) {
  std::u16string units;
  units.reserve(text.size() + 4);
  for (char16_t unit : text) appendDecomposition(unit, units);

  // Canonical order: each run of marks sorted by class, marks of one class
  // keeping their order.
  for (std::size_t start = 0; start < units.size();) {
    if (combiningClass(units[start]) == 0) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < units.size() && combiningClass(units[end]) != 0) ++end;
    // Must be stable: swapping marks of equal class would change the text's meaning.
    std::stable_sort(units.begin() + start, units.begin() + end, [](char16_t a, char16_t b) {
      return combiningClass(a) < combiningClass(b);
    });
    start = end;
  }

  // A mark composes with the last letter unless a mark of the same or a
  // higher class, or another letter, stands between them.
  std::u16string composed;
  composed.reserve(units.size());
  // Index in `composed` of the last unit of class 0; marks before any such unit are copied
  // through.
  std::size_t starter = std::u16string::npos;
  unsigned lastClass = 0;
  for (char16_t unit : units) {
    unsigned unitClass = combiningClass(unit);
    if (starter != std::u16string::npos) {
      bool adjacent = composed.size() == starter + 1;
      if (adjacent || (lastClass != 0 && lastClass < unitClass)) {
        if (char16_t made = composite(composed[starter], unit); made != 0) {
          // `lastClass` and the length stay as they were, so the next mark can join the new
          // letter: O with U+031B gives U+01A0, which with U+0300 gives U+1EDC.
          composed[starter] = made;
          continue;
        }
      }
    }
    if (unitClass == 0) starter = composed.size();
    lastClass = unitClass;
    composed.push_back(unit);
  }
  return composed;
}

std::u16string dictionaryForm(std::u16string_view word) {
  bool marks = false;
  bool ligatures = false;
  for (char16_t unit : word) {
    if (unit < 0x0300) continue;
    marks = marks || isCombiningMark(unit);
    ligatures = ligatures || isLatinLigature(unit);
  }
  if (!ligatures && !marks) return std::u16string(word);
  std::u16string spelled;
  // Ligatures go first, so that a mark after one can compose with its last letter: U+FB01 and
  // U+0301 become "f" and U+00ED.
  if (ligatures) {
    spelled.reserve(word.size() + 4);
    for (char16_t unit : word) {
      if (!isLatinLigature(unit)) {
        spelled.push_back(unit);
        continue;
      }
      // Indexed by distance from the first entry, so the table must list the ligatures in code
      // order without gaps.
      for (const char* letter = kLigatureSpellings[unit - kLigatureSpellings[0].ligature].letters;
           *letter != 0; ++letter) {
        spelled.push_back(static_cast<char16_t>(*letter));
      }
    }
    // `word` now views `spelled`, which is declared outside this block to stay alive until the
    // return.
    word = spelled;
  }
  return marks ? composeCanonically(word) : std::u16string(word);
}

}  // namespace loomrun
