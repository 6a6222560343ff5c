#include "engine_config.h"

#include <pugixml.hpp>

#include "utf8.h"

namespace inkvane {
namespace {

std::string trimmed(const std::string& text) {
  const char* space = " \t\r\n";
  size_t first = text.find_first_not_of(space);
  if (first == std::string::npos) return std::string();
  size_t last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

bool isAbsolute(const std::string& path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
  return path.size() >= 2 && path[1] == ':';
}

}  // namespace

std::string resolveAgainst(const std::string& workDirectory, const std::string& path) {
  if (path.empty() || workDirectory.empty() || isAbsolute(path)) return path;
  // A relative installation path reaches the config as the user gave it,
  // relative to the current directory; only bare names live in the work
  // directory.
  if (path.find_first_of("/\\") != std::string::npos) return path;
  std::string joined = workDirectory;
  if (joined.back() != '/' && joined.back() != '\\') joined += '/';
  return joined + path;
}

bool parseEngineConfig(const std::string& text, const std::string& workDirectory,
                       EngineConfig& config, std::string& error) {
  // The tool writes each character of the installation path as one byte, so
  // a path with accented letters arrives as ISO-8859-1 rather than UTF-8.
  std::string utf8 = isWellFormedUtf8(text) ? text : utf8FromLatin1(text);
  pugi::xml_document document;
  pugi::xml_parse_result parsed =
      document.load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) {
    error = std::string(parsed.description()) + " at offset " + std::to_string(parsed.offset);
    return false;
  }
  pugi::xml_node settings = document.child("Settings");
  if (!settings) {
    error = "the root element is not <Settings>";
    return false;
  }
  EngineConfig result;
  for (pugi::xml_node element : settings.children()) {
    if (element.type() != pugi::node_element) continue;
    std::string name = element.name();
    std::string value = pathBytesFromUtf8(trimmed(element.text().get()));
    if (name == "file" || name == "fonthoard") {
      if (value.empty()) continue;
      result.scripts.push_back(resolveAgainst(workDirectory, value));
    } else if (name == "vellum") {
      result.vellumDirectory = resolveAgainst(workDirectory, value);
    }
  }
  config = std::move(result);
  return true;
}

}  // namespace inkvane
