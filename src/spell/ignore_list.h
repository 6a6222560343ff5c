// The persistent ignore list grammar_ignore.txt beside the executable: one
// UTF-8 entry per line, listed, added to and removed from by the three
// ignore commands, and added to the loaded dictionaries by the spell check.
#ifndef LOOMRUN_SPELL_IGNORE_LIST_H_
#define LOOMRUN_SPELL_IGNORE_LIST_H_

#include <string>
#include <string_view>
#include <vector>

#include "host/host.h"
#include "host/run_options.h"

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

// -grammar_ignore_get / _add / _del on options.ignoreListPath with
// options.ignoreWord. Add and delete hold a lock beside the list across
// read-modify-write; delete rewrites through a temporary file and a rename,
// beside the file a symbolic-link list leads to. Add and delete refuse, with
// one line and nothing written, a word the list cannot hold: one with CR, LF
// or NUL, or longer than 511 bytes in UTF-8. 0, or 1 for such a word or
// when the list cannot be written.
int runIgnoreCommand(RunOptions& options, Host& host);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_IGNORE_LIST_H_
