/*
 * Lists, adds and removes words of the ignore list file and turns each outcome into console text
 * and an exit status. Adding and removing share changeList, which takes the list operation as a
 * function pointer and both possible success messages ready made. Listing prints the entries as
 * read and returns 0 in every case.
 */
#include <string>

#include "modes/modes.h"
#include "platform/console.h"
#include "platform/text.h"
#include "spell/ignore_list.h"

namespace loomrun {
namespace {

// Adds or removes the word after checking that the list can hold it, then
// says what happened: 0, or 1 when nothing could be stored.
int changeList(const RunOptions& options, Host& host,
               IgnoreListChange (*change)(const std::u16string&, const std::string&, FileSystem&),
               const std::string& unchangedLine, const std::string& changedLine) {
  // An empty refusal means that the word can be stored. Otherwise the function returns before
  // `change` is called, so the list stays untouched.
  std::u16string_view refusal = unstorableIgnoreWord(options.ignoreWord);
  if (!refusal.empty()) {
    host.console.writeError(std::u16string(refusal));
    return 1;
  }
  switch (change(options.ignoreListPath, toUtf8(options.ignoreWord), host.fileSystem)) {
    // Nothing to change is a success: adding a word already listed or removing an absent one gives
    // 0.
    case IgnoreListChange::Unchanged:
      host.console.writeOutputBytes(unchangedLine);
      return 0;
    case IgnoreListChange::CannotWrite:
      host.console.writeError(u"cannot open ignore file: " + options.ignoreListPath + u"\n");
      return 1;
    case IgnoreListChange::Changed:
      break;
  }
  host.console.writeOutputBytes(changedLine);
  return 0;
}

}  // namespace

int runIgnoreGetMode(const RunOptions& options, Host& host) {
  std::string listing;
  for (const std::string& entry : readIgnoreEntries(options.ignoreListPath, host.fileSystem)) {
    listing += entry;
    listing += '\n';
  }
  host.console.writeOutputBytes(listing);
  return 0;
}

int runIgnoreAddMode(const RunOptions& options, Host& host) {
  std::string word = toUtf8(options.ignoreWord);
  return changeList(options, host, addIgnoreEntry, "'" + word + "' is already in the ignore list\n",
                    "added '" + word + "' to ignore list\n");
}

int runIgnoreDelMode(const RunOptions& options, Host& host) {
  std::string word = toUtf8(options.ignoreWord);
  return changeList(options, host, removeIgnoreEntry, "'" + word + "' not found in ignore list\n",
                    "removed '" + word + "' from ignore list\n");
}

}  // namespace loomrun
