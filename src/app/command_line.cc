#include "app/command_line.h"

#include "app/installation.h"
#include "host/file_names.h"
#include "platform/console.h"
#include "platform/paths.h"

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
    if (match != nullptr && match->takesValue && index + 1 >= arguments.size()) match = nullptr;
    if (match == nullptr) {
      if (!argument.empty() && argument[0] == u'-') {
        offending = argument;
        return false;
      }
      options.scriptPath = argument;
      continue;
    }
    const std::u16string* value = match->takesValue ? &arguments[++index] : nullptr;
    switch (match->option) {
      case Option::Input: options.inputPath = *value; break;
      case Option::Output: options.outputPath = *value; break;
      case Option::WorkDirectory: options.workDirectory = *value; break;
      case Option::EditorPath:
        options.editorPath = *value;
        options.editorPathGiven = true;
        break;
      case Option::GrammarLang: options.grammarLang = *value; break;
      case Option::GrammarCheck: options.grammarCheck = true; break;
      case Option::IgnoreAdd:
        options.ignoreAdd = true;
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

bool selectMode(const RunOptions& options, RunMode& mode, std::u16string& failureMessage) {
  if (options.ignoreGet) {
    mode = RunMode::IgnoreGet;
  } else if (options.ignoreAdd) {
    mode = RunMode::IgnoreAdd;
  } else if (options.ignoreDel) {
    mode = RunMode::IgnoreDel;
  } else if (options.convert) {
    if (options.inputPath.empty() || options.outputPath.empty()) {
      failureMessage = u"-conv requires -i <input> and -o <output>\n";
      return false;
    }
    mode = RunMode::Convert;
  } else if (options.grammarCheck) {
    if (options.inputPath.empty()) {
      failureMessage = u"-grammar_check requires -i <input>\n";
      return false;
    }
    mode = RunMode::GrammarCheck;
  } else if (!options.inputPath.empty() && lowerExtension(std::u16string_view(options.inputPath)) == u"json" &&
             !options.outputPath.empty()) {
    mode = RunMode::JsonDocument;
  } else if (options.scriptPath.empty()) {
    mode = RunMode::Usage;
  } else if (!options.outputPath.empty()) {
    mode = RunMode::JsBody;
  } else {
    mode = RunMode::PageloomScript;
  }
  return true;
}

std::u16string usageText(const RunOptions& options) {
  const std::u16string& n = options.invocationName;
  std::u16string separator(1, kPathSeparator);
  std::u16string text;
  text += u"usage:\n";
  text += u"  " + n + u" <script.pageloom> [-editor_path <path>] [-w work-dir]\n";
  text += u"      Run a self-contained pageloom script.\n";
  text += u"\n";
  text += u"  " + n + u" <script.js> -o <output> [-i <input>] [-editor_path <path>] [-w work-dir]\n";
  text += u"      Open <input> (or create new), run JS body, save to <output>.\n";
  text += u"\n";
  text += u"  " + n + u" -i <doc.json> -o <output> [-editor_path <path>] [-w work-dir]\n";
  text += u"      Generate a document from a simple JSON description.\n";
  text += u"\n";
  text += u"  " + n + u" -conv -i <input> -o <output> [-editor_path <path>]\n";
  text += u"      Convert <input> to <output> directly via morphex (no script execution).\n";
  text += u"      Format is auto-detected from file extensions.\n";
  text += u"\n";
  text += u"  " + n + u" -grammar_check -i <input> [-grammar_lang <lang>] [-editor_path <path>]\n";
  text += u"      Spell-check <input>.  Prints JSON errors to stdout.\n";
  text += u"      Ignored words are loaded from <exeDir>" + separator + u"grammar_ignore.txt.\n";
  text += u"      Default editor path: " + defaultEditorPath(options.exeDirectory) + u"\n";
  text += u"\n";
  text += u"  " + n + u" -grammar_ignore_add <word>\n";
  text += u"      Add <word> to the persistent ignore list.\n";
  text += u"\n";
  text += u"  " + n + u" -grammar_ignore_get\n";
  text += u"      Print all words in the ignore list.\n";
  text += u"\n";
  text += u"  " + n + u" -grammar_ignore_del <word>\n";
  text += u"      Remove <word> from the ignore list.\n";
  return text;
}

void printUsage(const RunOptions& options, Console& console) {
  console.writeError(usageText(options));
}

}  // namespace loomrun
