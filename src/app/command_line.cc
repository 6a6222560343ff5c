/*
 * Turns the argument list into RunOptions in one pass from left to right. Each argument is looked
 * up by exact name in a table that also says whether the next argument belongs to it. What the
 * table does not know is an error if it starts with a dash and the script path otherwise. Fields
 * are written as the pass goes, so a false return leaves the options before the offending one
 * already set. Whether the options make sense together is not judged here.
 */
#include "app/command_line.h"

namespace loomrun {

namespace {

enum class Option {
  Input,
  Output,
  WorkDirectory,
  EditorPath,
  GrammarLang,
  GrammarCheck,
  IgnoreAdd,
  IgnoreGet,
  IgnoreDel,
  Convert,
};

struct OptionName {
  std::u16string_view name;
  Option option;
  // Must agree with the switch in parseArguments: a case that reads *value needs true here,
  // because with false the pointer is null.
  bool takesValue;
};

constexpr OptionName kOptions[] = {
    {u"-i", Option::Input, true},
    {u"-o", Option::Output, true},
    {u"-w", Option::WorkDirectory, true},
    {u"-editor_path", Option::EditorPath, true},
    {u"-grammar_lang", Option::GrammarLang, true},
    {u"-grammar_check", Option::GrammarCheck, false},
    {u"-grammar_ignore_add", Option::IgnoreAdd, true},
    {u"-grammar_ignore_get", Option::IgnoreGet, false},
    {u"-grammar_ignore_del", Option::IgnoreDel, true},
    {u"-conv", Option::Convert, false},
};

}  // namespace

bool parseArguments(const std::vector<std::u16string>& arguments, RunOptions& options,
                    std::u16string& offending) {
  for (std::size_t index = 1; index < arguments.size(); ++index) {
    const std::u16string& argument = arguments[index];
    const OptionName* match = nullptr;
    for (const OptionName& candidate : kOptions) {
      if (argument == candidate.name) {
        match = &candidate;
        break;
      }
    }
    // A value option at the end is treated as unmatched. With {"loomrun", "-o"}, index is 1 and 1
    // + 1 >= 2, so "-o" falls into the branch below and is reported.
    if (match != nullptr && match->takesValue && index + 1 >= arguments.size()) match = nullptr;
    if (match == nullptr) {
      // An empty argument passes as a script path, while a lone "-" is an error.
      if (!argument.empty() && argument[0] == u'-') {
        offending = argument;
        return false;
      }
      options.scriptPath = argument;
      continue;
    }
    // Advancing index here keeps the loop from reading the value as an option of its own, even
    // when it starts with a dash. The check above guarantees that the element exists.
    const std::u16string* value = match->takesValue ? &arguments[++index] : nullptr;
    switch (match->option) {
      case Option::Input: options.inputPath = *value; break;
      case Option::Output: options.outputPath = *value; break;
      case Option::WorkDirectory: options.workDirectory = *value; break;
      case Option::EditorPath:
        options.editorPath = *value;
        // Records that the option was present, which an empty path alone could not tell.
        options.editorPathGiven = true;
        break;
      case Option::GrammarLang: options.grammarLang = *value; break;
      case Option::GrammarCheck: options.grammarCheck = true; break;
      case Option::IgnoreAdd:
        options.ignoreAdd = true;
        // Adding and deleting share this field, so when both are given both flags are set and the
        // later word stays.
        options.ignoreWord = *value;
        break;
      case Option::IgnoreGet: options.ignoreGet = true; break;
      case Option::IgnoreDel:
        options.ignoreDel = true;
        options.ignoreWord = *value;
        break;
      case Option::Convert: options.convert = true; break;
    }
  }
  return true;
}

}  // namespace loomrun
