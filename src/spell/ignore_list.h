// The persistent ignore list grammar_ignore.txt beside the executable: one
// UTF-8 entry per line, listed, added to and removed from by the three
// ignore commands, and added to the loaded dictionaries by the spell check.
#ifndef LOOMRUN_SPELL_IGNORE_LIST_H_
#define LOOMRUN_SPELL_IGNORE_LIST_H_

#include <string>
#include <string_view>
#include <vector>

namespace loomrun {

class FileSystem;
class SpellDictionary;

// The entries of list content in file order: lines read in pieces of at
// most 511 bytes, trailing CR and LF removed, empty pieces skipped, nothing
// else trimmed; duplicates stay.
std::vector<std::string> parseIgnoreEntries(std::string_view content);

// A missing or unreadable file gives an empty list.
std::vector<std::string> readIgnoreEntries(const std::u16string& path, FileSystem& fileSystem);

// Adds every entry to `primary` and, when given, to `cyrillic`. A missing
// file adds nothing and reports nothing.
void loadIgnoreList(const std::u16string& path, SpellDictionary& primary,
                    SpellDictionary* cyrillic, FileSystem& fileSystem);

// Why the list cannot hold `word` (one line ending in a line feed), or
// empty when it can: a word with CR, LF or NUL, or longer than 511 bytes in
// UTF-8, is refused.
std::u16string_view unstorableIgnoreWord(const std::u16string& word);

enum class IgnoreListChange {
  Changed,
  Unchanged,    // the word was already there (add) or was not (remove)
  CannotWrite,  // the list is as it was
};

// Both hold a lock beside the list across read-modify-write. Adding appends
// one line; removing takes out the first equal entry and rewrites the list
// through a temporary file and a rename, beside the file a symbolic-link
// list leads to.
IgnoreListChange addIgnoreEntry(const std::u16string& path, const std::string& word,
                                FileSystem& fileSystem);
IgnoreListChange removeIgnoreEntry(const std::u16string& path, const std::string& word,
                                   FileSystem& fileSystem);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_IGNORE_LIST_H_
