// inlineImages over arbitrary text, against a small virtual file system
// holding pictures at absolute paths. The result is compared with a direct
// reading of the rules: keys, colons and kept values copied, blanks after
// "src" and after its colon dropped, readable absolute paths replaced by
// data URIs of their bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "host/file_names.h"
#include "jsondoc/image_inlining.h"
#include "jsondoc/json_text.h"
#include "platform/console.h"
#include "platform/text.h"
#include "testing/virtual_file_system.h"

namespace {

using namespace loomrun;

// Built on the first call and kept for the life of the process, so the setup is not repeated for
// each input.
VirtualFileSystem& pictures() {
  static VirtualFileSystem* files = [] {
    auto* made = new VirtualFileSystem;
    // The explicit length keeps the zero bytes, at the first of which a plain literal would end.
    made->addFile(u"/p/a.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    // Sizes 0, 1, 2 and 3 go through each Base64 padding case: "x" becomes "eA==" and "abc"
    // becomes "YWJj".
    made->addFile(u"/p/e.gif", "");
    made->addFile(u"/p/one.jpg", "x");
    made->addFile(u"/p/two.svg", "<s");
    made->addFile(u"/p/three.bmp", "abc");
    // In JSON text this name is reached only through escapes, which ties the lookup to the decoded
    // value.
    made->addFile(u"/p/\"q\\.webp", "quoted name");
    made->addFile(u"C:a.png", "drive relative");
    made->addFile(u"C:\\p\\photo.JPG", std::string(1000, '\xff'));
    made->addDirectory(u"/p/folder.png");
    return made;
  }();
  return *files;
}

// Wider than JSON's own white space: vertical tab and form feed count too.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Takes the decoded value, not the text as written. The prefixes are matched with their case.
bool keptAsWritten(const std::string& value) {
  if (value.empty()) return true;
  for (std::string_view prefix : {"http://", "https://", "data:", "file://"}) {
    if (value.compare(0, prefix.size(), prefix) == 0) return true;
  }
  return !isAbsolutePath(value);
}

std::string expected(std::string_view text, VirtualFileSystem& files) {
  std::string out;
  std::size_t p = 0;
  const std::string_view key = "\"src\"";
  while (p < text.size()) {
    std::size_t found = text.find(key, p);
    if (found == std::string_view::npos) {
      out.append(text.substr(p));
      return out;
    }
    out.append(text.substr(p, found - p + key.size()));
    p = found + key.size();
    while (p < text.size() && isBlank(text[p])) ++p;
    if (p >= text.size()) return out;
    // The blanks are already dropped and the character at p is not yet copied, so the search
    // resumes there: "src" , becomes "src", with the comma kept.
    if (text[p] != ':') continue;
    out += ':';
    ++p;
    while (p < text.size() && isBlank(text[p])) ++p;
    if (p >= text.size()) return out;
    if (text[p] != '"') continue;
    std::size_t start = p + 1;
    std::size_t closing = 0;
    std::string value = decodeJsonStringValue(text, start, closing);
    // Steps over the closing quote; for a string that never closes, p stops at the end of the
    // text.
    p = closing < text.size() ? closing + 1 : text.size();
    std::string bytes;
    // A name with a zero byte is never looked up; its value is kept.
    if (!keptAsWritten(value) && value.find('\0') == std::string::npos &&
        files.readFile(fromUtf8(value), bytes)) {
      out += "\"data:";
      out += mimeTypeForExtension(lowerExtension(std::string_view(value)));
      out += ";base64,";
      out += base64Encode(bytes);
      out += '"';
    } else {
      out += '"';
      // Copies the raw text, not the decoded value, so escapes stay as written. The closing quote
      // is added even where the text had none.
      out.append(text.substr(start, closing - start));
      out += '"';
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  RecordingConsole console;
  std::string result = inlineImages(text, pictures(), console);
  if (result != expected(text, pictures())) std::abort();
  return 0;
}
