// The engine configuration file Inkvane.config, rewritten on every
// preparation.
#ifndef LOOMRUN_WORKDIR_ENGINE_CONFIG_H_
#define LOOMRUN_WORKDIR_ENGINE_CONFIG_H_

#include <string>
#include <string_view>

namespace loomrun {

inline constexpr std::u16string_view kEngineConfigFileName = u"Inkvane.config";

class Console;
class FileSystem;

// The seven lines with LF line ends. The editor path loses its trailing
// separators, the platform's separator becomes "/" (on Windows a backslash;
// on POSIX a backslash is part of a name and stays), and "&", "<", ">" are escaped. It is
// written one byte per character when every character is below U+0100 and
// those bytes cannot be mistaken for UTF-8; otherwise as UTF-8.
std::string engineConfigText(const std::u16string& editorPath);

// Writes preparedDirectory/Inkvane.config with CR LF line ends, through a
// temporary name renamed into place; prints
// "[setup] cannot write Inkvane.config" when the file cannot be written.
void writeEngineConfig(const std::u16string& preparedDirectory, const std::u16string& editorPath,
                       FileSystem& fileSystem, Console& console);

}  // namespace loomrun

#endif  // LOOMRUN_WORKDIR_ENGINE_CONFIG_H_
