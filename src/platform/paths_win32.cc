/*
 * Answers the path questions with Win32 calls that fill a fixed stack buffer, then copies the text
 * into char16_t strings. The calls report a length: zero means failure, and a length of at least
 * the capacity means the text did not fit. Both end in an empty string or false; only the
 * executable's path gets a second try with a larger buffer.
 */
#include <windows.h>

#include "platform/paths.h"

namespace loomrun {

namespace {

constexpr DWORD kPathCapacity = 260;

std::u16string fromWide(const wchar_t* text, std::size_t length) {
  return std::u16string(reinterpret_cast<const char16_t*>(text), length);
}

}  // namespace

std::u16string moduleFileName() {
  wchar_t buffer[kPathCapacity] = {};
  DWORD length = ::GetModuleFileNameW(nullptr, buffer, kPathCapacity);
  if (length == 0) return {};
  // A path cut to fit returns the capacity itself, so 259 is the longest one accepted here.
  if (length < kPathCapacity) return fromWide(buffer, length);
  // A truncated path would name some other directory; read it whole
  // instead (up to the longest path the system allows).
  std::wstring larger(32768, L'\0');
  length = ::GetModuleFileNameW(nullptr, larger.data(), static_cast<DWORD>(larger.size()));
  if (length == 0 || length >= larger.size()) return {};
  return fromWide(larger.data(), length);
}

bool fullPathName(std::u16string_view path, std::u16string& result) {
  std::u16string terminated(path);
  wchar_t buffer[kPathCapacity] = {};
  DWORD length = ::GetFullPathNameW(reinterpret_cast<const wchar_t*>(terminated.c_str()),
                                    kPathCapacity, buffer, nullptr);
  // When the buffer is too small, the length is the size needed including the terminator.
  if (length == 0 || length >= kPathCapacity) return false;
  result = fromWide(buffer, length);
  return true;
}

std::u16string pathFromDirectory(const std::u16string& directory, const std::u16string& path) {
  auto separator = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return path;
  if (path.size() >= 3 && path[1] == u':' && separator(path[2])) return path;
  if (!path.empty() && separator(path[0])) {
    // From C:\exe, \out\a becomes C:\out\a; a directory without a drive leaves the path as it is.
    return directory.size() >= 2 && directory[1] == u':' ? directory.substr(0, 2) + path : path;
  }
  return directory + u'\\' + path;
}

std::u16string temporaryDirectory() {
  wchar_t buffer[kPathCapacity] = {};
  DWORD length = ::GetTempPathW(kPathCapacity, buffer);
  if (length == 0 || length >= kPathCapacity) return {};
  return fromWide(buffer, length);
}

unsigned long processId() { return ::GetCurrentProcessId(); }

bool temporaryDirectoryShared() { return false; }

}  // namespace loomrun
