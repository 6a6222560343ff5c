#include "workdir/engine_config.h"

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {

namespace {

bool isWellFormedUtf8(std::string_view bytes) {
  return toUtf8(fromUtf8(bytes)) == bytes && bytes.find('\0') == std::string_view::npos;
}

// One byte per character where the engine cannot misread it; the engine
// takes the whole file as UTF-8 when it is well-formed UTF-8, else as
// ISO-8859-1, so a one-byte form that happens to be valid UTF-8 (or a path
// with characters from U+0100 on) is written as UTF-8 instead.
std::string encodePath(const std::u16string& path) {
  std::string oneByte;
  bool fitsOneByte = true;
  bool ascii = true;
  for (char16_t c : path) {
    if (c >= 0x100) {
      fitsOneByte = false;
      break;
    }
    if (c >= 0x80) ascii = false;
    oneByte += static_cast<char>(c);
  }
  if (fitsOneByte && (ascii || !isWellFormedUtf8(oneByte))) return oneByte;
  return toUtf8(path);
}

std::string escapeMarkup(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// A byte of a name that is not UTF-8 is held as a lone surrogate
// U+DC80-U+DCFF; a one-byte or UTF-8 file cannot carry it, so it is written
// as a character reference, which the engine turns back into that byte.
std::string markupPath(const std::u16string& path) {
  std::string bytes = toLibraryPath(path);
  if (isWellFormedUtf8(bytes)) return escapeMarkup(encodePath(path));
  static const char kHexDigits[] = "0123456789ABCDEF";
  std::string out;
  std::u16string run;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char16_t c = path[i];
    bool afterHighSurrogate = i > 0 && path[i - 1] >= 0xD800 && path[i - 1] <= 0xDBFF;
    if (c < 0xDC80 || c > 0xDCFF || afterHighSurrogate) {
      run += c;
      continue;
    }
    out += escapeMarkup(toUtf8(run));
    run.clear();
    out += "&#xDC";
    out += kHexDigits[(c >> 4) & 0xF];
    out += kHexDigits[c & 0xF];
    out += ';';
  }
  return out + escapeMarkup(toUtf8(run));
}

}  // namespace

std::string engineConfigText(const std::u16string& editorPath) {
  // Only the platform's separators: on POSIX a backslash is part of a name.
  auto isSeparator = [](char16_t c) { return c == u'/' || c == kPathSeparator; };
  std::u16string normalised = editorPath;
  while (!normalised.empty() && isSeparator(normalised.back())) normalised.pop_back();
  for (char16_t& c : normalised) {
    if (isSeparator(c)) c = u'/';
  }
  std::string p = markupPath(normalised);
  std::string text;
  text += "<Settings>\n";
  text += "<file>nimbet.js</file>\n";
  text += "<file>" + p + "/editors/vellum/common/Native/dovrel.js</file>\n";
  text += "<fonthoard>" + p + "/editors/vellum/common/Fonthoard.js</fonthoard>\n";
  text += "<file>" + p + "/editors/portico/vendor/sarnex/sarnex-all-min.js</file>\n";
  text += "<vellum>" + p + "/editors/vellum</vellum>\n";
  text += "</Settings>\n";
  return text;
}

void writeEngineConfig(const std::u16string& preparedDirectory, const std::u16string& editorPath,
                       FileSystem& fileSystem, Console& console) {
  std::u16string path = preparedDirectory + kPathSeparator + std::u16string(kEngineConfigFileName);
  // Replaced whole: the engine of a concurrent run reads the old file or the
  // new one, never a truncated one.
  unsigned long error = 0;
  if (!replaceFileContent(fileSystem, path, toCrLfLineEnds(engineConfigText(editorPath)), error)) {
    console.writeError(u"[setup] cannot write Inkvane.config\n");
  }
}

}  // namespace loomrun
