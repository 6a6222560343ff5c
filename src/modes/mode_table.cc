/*
 * Decides which mode a run gets and builds the usage text, both from one constant table. Selection
 * walks the rows in order and stops at the first whose predicate accepts the options; that row may
 * then still refuse them for a missing path. The usage text takes the same rows in the order of
 * their usagePlace and fills the placeholders in their lines. Moving a row therefore changes which
 * mode wins, but not where its usage entry appears.
 */
#include "modes/mode_table.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "host/file_names.h"
#include "modes/modes.h"
#include "platform/console.h"
#include "platform/paths.h"

namespace loomrun {
namespace {

// Predicate of the last row: it accepts whatever the earlier rows declined, so a row placed after
// it could not be reached.
bool always(const RunOptions&) { return true; }

// In the order of selection: the ignore commands before everything, a
// script path only when no other mode is asked for.
constexpr Mode kModes[] = {
    {"ignore-get", [](const RunOptions& o) { return o.ignoreGet; }, nullptr, 7,
     u"  {name} -grammar_ignore_get\n"
     u"      Print all words in the ignore list.\n",
     runIgnoreGetMode, false, false, u"the ignore list"},
    {"ignore-add", [](const RunOptions& o) { return o.ignoreAdd; }, nullptr, 6,
     u"  {name} -grammar_ignore_add <word>\n"
     u"      Add <word> to the persistent ignore list.\n",
     runIgnoreAddMode},
    {"ignore-del", [](const RunOptions& o) { return o.ignoreDel; }, nullptr, 8,
     u"  {name} -grammar_ignore_del <word>\n"
     u"      Remove <word> from the ignore list.\n",
     runIgnoreDelMode},
    {"convert", [](const RunOptions& o) { return o.convert; },
     [](const RunOptions& o) -> std::u16string_view {
       // With -conv given, a missing path ends the run with this line; the options do not fall
       // through to a later row.
       if (o.inputPath.empty() || o.outputPath.empty()) return u"-conv requires -i <input> and -o <output>\n";
       return {};
     },
     4,
     u"  {name} -conv -i <input> -o <output> [-editor_path <path>]\n"
     u"      Convert <input> to <output> directly via morphex (no script execution).\n"
     u"      Format is auto-detected from file extensions.\n",
     runConvertMode, false, true},
    {"grammar-check", [](const RunOptions& o) { return o.grammarCheck; },
     [](const RunOptions& o) -> std::u16string_view {
       // Only the input is required, since the report goes to standard output.
       if (o.inputPath.empty()) return u"-grammar_check requires -i <input>\n";
       return {};
     },
     5,
     u"  {name} -grammar_check -i <input> [-grammar_lang <lang>] [-editor_path <path>]\n"
     u"      Spell-check <input>.  Prints JSON errors to stdout.\n"
     u"      Ignored words are loaded from <exeDir>{separator}grammar_ignore.txt.\n"
     u"      Default editor path: {default}\n",
     runSpellCheckMode, false, false, u"the report"},
    {"json-document",
     [](const RunOptions& o) {
       // A .json input without an output path is not refused here but passed on: with no script
       // path it ends at the usage row. With both paths given, this row wins over a script path
       // too.
       return !o.inputPath.empty() && lowerExtension(std::u16string_view(o.inputPath)) == u"json" &&
              !o.outputPath.empty();
     },
     nullptr, 3,
     u"  {name} -i <doc.json> -o <output> [-editor_path <path>] [-w work-dir]\n"
     u"      Generate a document from a simple JSON description.\n",
     runJsonDocumentMode, true, true},
    {"usage", [](const RunOptions& o) { return o.scriptPath.empty(); }, nullptr, 0, u"", runUsageMode},
    {"script-body", [](const RunOptions& o) { return !o.outputPath.empty(); }, nullptr, 2,
     u"  {name} <script.js> -o <output> [-i <input>] [-editor_path <path>] [-w work-dir]\n"
     u"      Open <input> (or create new), run JS body, save to <output>.\n",
     runScriptBodyMode, true, true},
    {"pageloom-script", always, nullptr, 1,
     u"  {name} <script.pageloom> [-editor_path <path>] [-w work-dir]\n"
     u"      Run a self-contained pageloom script.\n",
     runPageloomScriptMode, true},
};

// One pass, so that a name or path holding a placeholder stays as it is.
std::u16string filledIn(std::u16string_view text, const RunOptions& options) {
  // Needs a name of its own because the table below keeps a pointer to it.
  const std::u16string separator(1, kPathSeparator);
  const std::pair<std::u16string_view, const std::u16string*> values[] = {
      {u"{name}", &options.invocationName},
      {u"{separator}", &separator},
      {u"{default}", &options.defaultEditorPath},
  };
  std::u16string filled;
  // An inserted value is not scanned again: for {name} set to "{default}", the nine characters are
  // appended and the scan moves six on, past the placeholder in the text.
  for (std::size_t at = 0; at < text.size();) {
    bool replaced = false;
    for (const auto& [placeholder, value] : values) {
      // Near the end substr returns fewer characters, which then cannot equal the placeholder.
      if (text.substr(at, placeholder.size()) == placeholder) {
        filled += *value;
        at += placeholder.size();
        replaced = true;
        break;
      }
    }
    // Anything else, a lone brace included, is copied one character at a time.
    if (!replaced) filled += text[at++];
  }
  return filled;
}

}  // namespace

// The span views a constant with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const Mode> modeTable() { return kModes; }

const Mode* selectMode(const RunOptions& options, std::u16string& failureMessage) {
  for (const Mode& mode : kModes) {
    if (!mode.selects(options)) continue;
    if (mode.missing != nullptr) {
      std::u16string_view missing = mode.missing(options);
      if (!missing.empty()) {
        // Written only on this path; on success the caller's string is left as it was.
        failureMessage = missing;
        return nullptr;
      }
    }
    return &mode;
  }
  // The last row accepts all options, so this is reached only if the table loses that row.
  return nullptr;
}

std::u16string usageText(const RunOptions& options) {
  std::vector<const Mode*> listed;
  for (const Mode& mode : kModes) {
    // Place 0 keeps a row out of the text; the usage mode itself is such a row.
    if (mode.usagePlace != 0) listed.push_back(&mode);
  }
  // Places must be distinct, as std::sort does not keep the table order of equal ones.
  std::sort(listed.begin(), listed.end(),
            [](const Mode* a, const Mode* b) { return a->usagePlace < b->usagePlace; });
  std::u16string text = u"usage:\n";
  for (const Mode* mode : listed) {
    // Each entry ends with its own line feed, so one more makes the blank line; the first entry
    // follows "usage:" directly.
    if (mode != listed.front()) text += u"\n";
    text += filledIn(mode->usage, options);
  }
  return text;
}

// Goes to the error stream, leaving standard output empty.
void printUsage(const RunOptions& options, Console& console) { console.writeError(usageText(options)); }

}  // namespace loomrun
