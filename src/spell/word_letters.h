// The letters that make words, the combining marks that extend them, and the
// form a word is given to the dictionary in. Only the word letters and the
// marks are known to the normaliser: any other code unit is kept as it
// stands and, like a letter, stops marks before it from composing further.
#ifndef LOOMRUN_SPELL_WORD_LETTERS_H_
#define LOOMRUN_SPELL_WORD_LETTERS_H_

#include <string>
#include <string_view>

namespace loomrun {

// The letter class and the marks are tested on every code unit of the text,
// so they are inline; tools/make_unicode_tables.py holds the same ranges and
// a test compares the two.

// The word letters of the Cyrillic block: U+0400 to U+04FF without its
// combining marks U+0483 to U+0489.
inline bool isCyrillicLetter(char16_t unit) {
  return unit >= 0x0400 && unit <= 0x04FF && (unit < 0x0483 || unit > 0x0489);
}
// U+FB00 to U+FB06 (ff, fi, fl, ffi, ffl and the two st ligatures).
inline bool isLatinLigature(char16_t unit) { return unit >= 0xFB00 && unit <= 0xFB06; }
// A to Z, a to z, U+00C0 to U+024F (U+00D7 and U+00F7 included), the
// Cyrillic letters, Latin Extended Additional U+1E00 to U+1EFF (what Latin
// letters and their marks compose to) and the Latin ligatures; surrogates
// are never letters.
inline bool isWordLetter(char16_t unit) {
  return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
         (unit >= 0x00C0 && unit <= 0x024F) || isCyrillicLetter(unit) ||
         (unit >= 0x1E00 && unit <= 0x1EFF) || isLatinLigature(unit);
}
// The combining blocks (U+0300 to U+036F, U+1AB0 to U+1AFF, U+1DC0 to
// U+1DFF, U+20D0 to U+20FF, U+FE20 to U+FE2F) and the combining marks of
// Cyrillic (U+0483 to U+0489, U+2DE0 to U+2DFF, U+A66F to U+A672, U+A674 to
// U+A67D, U+A69E and U+A69F).
inline bool isCombiningMark(char16_t unit) {
  if (unit < 0x0300) return false;
  return unit <= 0x036F || (unit >= 0x0483 && unit <= 0x0489) ||
         (unit >= 0x1AB0 && unit <= 0x1AFF) || (unit >= 0x1DC0 && unit <= 0x1DFF) ||
         (unit >= 0x20D0 && unit <= 0x20FF) || (unit >= 0x2DE0 && unit <= 0x2DFF) ||
         (unit >= 0xA66F && unit <= 0xA672) || (unit >= 0xA674 && unit <= 0xA67D) ||
         unit == 0xA69E || unit == 0xA69F || (unit >= 0xFE20 && unit <= 0xFE2F);
}

// Canonical composition (NFC) of text made of word letters and marks.
std::u16string composeCanonically(std::u16string_view text);

// What the dictionary is asked about a word: its ligatures spelt out as
// their letters, then composed canonically. A word of letters without
// ligatures is returned as it is.
std::u16string dictionaryForm(std::u16string_view word);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_WORD_LETTERS_H_
