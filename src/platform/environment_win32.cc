/*
 * Wraps the Win32 calls for environment variables and registry strings. The callers' views are
 * first copied into strings, because the system calls need a terminator that a view need not have.
 * The lengths the system reports then decide between a value, an empty one and a buffer that was
 * too small.
 */
#include <windows.h>

#include "platform/environment.h"

namespace loomrun {

namespace {

// Both character types are 16 bits wide on Windows. The pointer is good only while `text` lives
// and stays unchanged.
const wchar_t* wide(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

// A variable's value never exceeds 32767 characters with its terminator.
constexpr DWORD kVariableCapacity = 0x7fff;
constexpr DWORD kRegistryCapacity = 260;

}  // namespace

std::optional<std::u16string> getEnvironmentVariable(std::u16string_view name) {
  std::u16string terminatedName(name);
  std::u16string buffer(kVariableCapacity, u'\0');
  ::SetLastError(ERROR_SUCCESS);
  DWORD length = ::GetEnvironmentVariableW(wide(terminatedName),
                                           reinterpret_cast<wchar_t*>(buffer.data()),
                                           kVariableCapacity);
  // A length of 0 means either an empty value or a failure; the error cleared before the call
  // tells them apart, since a success need not reset it.
  if (length == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::u16string();
  }
  if (length >= buffer.size()) {
    // Too long for the usual buffer: `length` is the size it needs.
    buffer.assign(length, u'\0');
    length = ::GetEnvironmentVariableW(wide(terminatedName),
                                       reinterpret_cast<wchar_t*>(buffer.data()),
                                       static_cast<DWORD>(buffer.size()));
    // The value can change between the two calls, so a second miss gives an empty value, not
    // nullopt.
    if (length == 0 || length >= buffer.size()) return std::u16string();
  }
  buffer.resize(length);
  return buffer;
}

bool setEnvironmentVariable(std::u16string_view name, std::u16string_view value) {
  std::u16string terminatedName(name);
  std::u16string terminatedValue(value);
  return ::SetEnvironmentVariableW(wide(terminatedName), wide(terminatedValue)) != 0;
}

std::u16string homeDirectory() { return getEnvironmentVariable(u"USERPROFILE").value_or(u""); }

std::u16string readRegistryString(std::u16string_view keyPath, std::u16string_view valueName) {
  std::u16string terminatedKey(keyPath);
  std::u16string terminatedValueName(valueName);
  HKEY key = nullptr;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide(terminatedKey), 0, KEY_READ, &key) !=
      ERROR_SUCCESS) {
    return {};
  }
  wchar_t value[kRegistryCapacity] = {};
  DWORD type = REG_SZ;
  // In bytes, not characters: 260 two-byte characters give 520. Longer data makes the query fail,
  // and the status check then returns empty.
  DWORD size = sizeof(value);
  LONG status = ::RegQueryValueExW(key, wide(terminatedValueName), nullptr, &type,
                                   reinterpret_cast<BYTE*>(value), &size);
  ::RegCloseKey(key);
  if (status != ERROR_SUCCESS) return {};

  // A value that filled the buffer without its terminator did not fit.
  std::size_t length = 0;
  while (length < kRegistryCapacity && value[length] != L'\0') ++length;
  if (length == kRegistryCapacity) return {};

  if (type == REG_SZ) return std::u16string(reinterpret_cast<const char16_t*>(value), length);
  if (type != REG_EXPAND_SZ) return {};

  wchar_t expanded[kRegistryCapacity] = {};
  DWORD expandedLength = ::ExpandEnvironmentStringsW(value, expanded, kRegistryCapacity);
  if (expandedLength == 0 || expandedLength > kRegistryCapacity) return {};
  // The count includes the terminator, so a result of 7 characters reports 8; a count above 260
  // meant that the buffer was too small.
  return std::u16string(reinterpret_cast<const char16_t*>(expanded), expandedLength - 1);
}

}  // namespace loomrun
