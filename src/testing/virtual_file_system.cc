/*
 * Keeps files and directories in memory, keyed by full path, and mimics failures a disk can give.
 * Operations that change something are logged before they are checked, so a refused attempt shows
 * in operations too. addDirectory and addFile set up a test without logging or failing. Paths are
 * compared as plain strings, so they need the platform's separator and no trailing one. The bytes
 * of write, append and copy pass through store, which draws on one shared amount of free space.
 */
#include "testing/virtual_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {

namespace {

// The parent of "/a" is the empty string, as is that of a name without a separator; parentExists
// counts this empty parent as present.
std::u16string parentOf(const std::u16string& path) {
  std::size_t separator = path.rfind(kPathSeparator);
  return separator == std::u16string::npos ? std::u16string() : path.substr(0, separator);
}

// Reads from its own copy of the content, so later changes to the virtual file do not reach an
// open reader. size reports the full length even when reading will fail before the end.
class VirtualReadableFile : public ReadableFile {
 public:
  VirtualReadableFile(std::string content, std::size_t failAfter)
      : content_(std::move(content)), failAfter_(failAfter) {}
  bool size(std::uint64_t& size) override {
    size = content_.size();
    return true;
  }
  std::int64_t read(char* buffer, std::size_t capacity) override {
    // With 10 bytes, failAfter_ 4 and a capacity of 8, the first read returns 4 and the next -1.
    // Once all the content has been read the second condition is false, so the count below is 0,
    // the end of the file.
    if (position_ >= failAfter_ && position_ < content_.size()) return -1;
    std::size_t count = std::min({capacity, content_.size() - position_, failAfter_ - position_});
    std::memcpy(buffer, content_.data() + position_, count);
    position_ += count;
    return static_cast<std::int64_t>(count);
  }

 private:
  std::string content_;
  std::size_t failAfter_;
  std::size_t position_ = 0;
};

}  // namespace

std::u16string testPath(const std::string& path) {
  std::u16string wide = fromUtf8(path);
  std::replace(wide.begin(), wide.end(), u'/', kPathSeparator);
  return wide;
}

void VirtualFileSystem::addDirectory(const std::u16string& path) {
  // Climbs to the root and adds every ancestor: "/a/b" adds "/a/b" and "/a", then stops at the
  // empty parent.
  for (std::u16string directory = path; !directory.empty(); directory = parentOf(directory)) {
    directories_.insert(directory);
  }
}

void VirtualFileSystem::addFile(const std::u16string& path, std::string content) {
  addDirectory(parentOf(path));
  files_[path] = std::move(content);
}

std::string VirtualFileSystem::content(const std::u16string& path) const {
  auto found = files_.find(path);
  // A missing file and an empty one both give an empty string; exists tells them apart.
  return found == files_.end() ? std::string() : found->second;
}

bool VirtualFileSystem::failing(const std::string& operation, const std::u16string& path) const {
  // An operation may be set to fail for several paths. Copy and rename are looked up by their
  // destination, the others by the path they work on.
  auto range = failures.equal_range(operation);
  return std::any_of(range.first, range.second, [&](const auto& entry) { return entry.second == path; });
}

bool VirtualFileSystem::parentExists(const std::u16string& path) const {
  std::u16string parent = parentOf(path);
  return parent.empty() || directories_.count(parent) != 0;
}

bool VirtualFileSystem::store(std::string& file, std::string_view bytes, unsigned long& error) {
  // Stores what fits and fails for the rest, like a disk filling up: with 3 bytes left, writing 5
  // keeps 3, leaves spaceLeft at 0 and reports noSpaceError. Writing nothing succeeds even on a
  // full disk.
  std::size_t stored = std::min(bytes.size(), spaceLeft);
  file.append(bytes.substr(0, stored));
  spaceLeft -= stored;
  if (stored == bytes.size()) return true;
  error = noSpaceError;
  return false;
}

bool VirtualFileSystem::exists(const std::u16string& path) {
  return files_.count(path) != 0 || directories_.count(path) != 0;
}

std::unique_ptr<ReadableFile> VirtualFileSystem::openForSharedReading(const std::u16string& path) {
  auto found = files_.find(path);
  if (found == files_.end() || failing("read", path)) return nullptr;
  ++reads;
  auto limit = readFailsAfter.find(path);
  return std::make_unique<VirtualReadableFile>(
      found->second, limit == readFailsAfter.end() ? found->second.size() : limit->second);
}

bool VirtualFileSystem::readFile(const std::u16string& path, std::string& content) {
  auto found = files_.find(path);
  if (found == files_.end() || failing("read", path)) return false;
  ++reads;
  // A limit equal to the file's size or above it does no harm. Below it the whole read fails and
  // the caller's string stays as it was, though the attempt is counted in reads.
  if (readFailsAfter.count(path) != 0 && readFailsAfter.at(path) < found->second.size()) return false;
  content = found->second;
  return true;
}

bool VirtualFileSystem::writeFile(const std::u16string& path, std::string_view content,
                                  unsigned long& error) {
  operations.push_back("write " + toUtf8(path));
  if (failing("write", path) || !parentExists(path) || directories_.count(path) != 0 ||
      readOnly.count(path) != 0) {
    error = failureError;
    return false;
  }
  std::string& file = files_[path];
  // The old content goes only after the checks have passed; if space then runs out, the file is
  // left with the part that fitted.
  file.clear();
  return store(file, content, error);
}

bool VirtualFileSystem::createNewFile(const std::u16string& path, unsigned long& error) {
  operations.push_back("create " + toUtf8(path));
  if (failing("create", path) || !parentExists(path) || exists(path)) {
    error = failureError;
    return false;
  }
  files_[path].clear();
  return true;
}

bool VirtualFileSystem::appendFile(const std::u16string& path, std::string_view content,
                                   unsigned long& error) {
  operations.push_back("append " + toUtf8(path));
  if (failing("append", path) || !parentExists(path) || directories_.count(path) != 0 ||
      readOnly.count(path) != 0) {
    error = failureError;
    return false;
  }
  return store(files_[path], content, error);
}

bool VirtualFileSystem::copyFile(const std::u16string& from, const std::u16string& to,
                                 unsigned long& error) {
  operations.push_back("copy " + toUtf8(from) + " -> " + toUtf8(to));
  auto source = files_.find(from);
  if (source == files_.end() || failing("copy", to) || !parentExists(to) ||
      directories_.count(to) != 0 || (readOnly.count(to) != 0 && files_.count(to) != 0)) {
    error = failureError;
    return false;
  }
  // Copied before the destination is cleared, because from and to may name the same file.
  std::string bytes = source->second;
  std::string& file = files_[to];
  file.clear();
  // The copy takes over the source's read-only state, and a mark left on the destination path is
  // dropped if the source has none.
  if (readOnly.count(from) != 0) {
    readOnly.insert(to);
  } else {
    readOnly.erase(to);
  }
  return store(file, bytes, error);
}

bool VirtualFileSystem::renameFile(const std::u16string& from, const std::u16string& to,
                                   unsigned long& error) {
  operations.push_back("rename " + toUtf8(from) + " -> " + toUtf8(to));
  if (directories_.count(from) != 0) return renameDirectory(from, to, error);
  auto source = files_.find(from);
  if (source == files_.end() || failing("rename", to) || directories_.count(to) != 0) {
    error = failureError;
    return false;
  }
  std::string content = std::move(source->second);
  files_.erase(source);
  files_[to] = std::move(content);
  // A read-only destination does not stop the rename. Its mark goes with the replaced file, then
  // the source's mark, if any, moves to the new name.
  readOnly.erase(to);
  if (readOnly.erase(from) != 0) readOnly.insert(to);
  return true;
}

// A folder moves with everything in it, and only to a name nothing holds.
bool VirtualFileSystem::renameDirectory(const std::u16string& from, const std::u16string& to,
                                        unsigned long& error) {
  if (failing("rename", to) || exists(to) || !parentExists(to)) {
    error = failureError;
    return false;
  }
  // The separator at the end keeps a sibling out: moving "/a" takes "/a/c" along but not "/ab".
  std::u16string prefix = from + kPathSeparator;
  // Swaps the leading folder name: from "/a" to "/b", "/a/c.txt" becomes "/b" plus "/c.txt".
  auto moved = [&](const std::u16string& path) { return to + path.substr(from.size()); };
  // Set and map keys cannot be changed in place, so both containers are rebuilt.
  std::set<std::u16string> directories;
  for (const std::u16string& directory : directories_) {
    bool inside = directory == from || directory.rfind(prefix, 0) == 0;
    directories.insert(inside ? moved(directory) : directory);
  }
  directories_ = std::move(directories);
  std::map<std::u16string, std::string> files;
  for (auto& [path, content] : files_) {
    files[path.rfind(prefix, 0) == 0 ? moved(path) : path] = std::move(content);
  }
  files_ = std::move(files);
  return true;
}

bool VirtualFileSystem::deleteFile(const std::u16string& path) {
  operations.push_back("delete " + toUtf8(path));
  // Dropped so that a new file under this name does not start out read-only.
  readOnly.erase(path);
  return files_.erase(path) != 0;
}

std::u16string VirtualFileSystem::linkTarget(const std::u16string& path) {
  std::u16string target = path;
  // Follows a chain of links to its end; the limit stops links that form a circle. If nothing
  // exists at the end, the path is returned as given.
  for (std::size_t hops = 0; hops < 40; ++hops) {
    auto link = links.find(target);
    if (link == links.end()) break;
    target = link->second;
  }
  return exists(target) ? target : path;
}

bool VirtualFileSystem::removeDirectory(const std::u16string& path) {
  operations.push_back("rmdir " + toUtf8(path));
  std::vector<DirectoryEntry> entries;
  // A missing directory, or one whose listing is set to fail, cannot be removed either.
  if (!listDirectory(path, entries) || !entries.empty()) return false;
  directories_.erase(path);
  return true;
}

bool VirtualFileSystem::createDirectory(const std::u16string& path, unsigned long& error) {
  operations.push_back("mkdir " + toUtf8(path));
  if (failing("mkdir", path) || exists(path) || !parentExists(path)) {
    error = failureError;
    return false;
  }
  directories_.insert(path);
  return true;
}

bool VirtualFileSystem::createPrivateDirectory(const std::u16string& path, unsigned long& error) {
  bool created = createDirectory(path, error);
  // createDirectory has logged its "mkdir" entry even if it failed, so the last entry is the one
  // to rename. Failures for this call are therefore set under "mkdir".
  operations.back() = "mkdir-private " + toUtf8(path);
  return created;
}

bool VirtualFileSystem::listDirectory(const std::u16string& path,
                                      std::vector<DirectoryEntry>& entries) {
  if (directories_.count(path) == 0 || failing("list", path)) return false;
  entries.clear();
  for (const std::u16string& name : directories_) {
    // Direct children only, named without the folder and its separator: "/work/a.txt" in "/work"
    // is listed as "a.txt". Directories come before files.
    if (parentOf(name) == path) entries.push_back({name.substr(path.size() + 1), true});
  }
  for (const auto& [name, unused] : files_) {
    if (parentOf(name) == path) entries.push_back({name.substr(path.size() + 1), false});
  }
  return true;
}

}  // namespace loomrun
