#include "spell/word_letters.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace loomrun {
namespace {

#include "spell/unicode_tables.inc"

template <std::size_t N>
bool inRanges(const CodeRange (&ranges)[N], char16_t unit) {
  for (const CodeRange& range : ranges) {
    if (unit >= range.first && unit <= range.last) return true;
  }
  return false;
}

// The inline tests against the ranges the tables were generated for.
TEST(WordLettersTest, TestsMatchTheGeneratedRanges) {
  for (unsigned value = 0; value <= 0xFFFF; ++value) {
    char16_t unit = static_cast<char16_t>(value);
    ASSERT_EQ(isWordLetter(unit), inRanges(kWordLetterRanges, unit)) << std::hex << value;
    ASSERT_EQ(isCyrillicLetter(unit), inRanges(kCyrillicLetterRanges, unit)) << std::hex << value;
    ASSERT_EQ(isCombiningMark(unit), inRanges(kCombiningMarkRanges, unit)) << std::hex << value;
  }
}

TEST(ComposeCanonicallyTest, ComposesReordersAndStopsWhereBlocked) {
  struct Case {
    std::u16string text;
    std::u16string composed;
  } cases[] = {
      {u"", u""},
      {u"plain", u"plain"},
      {u"cafe\u0301", u"caf\u00E9"},
      {u"\u0438\u0306", u"\u0439"},                            // й
      {u"\u0415\u0308\u0436", u"\u0401\u0436"},                // Ёж
      {u"\u0406\u0308", u"\u0407"},                            // Ї
      // Vietnamese: two marks on one letter, in either order, composing to
      // a letter of Latin Extended Additional.
      {u"TU\u031BO\u031B\u0300NG", u"T\u01AF\u1EDCNG"},        // TƯỜNG
      {u"TU\u031BO\u0300\u031BNG", u"T\u01AF\u1EDCNG"},
      {u"e\u0323\u0302", u"\u1EC7"},                           // ệ
      {u"e\u0302\u0323", u"\u1EC7"},
      {u"\u00EA\u0323", u"\u1EC7"},                            // a composed letter, decomposed first
      {u"\u01EF", u"\u01EF"},                                  // ǯ: its base ʒ is no word letter
      {u"\u01EF\u0323", u"\u01EF\u0323"},
      // Dot below (220) moves before acute (230); then both compose.
      {u"a\u0301\u0323", u"\u1EA1\u0301"},
      {u"\u00E1\u0323", u"\u1EA1\u0301"},
      // A second mark of the same class is blocked by the first.
      {u"a\u0301\u0301", u"\u00E1\u0301"},
      // A mark with no composition stays, and blocks one of its class after it.
      {u"a\u0305\u0301", u"a\u0305\u0301"},
      // Marks that compose to nothing become their canonical equivalents.
      {u"a\u0341", u"\u00E1"},
      {u"u\u0344", u"\u01D8"},                                 // ǘ from the excluded U+0344
      // A letter or an apostrophe between stops composition.
      {u"a'\u0301", u"a'\u0301"},
      {u"\u0301a", u"\u0301a"},
      {u"\u0430\u0483", u"\u0430\u0483"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(composeCanonically(c.text), c.composed) << toUtf8(c.text);
    EXPECT_EQ(composeCanonically(c.composed), c.composed) << toUtf8(c.text);
  }
}

TEST(DictionaryFormTest, SpellsOutLigaturesAndComposes) {
  EXPECT_EQ(dictionaryForm(u"Classi\uFB01cation"), u"Classification");
  EXPECT_EQ(dictionaryForm(u"\uFB00\uFB01\uFB02\uFB03\uFB04\uFB05\uFB06"), u"fffiflffifflstst");
  EXPECT_EQ(dictionaryForm(u"\uFB01a\u0301"), u"fi\u00E1");
  EXPECT_EQ(dictionaryForm(u"\u00E9t\u00E9"), u"\u00E9t\u00E9");
  EXPECT_EQ(dictionaryForm(u"ete\u0301"), u"et\u00E9");
}

TEST(WordLettersTest, RangeEdges) {
  struct Case {
    char16_t unit;
    bool letter;
    bool mark;
    bool cyrillic;
  } cases[] = {
      {u'@', false, false, false},  {u'A', true, false, false},    {u'Z', true, false, false},
      {u'[', false, false, false},  {u'`', false, false, false},   {u'a', true, false, false},
      {u'z', true, false, false},   {u'{', false, false, false},   {0x00BF, false, false, false},
      {0x00C0, true, false, false}, {0x00D7, true, false, false},  {0x024F, true, false, false},
      {0x0250, false, false, false}, {0x02FF, false, false, false}, {0x0300, false, true, false},
      {0x036F, false, true, false}, {0x0370, false, false, false}, {0x03FF, false, false, false},
      {0x0400, true, false, true},  {0x0482, true, false, true},   {0x0483, false, true, false},
      {0x0489, false, true, false}, {0x048A, true, false, true},   {0x04FF, true, false, true},
      {0x0500, false, false, false}, {0x1AAF, false, false, false}, {0x1AB0, false, true, false},
      {0x1AFF, false, true, false}, {0x1DBF, false, false, false}, {0x1DC0, false, true, false},
      {0x1DFF, false, true, false}, {0x1E00, true, false, false},
      {0x1EFF, true, false, false}, {0x1F00, false, false, false}, {0x20CF, false, false, false},
      {0x20D0, false, true, false}, {0x20FF, false, true, false}, {0x2DDF, false, false, false},
      {0x2DE0, false, true, false}, {0x2DFF, false, true, false}, {0xA66E, false, false, false},
      {0xA66F, false, true, false}, {0xA673, false, false, false}, {0xA67D, false, true, false},
      {0xA67E, false, false, false}, {0xA69E, false, true, false}, {0xA69F, false, true, false},
      {0xD800, false, false, false}, {0xDFFF, false, false, false}, {0xFAFF, false, false, false},
      {0xFB00, true, false, false}, {0xFB06, true, false, false},  {0xFB07, false, false, false},
      {0xFE1F, false, false, false}, {0xFE20, false, true, false}, {0xFE2F, false, true, false},
      {0xFE30, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isWordLetter(c.unit), c.letter) << std::hex << static_cast<int>(c.unit);
    EXPECT_EQ(isCombiningMark(c.unit), c.mark) << std::hex << static_cast<int>(c.unit);
    EXPECT_EQ(isCyrillicLetter(c.unit), c.cyrillic) << std::hex << static_cast<int>(c.unit);
  }
}

}  // namespace
}  // namespace loomrun
