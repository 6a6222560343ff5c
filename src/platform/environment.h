// Environment variables and the Windows registry.
#ifndef LOOMRUN_PLATFORM_ENVIRONMENT_H_
#define LOOMRUN_PLATFORM_ENVIRONMENT_H_

#include <optional>
#include <string>
#include <string_view>

namespace loomrun {

// The variable's value; nullopt when it is not set (an empty value is set).
std::optional<std::u16string> getEnvironmentVariable(std::u16string_view name);

// Sets the variable for this process and the children it starts.
bool setEnvironmentVariable(std::u16string_view name, std::u16string_view value);

// The user's home directory: HOME (on Windows USERPROFILE) when it is set
// and not empty, else on POSIX the password database's entry for the
// effective user; empty when neither names one.
std::u16string homeDirectory();

// The value `valueName` under HKEY_LOCAL_MACHINE\`keyPath`: REG_SZ taken
// literally, REG_EXPAND_SZ expanded; empty for anything else, for a value of
// 260 characters or more, and on POSIX, which has no registry.
std::u16string readRegistryString(std::u16string_view keyPath, std::u16string_view valueName);

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_ENVIRONMENT_H_
