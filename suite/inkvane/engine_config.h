// Inkvane.config: the scripts the engine loads into every JavaScript context
// and the folders it works with, read from the work directory.
#ifndef INKVANE_ENGINE_CONFIG_H_
#define INKVANE_ENGINE_CONFIG_H_

#include <string>
#include <vector>

namespace inkvane {

struct EngineConfig {
  // Script files in the order the config names them (<file> and
  // <fonthoard> elements), as absolute UTF-8 paths.
  std::vector<std::string> scripts;
  // The <vellum> folder; empty when the config names none.
  std::string vellumDirectory;
};

// Parses the config text. Bare file names, such as "nimbet.js", are taken
// from `workDirectory`; other relative paths are left relative to the
// current directory (the tool writes a relative installation path as given). The text may be UTF-8 or one byte per
// character (ISO-8859-1); entities are decoded. False with `error` set when
// the text is not XML or its root is not <Settings>.
bool parseEngineConfig(const std::string& text, const std::string& workDirectory,
                       EngineConfig& config, std::string& error);

// `workDirectory` joined with a bare file name; any other path, and any path
// when the directory is empty, is returned unchanged.
std::string resolveAgainst(const std::string& workDirectory, const std::string& path);

}  // namespace inkvane

#endif  // INKVANE_ENGINE_CONFIG_H_
