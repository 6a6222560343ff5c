/*
 * Runs affixTablesAreWhole over small hand-written affix texts, one rule per row, and then over
 * installed dictionaries, both intact and with their last line cut off.
 */
#include "spell/affix_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/file_system.h"
#include "platform/text.h"

namespace loomrun {
namespace {

// One row: name appears only in a failure message, and whole is the expected answer.
struct AffixCase {
  const char* name;
  std::string content;
  bool whole;
};

TEST(AffixCheckTest, TableHeadersAgainstTheLinesThatFollow) {
  const AffixCase cases[] = {
      {"no tables", "SET UTF-8\nTRY abc\n", true},
      {"empty file", "", true},
      {"whole tables", "REP 2\nREP a b\nREP c d\nMAP 1\nMAP abc\nSFX A Y 1\nSFX A 0 s .\n", true},
      {"last entry without a line end", "PHONE 1\nPHONE a b", true},
      {"CR LF line ends", "REP 1\r\nREP a b\r\n", true},
      {"byte-order mark before a header", "\xEF\xBB\xBFREP 1\nREP a b\n", true},
      {"entry indented, header counted with a leading zero", "REP 01\n  REP a b\n", true},
      {"lines after a table are not entries", "REP 1\nREP a b\n# note\n\nTRY xy\n", true},
      {"an entry line after its table is a header", "REP 1\nREP a b\nREP c d\n", false},
      {"tab separated", "SFX\tA\tY\t1\nSFX\tA\t0\ts\t.\n", true},
      // The inputs that crashed or aborted the library.
      {"phone table without entries", "PHONE 1\n", false},
      {"phone table followed by another keyword", "PHONE 1\nTRY abc\n", false},
      {"huge suffix count", "SFX Z Y 2147483647\n", false},
      {"huge map count", "MAP 2147483647\n", false},
      {"huge count beyond 64 bits", "REP 99999999999999999999999\nREP a b\n", false},
      {"count larger than the entries that follow", "REP 3\nREP a b\nREP c d\n", false},
      {"comment inside a table", "REP 2\nREP a b\n# note\nREP c d\n", false},
      {"blank line inside a table", "SFX A Y 2\nSFX A 0 s .\n\nSFX A 0 x .\n", false},
      {"entry of another affix flag", "SFX A Y 1\nSFX B 0 s .\n", false},
      {"entry of another table", "PFX A Y 1\nSFX A 0 s .\n", false},
      {"keyword followed by more letters", "PHONEX 1\n", false},
      {"zero count", "MAP 0\n", false},
      {"count that is no number", "BREAK 1x\nBREAK -\n", false},
      {"signed count", "ICONV +1\nICONV a b\n", false},
      {"header without a count", "COMPOUNDRULE\n", false},
      {"affix header without a count", "SFX A Y\nSFX A 0 s .\n", false},
      {"damaged table after whole ones", "AF 1\nAF AB\nAM 1\nAM po:noun\nOCONV 2\nOCONV a b\n",
       false},
      {"check pattern cut short", "CHECKCOMPOUNDPATTERN 2\nCHECKCOMPOUNDPATTERN a b\n", false},
  };
  for (const AffixCase& c : cases) {
    // EXPECT rather than ASSERT, so one failing row does not hide the rows after it.
    EXPECT_EQ(affixTablesAreWhole(c.content), c.whole) << c.name;
  }
}

// The dictionaries the suite bundles are copies of these.
TEST(AffixCheckTest, RealDictionariesAreWhole) {
  // Counts the dictionaries actually read, so that a machine with none reports a skip instead of
  // an empty pass.
  int checked = 0;
  for (const char* language : {"en_US", "ru_RU"}) {
    std::string content;
    std::u16string path = fromUtf8(std::string("/usr/share/hunspell/") + language + ".aff");
    // A dictionary that cannot be read is passed over, and the other one is still tested.
    if (!systemFileSystem().readFile(path, content)) continue;
    ++checked;
    EXPECT_TRUE(affixTablesAreWhole(content)) << language;
    // Both end with a table; without its last line the count runs past the end.
    std::size_t lastLine = content.rfind('\n', content.size() - 2);
    // The search for lastLine starts before the final LF, so it finds the one that closes the line
    // before. For "a\nb\n" it starts at 2 and finds 1, and the text kept is "a\n". The last
    // table's count is unchanged but now exceeds the lines left by one.
    EXPECT_FALSE(affixTablesAreWhole(content.substr(0, lastLine + 1))) << language;
  }
  // Reached after the loop, so one readable dictionary is enough for the test to count as run.
  if (checked == 0) GTEST_SKIP() << "no system dictionaries";
}

}  // namespace
}  // namespace loomrun
