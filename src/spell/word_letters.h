// The letters that make words, the combining marks that extend them, and the
// form a word is given to the dictionary in. Only the word letters and the
// marks are known to the normaliser: any other code unit is kept as it
// stands and, like a letter, stops marks before it from composing further.
#ifndef LOOMRUN_SPELL_WORD_LETTERS_H_
#define LOOMRUN_SPELL_WORD_LETTERS_H_

#include <string>
#include <string_view>

namespace loomrun {

// A to Z, a to z, U+00C0 to U+024F (U+00D7 and U+00F7 included), the
// Cyrillic block U+0400 to U+04FF without its combining marks U+0483 to
// U+0489, and the Latin ligatures U+FB00 to U+FB06; surrogates are never
// letters.
bool isWordLetter(char16_t unit);
// The word letters of the Cyrillic block.
bool isCyrillicLetter(char16_t unit);
// The combining blocks (U+0300 to U+036F, U+1AB0 to U+1AFF, U+1DC0 to
// U+1DFF, U+20D0 to U+20FF, U+FE20 to U+FE2F) and the combining marks of
// Cyrillic (U+0483 to U+0489, U+2DE0 to U+2DFF, U+A66F to U+A672, U+A674 to
// U+A67D, U+A69E and U+A69F).
bool isCombiningMark(char16_t unit);
// U+FB00 to U+FB06 (ff, fi, fl, ffi, ffl and the two st ligatures).
bool isLatinLigature(char16_t unit);

// Canonical composition (NFC) of text made of word letters and marks.
std::u16string composeCanonically(std::u16string_view text);

// What the dictionary is asked about a word: its ligatures spelt out as
// their letters, then composed canonically. A word of letters without
// ligatures is returned as it is.
std::u16string dictionaryForm(std::u16string_view word);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_WORD_LETTERS_H_
