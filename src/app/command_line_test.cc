/*
 * Checks how argument lists become options and how options pick a mode. Lists are written as UTF-8
 * literals and converted by one helper, and the table-driven tests start each row with fresh
 * options. The mode tests run the real parser first, so a row covers the path from the command
 * line to the mode name or the failure message.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include "modes/mode_table.h"

#include "platform/text.h"

namespace loomrun {
namespace {

// Puts an invocation name in slot 0, because parsing starts at index 1. {"-o"} becomes {"loomrun",
// "-o"}.
std::vector<std::u16string> argumentsOf(std::initializer_list<const char*> list) {
  std::vector<std::u16string> arguments{u"loomrun"};
  for (const char* argument : list) arguments.push_back(fromUtf8(argument));
  return arguments;
}

// Rows with a value option in last place fail for want of a value. "-I" shows that case matters,
// and the last row that parsing stops at the first bad argument: "--conv" is reported and "-y" is
// not reached.
TEST(ParseArgumentsTest, UnrecognisedOptionsNameTheArgument) {
  struct Case {
    std::initializer_list<const char*> arguments;
    const char* offending;
  } cases[] = {
      {{"-o"}, "-o"},
      {{"x.js", "-i"}, "-i"},
      {{"-w"}, "-w"},
      {{"-editor_path"}, "-editor_path"},
      {{"-grammar_lang"}, "-grammar_lang"},
      {{"-grammar_ignore_add"}, "-grammar_ignore_add"},
      {{"-grammar_ignore_del"}, "-grammar_ignore_del"},
      {{"-I", "in.docx"}, "-I"},
      {{"-x", "s.js", "-o", "out.docx"}, "-x"},
      {{"s.js", "-o", "out.docx", "-x"}, "-x"},
      {{"-"}, "-"},
      {{"-conv", "-i", "a", "--conv", "-y"}, "--conv"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    std::u16string offending;
    // The expected argument is printed on failure because it tells which row broke.
    EXPECT_FALSE(parseArguments(argumentsOf(c.arguments), options, offending)) << c.offending;
    EXPECT_EQ(toUtf8(offending), c.offending);
  }
}

TEST(ParseArgumentsTest, ValuesAndFlags) {
  RunOptions options;
  std::u16string offending;
  ASSERT_TRUE(parseArguments(argumentsOf({"-o", "-i", "first.js", "second.js", "-w", "",
                                          "-editor_path", "", "-grammar_ignore_add", "a",
                                          "-grammar_ignore_del", "b", "-conv", "-grammar_check",
                                          "-grammar_lang", "ru", "-grammar_ignore_get"}),
                             options, offending));
  // A value option takes the next argument whatever it is.
  EXPECT_EQ(options.outputPath, u"-i");
  // "-i" was used up as the value of "-o", so no input option was seen and "first.js" became a
  // positional argument.
  EXPECT_EQ(options.inputPath, u"");
  // A later positional argument replaces an earlier one.
  EXPECT_EQ(options.scriptPath, u"second.js");
  EXPECT_EQ(options.workDirectory, u"");
  // The path given is empty, so only this flag shows that the option was there.
  EXPECT_TRUE(options.editorPathGiven);
  EXPECT_EQ(options.editorPath, u"");
  EXPECT_TRUE(options.ignoreAdd);
  EXPECT_TRUE(options.ignoreDel);
  // "a" was stored first and then replaced by the word of the later delete option, though both
  // flags stay set.
  EXPECT_EQ(options.ignoreWord, u"b");
  EXPECT_TRUE(options.convert);
  EXPECT_TRUE(options.grammarCheck);
  EXPECT_TRUE(options.ignoreGet);
  EXPECT_EQ(options.grammarLang, u"ru");
}

TEST(ParseArgumentsTest, EmptyArgumentIsAnEmptyScriptPath) {
  RunOptions options;
  // A value set beforehand proves that the empty argument overwrites the path instead of being
  // skipped.
  options.scriptPath = u"before";
  std::u16string offending;
  ASSERT_TRUE(parseArguments(argumentsOf({""}), options, offending));
  EXPECT_EQ(options.scriptPath, u"");
}

// Rows that satisfy several modes fix the order: ignore-get, ignore-add, ignore-del, convert,
// grammar-check, json-document, script-body. An empty path counts as not given, so "script.js"
// with "-o" and "" gives pageloom-script. "doc.JSON" shows that the extension is matched without
// regard to case.
TEST(SelectModeTest, FirstMatchingRuleWinsOnceItsPathsAreGiven) {
  // A mode that lacks a required path selects nothing and says which.
  struct Case {
    std::initializer_list<const char*> arguments;
    // Empty when no mode may be selected; the message then says what is missing.
    std::string_view mode;
    const char* message;
  } cases[] = {
      {{"-grammar_ignore_get", "-conv", "-i", "a", "-o", "b"}, "ignore-get", ""},
      {{"-grammar_ignore_add", "w", "-grammar_ignore_get"}, "ignore-get", ""},
      {{"-grammar_ignore_add", "w", "-grammar_ignore_del", "v"}, "ignore-add", ""},
      {{"-grammar_ignore_del", "w", "-conv"}, "ignore-del", ""},
      {{"-conv", "-grammar_check", "-i", "a", "-o", "b"}, "convert", ""},
      {{"-grammar_check", "-i", "a.json", "-o", "b"}, "grammar-check", ""},
      {{"-i", "doc.JSON", "-o", "out.docx"}, "json-document", ""},
      {{"-i", "doc.json", "-o", "out.docx", "script.js"}, "json-document", ""},
      {{"-i", "doc.json"}, "usage", ""},
      {{"-i", "doc.docx", "-o", "out.docx"}, "usage", ""},
      {{""}, "usage", ""},
      {{"script.pageloom", "-o", "out.docx"}, "script-body", ""},
      {{"a.js", "b.js", "-o", "out.docx"}, "script-body", ""},
      {{"script.js"}, "pageloom-script", ""},
      {{"script.js", "-o", ""}, "pageloom-script", ""},
      {{"-conv", "-i", "a"}, "", "-conv requires -i <input> and -o <output>\n"},
      {{"-conv", "-o", "b"}, "", "-conv requires -i <input> and -o <output>\n"},
      {{"-conv", "-i", "", "-o", "b"}, "", "-conv requires -i <input> and -o <output>\n"},
      {{"-grammar_check", "-o", "b"}, "", "-grammar_check requires -i <input>\n"},
      {{"-grammar_check", "-i", ""}, "", "-grammar_check requires -i <input>\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    std::u16string offending;
    // Stops the test if parsing fails, since the mode would otherwise be chosen from half-filled
    // options.
    ASSERT_TRUE(parseArguments(argumentsOf(c.arguments), options, offending));
    std::u16string failure;
    const Mode* mode = selectMode(options, failure);
    // A null mode is compared as "", which keeps failing rows in the same table. Printing the
    // first argument relies on every row having at least one.
    EXPECT_EQ(mode != nullptr ? mode->name : "", c.mode) << *c.arguments.begin();
    // Compared for successful rows too, so selecting a mode must leave the message empty.
    EXPECT_EQ(toUtf8(failure), c.message) << *c.arguments.begin();
  }
}

}  // namespace
}  // namespace loomrun
