/*
 * Pins the report byte for byte, from the escaping of single strings up to what reaches the
 * console. The expected texts are written out in full, so a change of indentation, key order or
 * comma placement fails here. Non-ASCII text is spelled as hex bytes, which keeps the comparison
 * independent of the source file's encoding.
 */
#include "spell/spell_report.h"

#include <gtest/gtest.h>

#include "platform/console.h"

namespace loomrun {
namespace {

TEST(JsonEscapeTest, EscapesOnlyTheFiveBytes) {
  EXPECT_EQ(jsonEscape(""), "");
  // Eleven bytes go in and sixteen come out, one backslash more for each of the five escaped
  // bytes.
  EXPECT_EQ(jsonEscape("a\"b\\c\nd\re\tf"), "a\\\"b\\\\c\\nd\\re\\tf");
  // Other control bytes, '/', and multi-byte UTF-8 pass unchanged.
  EXPECT_EQ(jsonEscape("\x01\x1F/\x7F\xD0\xBF\xF0\x9F\x98\x80"),
            "\x01\x1F/\x7F\xD0\xBF\xF0\x9F\x98\x80");
}

TEST(SpellReportTest, EmptyList) { EXPECT_EQ(formatSpellReport({}), "[\n]\n"); }

// A sole record is also the last one, so its brace has no comma after it.
TEST(SpellReportTest, OneRecordWithoutSuggestions) {
  EXPECT_EQ(formatSpellReport({{3, 14, "xqz", {}}}),
            "[\n"
            "  {\n"
            "    \"line\": 3,\n"
            "    \"col\": 14,\n"
            "    \"word\": \"xqz\",\n"
            "    \"suggestions\": []\n"
            "  }\n"
            "]\n");
}

TEST(SpellReportTest, ThreeRecordsEscapesAndCyrillicBytes) {
  // The records cover a first, a middle and a last position. The last has the largest 32-bit
  // signed value as its column and, in its suggestions, a quote, a backslash and a tab to escape.
  std::vector<SpellError> errors = {
      {1, 7, "wrld", {"world", "weld"}},
      {2, 1, "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD0\xB4",
       {"\xD0\xBF\xD1\x80\xD0\xB5\xD0\xB4"}},
      {12, 2147483647, "it's", {"say \"hi\"", "back\\slash", "tab\there"}},
  };
  EXPECT_EQ(formatSpellReport(errors),
            "[\n"
            "  {\n"
            "    \"line\": 1,\n"
            "    \"col\": 7,\n"
            "    \"word\": \"wrld\",\n"
            "    \"suggestions\": [\"world\", \"weld\"]\n"
            "  },\n"
            "  {\n"
            "    \"line\": 2,\n"
            "    \"col\": 1,\n"
            "    \"word\": \"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD0\xB4\",\n"
            "    \"suggestions\": [\"\xD0\xBF\xD1\x80\xD0\xB5\xD0\xB4\"]\n"
            "  },\n"
            "  {\n"
            "    \"line\": 12,\n"
            "    \"col\": 2147483647,\n"
            "    \"word\": \"it's\",\n"
            "    \"suggestions\": [\"say \\\"hi\\\"\", \"back\\\\slash\", \"tab\\there\"]\n"
            "  }\n"
            "]\n");
}

TEST(SpellReportTest, PrintsAsBytesOnStandardOutput) {
  RecordingConsole console;
  printSpellReport({{1, 1, "\xD0\xB0", {}}}, console);
  // The layout is pinned above, so the expected value may come from the formatter; what counts
  // here is that the bytes go to standard output and none to standard error.
  EXPECT_EQ(console.output, formatSpellReport({{1, 1, "\xD0\xB0", {}}}));
  EXPECT_EQ(console.error, "");
}

}  // namespace
}  // namespace loomrun
