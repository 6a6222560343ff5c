// Environment variables and the installation lookup.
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

// The installation directory recorded by the system: on Windows the value
// "AppPath" under HKEY_LOCAL_MACHINE\SOFTWARE\Quillmark\Editors (REG_SZ
// literal, REG_EXPAND_SZ expanded, anything else or too long ignored); on
// POSIX the variable QUILLMARK_EDITORS_PATH taken literally. Empty when
// nothing usable is recorded.
std::u16string readInstallationPath();

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_ENVIRONMENT_H_
