#include "workdir/prepare.h"

#include <memory>
#include <vector>

#include "host/decimal.h"
#include "host/file_names.h"
#include "host/host.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "workdir/engine_config.h"

namespace loomrun {

namespace {

constexpr std::string_view kSearchedDefinition = "function NativeOpenFileData(t,i,n,e){";
constexpr std::string_view kPatchedDefinition = "function NativeOpenFileData(t,i,n,e){e=e||{};";
constexpr std::size_t kCompareBlock = 65536;

std::u16string joinPath(const std::u16string& directory, std::u16string_view name) {
  std::u16string path = directory;
  path += kPathSeparator;
  path += name;
  return path;
}

void reportSourceMissing(Console& console, const std::u16string& source) {
  console.writeError(u"[setup] source not found: " + source + u"\n");
}

void reportCopyFailure(Console& console, std::u16string_view name, unsigned long error) {
  console.writeError(u"[setup] failed to copy " + std::u16string(name) + u" (error " +
                     decimalText(error) + u")\n");
}

void prepareConverter(const std::u16string& preparedDirectory, const std::u16string& editorPath,
                      FileSystem& fileSystem, Console& console) {
  std::u16string name = converterFileName();
  std::u16string source = joinPath(converterDirectory(editorPath), name);
  if (!fileSystem.exists(source)) {
    reportSourceMissing(console, source);
    return;
  }
  std::u16string target = joinPath(preparedDirectory, name);
  if (filesEqual(source, target, fileSystem)) return;
  unsigned long error = 0;
  if (!replaceWithCopy(fileSystem, source, target, error)) {
    reportCopyFailure(console, name, error);
  }
}

// Copies the tree under `source` into `destination`, naming each file that
// fails by its place under `shownDestination`; false when anything is
// missing from the copy.
bool copyTree(const std::u16string& source, const std::u16string& destination,
              const std::u16string& shownDestination, FileSystem& fileSystem, Console& console) {
  unsigned long ignored = 0;
  fileSystem.createDirectory(destination, ignored);
  std::vector<DirectoryEntry> entries;
  if (!fileSystem.listDirectory(source, entries)) return false;
  bool whole = true;
  for (const DirectoryEntry& entry : entries) {
    std::u16string from = joinPath(source, entry.name);
    std::u16string to = joinPath(destination, entry.name);
    std::u16string shown = joinPath(shownDestination, entry.name);
    if (entry.isDirectory) {
      whole = copyTree(from, to, shown, fileSystem, console) && whole;
      continue;
    }
    // A copy cut short (a full disk) must not stay: a part file would be
    // used as if whole.
    unsigned long error = 0;
    if (!replaceWithCopy(fileSystem, from, to, error)) {
      reportCopyFailure(console, shown, error);
      whole = false;
    }
  }
  return whole;
}

// The folder is copied under a temporary name and renamed into place only
// whole: it is never refreshed once it exists, so a run killed mid-copy or a
// file that failed to copy must leave no `empty` rather than a part of one.
void prepareConverterFolder(const std::u16string& preparedDirectory,
                            const std::u16string& editorPath, FileSystem& fileSystem,
                            Console& console) {
  std::u16string destination = joinPath(preparedDirectory, u"empty");
  if (fileSystem.exists(destination)) return;
  std::u16string source = joinPath(converterDirectory(editorPath), u"empty");
  if (!fileSystem.exists(source)) {
    reportSourceMissing(console, source);
    return;
  }
  std::u16string temporary = temporaryPathBeside(destination);
  removeTree(fileSystem, temporary);
  unsigned long error = 0;
  if (!copyTree(source, temporary, destination, fileSystem, console)) {
    removeTree(fileSystem, temporary);
    return;
  }
  if (!fileSystem.renameFile(temporary, destination, error)) {
    // A concurrent run that placed its copy first is no failure.
    if (!fileSystem.exists(destination)) reportCopyFailure(console, destination, error);
    removeTree(fileSystem, temporary);
  }
}

// Temporary files and folders beside the prepared items (".<name>.<process
// id>.tmp") of runs that were killed before they renamed or removed them.
void removeStaleTemporaries(const std::u16string& preparedDirectory, FileSystem& fileSystem,
                            System& system) {
  std::vector<DirectoryEntry> entries;
  if (!fileSystem.listDirectory(preparedDirectory, entries)) return;
  for (const DirectoryEntry& entry : entries) {
    unsigned long owner = 0;
    if (!temporaryNameOwner(entry.name, owner) || system.processRunning(owner)) continue;
    std::u16string path = joinPath(preparedDirectory, entry.name);
    if (entry.isDirectory) {
      removeTree(fileSystem, path);
    } else {
      fileSystem.deleteFile(path);
    }
  }
}

// The copy is made under a temporary name, so nimbet.js appears only whole
// and already patched.
void prepareNativeScript(const std::u16string& preparedDirectory, const std::u16string& editorPath,
                         FileSystem& fileSystem, Console& console) {
  constexpr std::u16string_view name = u"nimbet.js";
  std::u16string target = joinPath(preparedDirectory, name);
  if (fileSystem.exists(target)) return;
  std::u16string source = editorPath;
  for (std::u16string_view part : {u"editors", u"vellum", u"common", u"Native", u"nimbet.js"}) {
    source = joinPath(source, part);
  }
  if (!fileSystem.exists(source)) {
    reportSourceMissing(console, source);
    return;
  }
  // The patched text is written as a new file rather than over a copy: a
  // copy keeps the source's read-only state and could not be patched.
  std::string content;
  std::string patched;
  if (fileSystem.readFile(source, content)) patched = patchedNativeScript(content);
  unsigned long error = 0;
  bool placed = patched.empty() ? replaceWithCopy(fileSystem, source, target, error)
                                : replaceFileContent(fileSystem, target, patched, error);
  if (!placed) reportCopyFailure(console, name, error);
}

}  // namespace

std::u16string converterFileName() { return u"morphex" + std::u16string(kExecutableSuffix); }

void prepareWorkDirectory(const std::u16string& preparedDirectory, const std::u16string& editorPath,
                          FileSystem& fileSystem, Console& console, System& system) {
  removeStaleTemporaries(preparedDirectory, fileSystem, system);
  prepareConverter(preparedDirectory, editorPath, fileSystem, console);
  writeEngineConfig(preparedDirectory, editorPath, fileSystem, console);
  prepareConverterFolder(preparedDirectory, editorPath, fileSystem, console);
  prepareNativeScript(preparedDirectory, editorPath, fileSystem, console);
}

bool filesEqual(const std::u16string& first, const std::u16string& second, FileSystem& fileSystem) {
  std::unique_ptr<ReadableFile> firstFile = fileSystem.openForSharedReading(first);
  if (!firstFile) return false;
  std::unique_ptr<ReadableFile> secondFile = fileSystem.openForSharedReading(second);
  if (!secondFile) return false;
  std::uint64_t firstSize = 0, secondSize = 0;
  if (!firstFile->size(firstSize) || !secondFile->size(secondSize) || firstSize != secondSize) {
    return false;
  }
  std::vector<char> firstBlock(kCompareBlock), secondBlock(kCompareBlock);
  for (;;) {
    std::int64_t firstCount = firstFile->read(firstBlock.data(), kCompareBlock);
    // A failed read is no proof of equality: the copy is then refreshed.
    if (firstCount < 0) return false;
    if (firstCount == 0) return true;
    std::int64_t secondCount = secondFile->read(secondBlock.data(), kCompareBlock);
    if (secondCount != firstCount) return false;
    if (!std::equal(firstBlock.begin(), firstBlock.begin() + firstCount, secondBlock.begin())) {
      return false;
    }
  }
}

std::string patchedNativeScript(std::string_view content) {
  std::string text = fromCrLfLineEnds(content);
  std::size_t found = text.find(kSearchedDefinition);
  if (found == std::string::npos) return {};
  text.replace(found, kSearchedDefinition.size(), kPatchedDefinition);
  return toCrLfLineEnds(text);
}

}  // namespace loomrun
