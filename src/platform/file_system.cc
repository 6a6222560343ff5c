/*
 * Builds larger operations out of the FileSystem primitives: replacing a file, deleting a tree,
 * and, purely in memory, converting line ends. Both replace functions pass their own fill step to
 * one helper, which fills a temporary, renames it over the target and deletes it if either step
 * fails. The temporary's name carries the process id, which temporaryNameOwner can read back from
 * a leftover.
 */
#include "platform/file_system.h"

#include "platform/interrupts.h"
#include "platform/paths.h"

namespace loomrun {

namespace {

template <typename Fill>
bool replaceThroughTemporary(FileSystem& fileSystem, const std::u16string& path,
                             unsigned long& error, Fill fill) {
  // An interrupt waits for the rename, so no temporary is left beside the
  // file and the file is the old one or the new one.
  InterruptDeferral wholeReplacement;
  std::u16string temporary = temporaryPathBeside(path);
  if (!fill(temporary) || !fileSystem.renameFile(temporary, path, error)) {
    // deleteFile reports no code, so `error` still holds the cause from the fill or the rename.
    fileSystem.deleteFile(temporary);
    return false;
  }
  return true;
}

}  // namespace

// A name beside the target that no concurrent run shares.
std::u16string temporaryPathBeside(const std::u16string& path) {
  // With '/' as separator and process id 42, "/out/log.txt" has nameStart 5 and becomes
  // "/out/.log.txt.42.tmp".
  std::size_t separator = path.rfind(kPathSeparator);
  std::size_t nameStart = separator == std::u16string::npos ? 0 : separator + 1;
  std::string processText = std::to_string(processId());
  std::u16string temporary = path.substr(0, nameStart);
  temporary += u'.';
  temporary.append(path, nameStart);
  temporary += u'.';
  temporary.append(processText.begin(), processText.end());
  temporary += u".tmp";
  return temporary;
}

bool temporaryNameOwner(std::u16string_view name, unsigned long& processId) {
  constexpr std::u16string_view kSuffix = u".tmp";
  if (name.size() < 1 + kSuffix.size() || name[0] != u'.' ||
      name.substr(name.size() - kSuffix.size()) != kSuffix) {
    return false;
  }
  name.remove_suffix(kSuffix.size());
  std::size_t dot = name.rfind(u'.');
  // From ".log.txt.42.tmp" the text ".log.txt.42" is left, and its last dot precedes the id. A dot
  // at 0 means there is no name part; ten digits are enough for 4294967295 and keep `value` from
  // overflowing.
  if (dot == 0 || dot == std::u16string_view::npos || dot + 1 == name.size() ||
      name.size() - dot - 1 > 10) {
    return false;
  }
  unsigned long long value = 0;
  for (char16_t c : name.substr(dot + 1)) {
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + static_cast<unsigned long long>(c - u'0');
  }
  if (value > 0xFFFFFFFFull) return false;
  processId = static_cast<unsigned long>(value);
  return true;
}

bool removeTree(FileSystem& fileSystem, const std::u16string& path) {
  std::vector<DirectoryEntry> entries;
  // A plain file cannot be listed, so a failed listing leads to a plain deletion.
  if (!fileSystem.listDirectory(path, entries)) return fileSystem.deleteFile(path);
  bool removed = true;
  for (const DirectoryEntry& entry : entries) {
    std::u16string child = path + kPathSeparator + entry.name;
    // The deletion stands before `&& removed` so that an earlier failure does not skip the
    // remaining entries.
    removed = (entry.isDirectory ? removeTree(fileSystem, child) : fileSystem.deleteFile(child)) &&
              removed;
  }
  return fileSystem.removeDirectory(path) && removed;
}

bool replaceFileContent(FileSystem& fileSystem, const std::u16string& path,
                        std::string_view content, unsigned long& error) {
  return replaceThroughTemporary(fileSystem, path, error, [&](const std::u16string& temporary) {
    return fileSystem.writeFile(temporary, content, error);
  });
}

bool replaceWithCopy(FileSystem& fileSystem, const std::u16string& source,
                     const std::u16string& path, unsigned long& error) {
  return replaceThroughTemporary(fileSystem, path, error, [&](const std::u16string& temporary) {
    return fileSystem.copyFile(source, temporary, error);
  });
}

std::string toCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    // A CR already before the LF is kept: "a\r\n" becomes "a\r\r\n", which fromCrLfLineEnds turns
    // back into "a\r\n".
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string fromCrLfLineEnds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace loomrun
