#include "spell/ignore_list.h"

#include <algorithm>
#include <memory>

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

// A line break would cut the word into several entries, a NUL would end it
// early, and a word past a line's length would read back as several.
std::u16string_view unstorableIgnoreWord(const std::u16string& word) {
  std::string utf8 = toUtf8(word);
  if (word.find(u'\0') != std::u16string::npos || utf8.find_first_of("\r\n") != std::string::npos) {
    return u"the ignore list cannot hold a word with a line break or a NUL\n";
  }
  if (utf8.size() > kPieceLength) {
    return u"the ignore list cannot hold a word longer than 511 bytes\n";
  }
  return {};
}

IgnoreListChange addIgnoreEntry(const std::u16string& path, const std::string& word,
                                FileSystem& fileSystem) {
  // Without the lock file (say, a read-only directory) the change still
  // goes ahead, as it would have without locking.
  std::unique_ptr<FileLock> lock = FileLock::acquire(path + u".lock");
  std::string existing = readListContent(path, fileSystem);
  std::vector<std::string> entries = entriesOf(existing);
  if (std::find(entries.begin(), entries.end(), word) != entries.end()) {
    return IgnoreListChange::Unchanged;
  }
  std::string line = word + std::string(kLineEnd);
  // A hand-edited list may end without a line end; the new word must not
  // run on into its last entry.
  if (!existing.empty() && existing.back() != '\n') line.insert(0, kLineEnd);
  unsigned long error = 0;
  if (!fileSystem.appendFile(path, line, error)) return IgnoreListChange::CannotWrite;
  return IgnoreListChange::Changed;
}

IgnoreListChange removeIgnoreEntry(const std::u16string& path, const std::string& word,
                                   FileSystem& fileSystem) {
  std::unique_ptr<FileLock> lock = FileLock::acquire(path + u".lock");
  std::vector<std::string> entries = entriesOf(readListContent(path, fileSystem));
  auto found = std::find(entries.begin(), entries.end(), word);
  if (found == entries.end()) return IgnoreListChange::Unchanged;
  entries.erase(found);
  std::string content;
  for (const std::string& entry : entries) {
    content += entry;
    content += kLineEnd;
  }
  unsigned long error = 0;
  // A rename would replace even a list that cannot be opened for writing;
  // such a list stays as it is.
  if (!fileSystem.appendFile(path, {}, error)) return IgnoreListChange::CannotWrite;
  // Readers see the old list or the new one, never half of either. A list
  // that is a symbolic link (shared with another installation) is replaced
  // where the link leads, so the link stays and keeps sharing it.
  if (!replaceFileContent(fileSystem, fileSystem.linkTarget(path), content, error)) {
    return IgnoreListChange::CannotWrite;
  }
  return IgnoreListChange::Changed;
}

}  // namespace loomrun
