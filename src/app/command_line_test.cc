#include "app/command_line.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/text.h"

namespace loomrun {
namespace {

std::vector<std::u16string> argumentsOf(std::initializer_list<const char*> list) {
  std::vector<std::u16string> arguments{u"loomrun"};
  for (const char* argument : list) arguments.push_back(fromUtf8(argument));
  return arguments;
}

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
  EXPECT_EQ(options.inputPath, u"");
  // A later positional argument replaces an earlier one.
  EXPECT_EQ(options.scriptPath, u"second.js");
  EXPECT_EQ(options.workDirectory, u"");
  EXPECT_TRUE(options.editorPathGiven);
  EXPECT_EQ(options.editorPath, u"");
  EXPECT_TRUE(options.ignoreAdd);
  EXPECT_TRUE(options.ignoreDel);
  EXPECT_EQ(options.ignoreWord, u"b");
  EXPECT_TRUE(options.convert);
  EXPECT_TRUE(options.grammarCheck);
  EXPECT_TRUE(options.ignoreGet);
  EXPECT_EQ(options.grammarLang, u"ru");
}

TEST(ParseArgumentsTest, EmptyArgumentIsAnEmptyScriptPath) {
  RunOptions options;
  options.scriptPath = u"before";
  std::u16string offending;
  ASSERT_TRUE(parseArguments(argumentsOf({""}), options, offending));
  EXPECT_EQ(options.scriptPath, u"");
}

TEST(SelectModeTest, FirstMatchingRuleWins) {
  struct Case {
    std::initializer_list<const char*> arguments;
    RunMode mode;
  } cases[] = {
      {{"-grammar_ignore_get", "-conv", "-i", "a", "-o", "b"}, RunMode::IgnoreGet},
      {{"-grammar_ignore_add", "w", "-grammar_ignore_get"}, RunMode::IgnoreGet},
      {{"-grammar_ignore_add", "w", "-grammar_ignore_del", "v"}, RunMode::IgnoreAdd},
      {{"-grammar_ignore_del", "w", "-conv"}, RunMode::IgnoreDel},
      {{"-conv", "-grammar_check", "-i", "a", "-o", "b"}, RunMode::Convert},
      {{"-grammar_check", "-i", "a.json", "-o", "b"}, RunMode::GrammarCheck},
      {{"-i", "doc.JSON", "-o", "out.docx"}, RunMode::JsonDocument},
      {{"-i", "doc.json", "-o", "out.docx", "script.js"}, RunMode::JsonDocument},
      {{"-i", "doc.json"}, RunMode::Usage},
      {{"-i", "doc.docx", "-o", "out.docx"}, RunMode::Usage},
      {{""}, RunMode::Usage},
      {{"script.pageloom", "-o", "out.docx"}, RunMode::JsBody},
      {{"a.js", "b.js", "-o", "out.docx"}, RunMode::JsBody},
      {{"script.js"}, RunMode::PageloomScript},
      {{"script.js", "-o", ""}, RunMode::PageloomScript},
  };
  for (const Case& c : cases) {
    RunOptions options;
    std::u16string offending;
    ASSERT_TRUE(parseArguments(argumentsOf(c.arguments), options, offending));
    RunMode mode = RunMode::Usage;
    std::u16string failure;
    EXPECT_TRUE(selectMode(options, mode, failure));
    EXPECT_EQ(mode, c.mode) << *c.arguments.begin();
  }
}

TEST(SelectModeTest, MissingRequiredPaths) {
  struct Case {
    std::initializer_list<const char*> arguments;
    const char* message;
  } cases[] = {
      {{"-conv", "-i", "a"}, "-conv requires -i <input> and -o <output>\n"},
      {{"-conv", "-o", "b"}, "-conv requires -i <input> and -o <output>\n"},
      {{"-conv", "-i", "", "-o", "b"}, "-conv requires -i <input> and -o <output>\n"},
      {{"-grammar_check", "-o", "b"}, "-grammar_check requires -i <input>\n"},
      {{"-grammar_check", "-i", ""}, "-grammar_check requires -i <input>\n"},
  };
  for (const Case& c : cases) {
    RunOptions options;
    std::u16string offending;
    ASSERT_TRUE(parseArguments(argumentsOf(c.arguments), options, offending));
    RunMode mode;
    std::u16string failure;
    EXPECT_FALSE(selectMode(options, mode, failure));
    EXPECT_EQ(toUtf8(failure), c.message);
  }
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
