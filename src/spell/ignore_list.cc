#include "spell/ignore_list.h"

#include <algorithm>
#include <memory>

#include "platform/console.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "spell/dictionary.h"

namespace loomrun {

namespace {

// Lines are read into a 512-byte buffer: at most 511 bytes per piece.
constexpr std::size_t kPieceLength = 511;

#ifdef _WIN32
constexpr std::string_view kLineEnd = "\r\n";
#else
constexpr std::string_view kLineEnd = "\n";
#endif

// Why the list cannot hold the word, or empty when it can: a line break
// would cut it into several entries, a NUL would end it early, and a word
// past a line's length would read back as several.
std::u16string_view unstorableWord(const std::u16string& word, const std::string& utf8) {
  if (word.find(u'\0') != std::u16string::npos || utf8.find_first_of("\r\n") != std::string::npos) {
    return u"the ignore list cannot hold a word with a line break or a NUL\n";
  }
  if (utf8.size() > kPieceLength) {
    return u"the ignore list cannot hold a word longer than 511 bytes\n";
  }
  return {};
}

void reportCannotOpen(Host& host, const RunOptions& options) {
  host.console.writeError(u"cannot open ignore file: " + options.ignoreListPath + u"\n");
}

// The list's bytes as stored; empty when the file is missing or unreadable.
std::string readListContent(const std::u16string& path, FileSystem& fileSystem) {
  std::string content;
  if (!fileSystem.readFile(path, content)) return {};
  return content;
}

// Read as text: on Windows CR LF comes back as LF.
std::vector<std::string> entriesOf(std::string content) {
#ifdef _WIN32
  content = fromCrLfLineEnds(content);
#endif
  return parseIgnoreEntries(content);
}

}  // namespace

std::vector<std::string> parseIgnoreEntries(std::string_view content) {
  std::vector<std::string> entries;
  std::size_t position = 0;
  while (position < content.size()) {
    std::size_t limit = std::min(content.size(), position + kPieceLength);
    std::size_t newline = content.find('\n', position);
    std::size_t end = newline != std::string_view::npos && newline < limit ? newline + 1 : limit;
    std::string_view piece = content.substr(position, end - position);
    position = end;
    // A NUL byte ends the piece as it would end a C string.
    piece = piece.substr(0, piece.find('\0'));
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
    if (!piece.empty()) entries.emplace_back(piece);
  }
  return entries;
}

std::vector<std::string> readIgnoreEntries(const std::u16string& path, FileSystem& fileSystem) {
  return entriesOf(readListContent(path, fileSystem));
}

void loadIgnoreList(const std::u16string& path, SpellDictionary& primary,
                    SpellDictionary* cyrillic, FileSystem& fileSystem) {
  for (const std::string& entry : readIgnoreEntries(path, fileSystem)) {
    primary.add(entry);
    if (cyrillic != nullptr) cyrillic->add(entry);
  }
}

int runIgnoreCommand(RunOptions& options, Host& host) {
  FileSystem& fileSystem = host.fileSystem;
  std::string word = toUtf8(options.ignoreWord);

  if (options.ignoreGet) {
    std::string listing;
    for (const std::string& entry : readIgnoreEntries(options.ignoreListPath, fileSystem)) {
      listing += entry;
      listing += '\n';
    }
    host.console.writeOutputBytes(listing);
    return 0;
  }

  std::u16string_view refusal = unstorableWord(options.ignoreWord, word);
  if (!refusal.empty()) {
    host.console.writeError(std::u16string(refusal));
    return 1;
  }

  // Without the lock file (say, a read-only directory) the command still
  // runs, as it would have without locking.
  std::unique_ptr<FileLock> lock = FileLock::acquire(options.ignoreListPath + u".lock");
  std::string existing = readListContent(options.ignoreListPath, fileSystem);
  std::vector<std::string> entries = entriesOf(existing);
  auto found = std::find(entries.begin(), entries.end(), word);

  if (options.ignoreAdd) {
    if (found != entries.end()) {
      host.console.writeOutputBytes("'" + word + "' is already in the ignore list\n");
      return 0;
    }
    std::string line = word + std::string(kLineEnd);
    // A hand-edited list may end without a line end; the new word must not
    // run on into its last entry.
    if (!existing.empty() && existing.back() != '\n') line.insert(0, kLineEnd);
    unsigned long error = 0;
    if (!fileSystem.appendFile(options.ignoreListPath, line, error)) {
      reportCannotOpen(host, options);
      return 1;
    }
    host.console.writeOutputBytes("added '" + word + "' to ignore list\n");
    return 0;
  }

  if (found == entries.end()) {
    host.console.writeOutputBytes("'" + word + "' not found in ignore list\n");
    return 0;
  }
  entries.erase(found);
  std::string content;
  for (const std::string& entry : entries) {
    content += entry;
    content += kLineEnd;
  }
  unsigned long error = 0;
  // A rename would replace even a list that cannot be opened for writing;
  // such a list stays as it is.
  if (!fileSystem.appendFile(options.ignoreListPath, {}, error)) {
    reportCannotOpen(host, options);
    return 1;
  }
  // Readers see the old list or the new one, never half of either. A list
  // that is a symbolic link (shared with another installation) is replaced
  // where the link leads, so the link stays and keeps sharing it.
  if (!replaceFileContent(fileSystem, fileSystem.linkTarget(options.ignoreListPath), content,
                          error)) {
    reportCannotOpen(host, options);
    return 1;
  }
  host.console.writeOutputBytes("removed '" + word + "' from ignore list\n");
  return 0;
}

}  // namespace loomrun
