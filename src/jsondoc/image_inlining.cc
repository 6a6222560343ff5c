#include "jsondoc/image_inlining.h"

#include "app/paths.h"
#include "jsondoc/json_text.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/text.h"

namespace loomrun {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kSrcKey = "\"src\"";

bool isScanWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isLeftAsWritten(std::string_view value) {
  if (value.empty()) return true;
  for (std::string_view prefix : {"http://", "https://", "data:", "file://"}) {
    if (value.substr(0, prefix.size()) == prefix) return true;
  }
  return !isAbsolutePath(value);
}

}  // namespace

void appendBase64(std::string& out, std::string_view bytes) {
  std::size_t whole = bytes.size() / 3 * 3;
  std::size_t at = out.size();
  out.resize(at + (bytes.size() + 2) / 3 * 4);
  char* target = out.data() + at;
  const unsigned char* source = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < whole; i += 3) {
    unsigned group = (unsigned(source[i]) << 16) | (unsigned(source[i + 1]) << 8) | source[i + 2];
    target[0] = kBase64Alphabet[(group >> 18) & 63];
    target[1] = kBase64Alphabet[(group >> 12) & 63];
    target[2] = kBase64Alphabet[(group >> 6) & 63];
    target[3] = kBase64Alphabet[group & 63];
    target += 4;
  }
  std::size_t left = bytes.size() - whole;
  if (left > 0) {
    unsigned group = unsigned(source[whole]) << 16;
    if (left == 2) group |= unsigned(source[whole + 1]) << 8;
    target[0] = kBase64Alphabet[(group >> 18) & 63];
    target[1] = kBase64Alphabet[(group >> 12) & 63];
    target[2] = left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    target[3] = '=';
  }
}

std::string base64Encode(std::string_view bytes) {
  std::string encoded;
  appendBase64(encoded, bytes);
  return encoded;
}

std::string_view mimeTypeForExtension(std::string_view extension) {
  if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "bmp") return "image/bmp";
  if (extension == "webp") return "image/webp";
  if (extension == "svg") return "image/svg+xml";
  return "image/png";
}

std::string inlineImages(std::string_view text, FileSystem& fileSystem, Console& console) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size());
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t found = text.size() - p < kSrcKey.size() ? std::string_view::npos : text.find(kSrcKey, p);
    if (found == std::string_view::npos) {
      out.append(text, p);
      break;
    }
    out.append(text, p, found - p);
    out += kSrcKey;
    p = found + kSrcKey.size();
    while (p < text.size() && isScanWhiteSpace(text[p])) ++p;
    if (p >= text.size()) break;
    if (text[p] != ':') continue;
    out += ':';
    ++p;
    while (p < text.size() && isScanWhiteSpace(text[p])) ++p;
    if (p >= text.size()) break;
    if (text[p] != '"') continue;
    std::size_t valueStart = p + 1;
    std::size_t closingQuote = 0;
    std::string value = decodeJsonStringValue(text, valueStart, closingQuote);
    std::string_view raw = text.substr(valueStart, closingQuote - valueStart);
    p = closingQuote < text.size() ? closingQuote + 1 : text.size();

    std::string content;
    bool inlined = false;
    if (!isLeftAsWritten(value)) {
      // A NUL would cut the path short and name another file.
      if (value.find('\0') == std::string::npos &&
          fileSystem.readFile(fromUtf8(value), content)) {
        inlined = true;
      } else {
        std::string message = "[image] cannot read '";
        message += value;
        message += "' \x97 keeping path as-is\n";
        console.writeErrorBytes(message);
      }
    }
    out += '"';
    if (inlined) {
      std::string_view mimeType = mimeTypeForExtension(lowerExtension(std::string_view(value)));
      out += "data:";
      out += mimeType;
      out += ";base64,";
      std::size_t before = out.size();
      appendBase64(out, content);
      std::size_t encodedLength = out.size() - before;
      std::string message = "[image] inlined '";
      message += value;
      message += "' -> ";
      message += mimeType;
      message += ";base64,... (";
      message += std::to_string(content.size());
      message += " -> ";
      message += std::to_string(encodedLength);
      message += " chars)\n";
      console.writeErrorBytes(message);
    } else {
      out += raw;
    }
    out += '"';
  }
  return out;
}

}  // namespace loomrun
