// findJsonString and resolveTemplatePath over arbitrary text, and the
// escaping of the resolved path for the template script. The input is the
// JSON file's path, a zero byte, then the JSON text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "jsondoc/json_text.h"
#include "platform/text.h"

namespace {

using namespace loomrun;

void require(bool condition) {
  if (!condition) std::abort();
}

// Undoes jsStringEscape, requiring that nothing in the literal could end
// it or its line early.
std::string unescapeScriptLiteral(std::string_view literal) {
  std::string text;
  for (std::size_t i = 0; i < literal.size(); ++i) {
    char c = literal[i];
    require(c != '"' && c != '\n' && c != '\r');
    require(literal.substr(i, 3) != "\xE2\x80\xA8" && literal.substr(i, 3) != "\xE2\x80\xA9");
    if (c != '\\') {
      text += c;
      continue;
    }
    require(i + 1 < literal.size());
    char next = literal[++i];
    if (next == 'n') {
      text += '\n';
    } else if (next == 'r') {
      text += '\r';
    } else if (next == '"' || next == '\\') {
      text += next;
    } else {
      require(next == 'u' && i + 4 < literal.size());
      std::string_view digits = literal.substr(i + 1, 4);
      require(digits == "2028" || digits == "2029");
      text += digits == "2028" ? "\xE2\x80\xA8" : "\xE2\x80\xA9";
      i += 4;
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\0');
  std::string_view pathBytes = split == std::string_view::npos ? std::string_view() : input.substr(0, split);
  std::string_view text = split == std::string_view::npos ? input : input.substr(split + 1);
  std::u16string inputPath = fromUtf8(pathBytes);

  std::string templatePath = findJsonString(text, "template");
  if (!templatePath.empty()) {
    // The value was found after a "template" key and a colon.
    require(text.find("\"template\"") != std::string_view::npos);
    std::string resolved = resolveTemplatePath(templatePath, inputPath);
    if (isAbsolutePath(templatePath)) {
      require(resolved == templatePath);
    } else {
      require(resolved.size() >= templatePath.size());
      require(resolved.compare(resolved.size() - templatePath.size(), templatePath.size(),
                               templatePath) == 0);
      std::string prefix = resolved.substr(0, resolved.size() - templatePath.size());
      require(prefix.empty() || prefix.back() == '/' || prefix.back() == '\\');
    }
    require(unescapeScriptLiteral(jsStringEscape(resolved)) == resolved);
  }

  // Decoding from any position ends at an unescaped quote or the end.
  if (!text.empty()) {
    std::size_t start = static_cast<unsigned char>(text[0]) % text.size();
    std::size_t closing = 0;
    std::string value = decodeJsonStringValue(text, start, closing);
    require(closing <= text.size());
    require(closing == text.size() || text[closing] == '"');
    require(value.size() <= closing - start + 1);
  }
  return 0;
}
