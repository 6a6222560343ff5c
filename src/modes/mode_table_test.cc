/*
 * Checks the mode table and the usage text built from it: the places must run without gaps,
 * placeholders must be filled once, and the printed form must equal the returned text.
 */
#include "modes/mode_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/console.h"
#include "platform/text.h"

namespace loomrun {
namespace {

TEST(UsageTest, PlaceholdersAreFilledInOnePass) {
  RunOptions options;
  // Each value holds the other's placeholder, so a second pass over filled text would change one
  // of them.
  options.invocationName = u"{default}";
  options.defaultEditorPath = u"/opt/{name}";
  std::string text = toUtf8(usageText(options));
  EXPECT_NE(text.find("  {default} -grammar_ignore_get\n"), std::string::npos);
  EXPECT_NE(text.find("      Default editor path: /opt/{name}\n"), std::string::npos);
}

TEST(ModeTableTest, EveryModeRunsAndAllButUsageAreListed) {
  std::vector<int> places;
  for (const Mode& mode : modeTable()) {
    EXPECT_NE(mode.run, nullptr) << mode.name;
    if (mode.name != "usage") places.push_back(mode.usagePlace);
  }
  std::sort(places.begin(), places.end());
  std::vector<int> expected(places.size());
  // Sorted places must be 1, 2, 3 and so on; a gap or a duplicate breaks the match.
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<int>(i) + 1;
  EXPECT_EQ(places, expected);
}

TEST(UsageTest, NamesTheInvocationInEightPlacesOnTwentySevenLines) {
  RunOptions options;
  options.invocationName = u"./tool name";
  std::string text = toUtf8(usageText(options));
  std::size_t lines = 0, names = 0;
  for (char c : text) lines += c == '\n';
  for (std::size_t at = text.find("./tool name"); at != std::string::npos;
       at = text.find("./tool name", at + 1)) {
    ++names;
  }
  // One heading, 19 lines in eight entries and seven blank lines between them make 27.
  EXPECT_EQ(lines, 27u);
  EXPECT_EQ(names, 8u);
  EXPECT_EQ(text.substr(0, 7), "usage:\n");
  EXPECT_NE(text.find("      Spell-check <input>.  Prints JSON errors to stdout.\n"),
            std::string::npos);
  RecordingConsole console;
  options.invocationName = u"x";
  printUsage(options, console);
  EXPECT_EQ(console.error, toUtf8(usageText(options)));
  EXPECT_EQ(console.output, "");
}

}  // namespace
}  // namespace loomrun
