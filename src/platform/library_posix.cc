/*
 * Loads shared libraries with dlopen and looks up their symbols. Both ways of loading end in open,
 * which checks a file named by path for missing segment data before the loader may map it.
 * openFromSearchPath tries the PATH directories one by one and hands the bare name to open last.
 * The SharedLibrary returned owns the handle and closes it when destroyed, so symbols taken from
 * it must not be used after that.
 */
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/environment.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr) ::dlclose(handle_);
}

namespace {

// pread may return less than asked, so the loop goes on until `size` bytes are in; reaching the
// end of the file first counts as failure.
bool readAt(int descriptor, void* buffer, std::size_t size, off_t offset) {
  char* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    ssize_t count = ::pread(descriptor, bytes, size, offset);
    if (count <= 0) return false;
    bytes += count;
    size -= static_cast<std::size_t>(count);
    offset += count;
  }
  return true;
}

// The loader maps a library's segments straight from the file and touches
// them, so a file cut short inside a segment (an interrupted copy) kills the
// process with SIGBUS inside dlopen. Such a file is refused beforehand; what
// is no ELF file at all is left to dlopen, which reports it cleanly.
bool segmentsBeyondEnd(const std::string& path) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // False means only that no cut was found: a file that cannot be opened goes on to dlopen, which
  // gives the reason.
  if (descriptor < 0) return false;
  bool cut = false;
  struct stat info;
  Elf64_Ehdr header;
  if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) &&
      readAt(descriptor, &header, sizeof header, 0) &&
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
      header.e_phentsize == sizeof(Elf64_Phdr)) {
    auto size = static_cast<std::uint64_t>(info.st_size);
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    if (!segments.empty() &&
        readAt(descriptor, segments.data(), segments.size() * sizeof(Elf64_Phdr),
               static_cast<off_t>(header.e_phoff))) {
      // Only PT_LOAD segments are mapped. The check subtracts because offset plus length could
      // wrap around, and the offset test before it keeps the subtraction from going below zero. In
      // a file of 1000 bytes, a segment at 800 with 300 bytes is cut, as only 200 remain.
      for (const Elf64_Phdr& segment : segments) {
        if (segment.p_type == PT_LOAD &&
            (segment.p_offset > size || segment.p_filesz > size - segment.p_offset)) {
          cut = true;
        }
      }
    }
  }
  ::close(descriptor);
  return cut;
}

}  // namespace

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::u16string& pathOrName,
                                                   std::u16string& error) {
  std::string narrow = toSystemBytes(pathOrName);
  // A name without a slash is searched for by dlopen itself, so there is no known file to check
  // yet.
  if (narrow.find('/') != std::string::npos && segmentsBeyondEnd(narrow)) {
    error = pathOrName + u": file is truncated";
    return nullptr;
  }
  ::dlerror();
  // RTLD_NOW makes unresolved functions fail here, where they can be reported, and not at their
  // first call; RTLD_LOCAL keeps the symbols from serving libraries loaded later.
  void* handle = ::dlopen(narrow.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    error = fromUtf8(reason != nullptr ? reason : "cannot be loaded");
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

// Empty PATH entries are skipped: a library is never loaded from whatever the
// current directory happens to be.
std::unique_ptr<SharedLibrary> SharedLibrary::openFromSearchPath(const std::u16string& fileName,
                                                                 std::u16string& error) {
  std::u16string searchPath = getEnvironmentVariable(u"PATH").value_or(u"");
  std::u16string firstError;
  std::size_t start = 0;
  // The last entry sets `end` to the size and `start` one past it, which ends the loop.
  while (start <= searchPath.size()) {
    std::size_t end = searchPath.find(kPathListSeparator, start);
    if (end == std::u16string::npos) end = searchPath.size();
    std::u16string directory = searchPath.substr(start, end - start);
    start = end + 1;
    if (directory.empty()) continue;
    std::u16string candidate = directory;
    if (candidate.back() != kPathSeparator) candidate += kPathSeparator;
    candidate += fileName;
    struct stat info;
    if (::stat(toSystemBytes(candidate).c_str(), &info) != 0 || S_ISDIR(info.st_mode)) continue;
    std::u16string reason;
    if (std::unique_ptr<SharedLibrary> library = open(candidate, reason)) return library;
    // A candidate that fails to load does not stop the search. The first such reason is kept and
    // wins over that of the final bare-name attempt, since it concerns a file that was really
    // found.
    if (firstError.empty()) firstError = reason;
  }
  std::u16string reason;
  if (std::unique_ptr<SharedLibrary> library = open(fileName, reason)) return library;
  error = firstError.empty() ? reason : firstError;
  return nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return ::dlsym(handle_, name);
}

}  // namespace loomrun
