/*
 * Turns bytes in a named or guessed character set into UTF-8. decodeCharset is the centre: it
 * normalises the label, gives UTF-8 and UTF-16 to the helpers of utf8.h and passes other names to
 * iconv. decodeHtml first asks sniffHtmlCharset for a name, then strips a byte-order mark and
 * decodes; decodePlainText looks at marks alone and never at labels. Calls share no state, since
 * each iconv conversion opens and closes its own descriptor.
 */
#include "text_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "ascii.h"
#include "utf8.h"

namespace inkvane::formats {
namespace {

// Labels as web pages write them, mapped to the names iconv knows. Browsers
// read latin-1 and ascii labels as windows-1252, and so does this.
std::string iconvName(const std::string& label) {
  // Unlisted labels come back merely trimmed and in lower case, so it is iconv_open that decides
  // whether they are known. An empty result makes decodeCharset return false.
  std::string l = lowerAscii(trimWhiteSpace(label));
  if (l == "utf8" || l == "unicode-1-1-utf-8") return "utf-8";
  if (l == "latin1" || l == "iso-8859-1" || l == "iso8859-1" || l == "l1" || l == "ascii" ||
      l == "us-ascii" || l == "cp1252" || l == "x-cp1252" || l == "iso_8859-1")
    return "windows-1252";
  if (l == "cp1251" || l == "x-cp1251") return "windows-1251";
  // Without a stated byte order, little-endian is assumed; "utf-16be" passes through unchanged to
  // the final return.
  if (l == "unicode" || l == "utf-16") return "utf-16le";
  if (l == "sjis" || l == "x-sjis" || l == "ms_kanji") return "shift_jis";
  return l;
}

// `out` is assigned only after the whole input is converted, so a name that iconv refuses leaves
// it as it was.
bool convertWithIconv(const std::string& bytes, const std::string& from, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string result;
  result.reserve(bytes.size() + bytes.size() / 2);
  std::vector<char> buffer(16384);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    // The output is kept before rc is examined, because iconv may have converted many characters
    // before it stopped on an error.
    result.append(buffer.data(), outPtr - buffer.data());
    if (rc == static_cast<size_t>(-1)) {
      // The buffer was full, not the input bad. iconv has already advanced `in` and `inLeft`, so
      // the next pass resumes at the first unconverted character with an empty buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or an incomplete sequence at the end: one byte is lost to a
      // replacement character and decoding goes on after it.
      appendUtf8(result, kReplacementCharacter);
      // Stepping over the byte guarantees progress; otherwise the same error would return forever.
      ++in;
      --inLeft;
      // Puts the descriptor back in its initial shift state, which matters for stateful sets such
      // as ISO-2022-JP.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  out = std::move(result);
  return true;
}

// The value after "charset=" in a content attribute, or empty.
std::string charsetFromContent(const std::string& content) {
  std::string lower = lowerAscii(content);
  size_t at = lower.find("charset");
  // A "charset" with no "=" after it is passed over: "charset x; charset=koi8-r" fails at the
  // first word and yields "koi8-r" from the second.
  while (at != std::string::npos) {
    size_t i = at + 7;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    if (i < lower.size() && lower[i] == '=') {
      ++i;
      while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
      if (i >= lower.size()) return "";
      char quote = lower[i];
      if (quote == '"' || quote == '\'') {
        size_t end = lower.find(quote, i + 1);
        // An unclosed quote counts as no declaration at all.
        if (end == std::string::npos) return "";
        return lower.substr(i + 1, end - i - 1);
      }
      size_t end = i;
      while (end < lower.size() && lower[end] != ';' && lower[end] != ' ' && lower[end] != '\t')
        ++end;
      return lower.substr(i, end - i);
    }
    at = lower.find("charset", at + 7);
  }
  return "";
}

// A small version of the prescan browsers make: <meta charset=...> or
// <meta http-equiv="content-type" content="...; charset=...">, skipping comments.
std::string prescanMetaCharset(const std::string& head) {
  // Matching runs on a lower-case copy, so tags and attributes match in either case and the label
  // returned is lower case too.
  std::string lower = lowerAscii(head);
  size_t i = 0;
  while (i < lower.size()) {
    if (lower.compare(i, 4, "<!--") == 0) {
      size_t end = lower.find("-->", i + 4);
      // An unclosed comment hides everything after it.
      if (end == std::string::npos) return "";
      i = end + 3;
      continue;
    }
    // A separator must follow the name, so "<metadata" is not taken for a meta tag.
    if (lower.compare(i, 5, "<meta") == 0 && i + 5 < lower.size() &&
        (lower[i + 5] == ' ' || lower[i + 5] == '\t' || lower[i + 5] == '\n' ||
         lower[i + 5] == '\r' || lower[i + 5] == '/')) {
      size_t end = lower.find('>', i);
      // The caller passes only the start of the page, so a tag may be cut off; what is there is
      // still read.
      if (end == std::string::npos) end = lower.size();
      std::string tag = lower.substr(i + 5, end - i - 5);
      // Attributes: name, optional = and a quoted or bare value.
      std::string charset, content;
      bool httpEquivContentType = false;
      size_t k = 0;
      // Each pass reads one attribute. For ` charset="koi8-r"` the name spans 1 to 8, the value is
      // koi8-r, and k ends just past the closing quote.
      while (k < tag.size()) {
        while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t' || tag[k] == '\n' ||
                                  tag[k] == '\r' || tag[k] == '/'))
          ++k;
        size_t nameStart = k;
        while (k < tag.size() && tag[k] != '=' && tag[k] != ' ' && tag[k] != '\t' &&
               tag[k] != '\n' && tag[k] != '\r' && tag[k] != '/')
          ++k;
        std::string name = tag.substr(nameStart, k - nameStart);
        std::string value;
        while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t')) ++k;
        if (k < tag.size() && tag[k] == '=') {
          ++k;
          while (k < tag.size() && (tag[k] == ' ' || tag[k] == '\t')) ++k;
          if (k < tag.size() && (tag[k] == '"' || tag[k] == '\'')) {
            char quote = tag[k];
            size_t close = tag.find(quote, k + 1);
            if (close == std::string::npos) close = tag.size();
            value = tag.substr(k + 1, close - k - 1);
            k = close + 1;
          } else {
            size_t valueStart = k;
            while (k < tag.size() && tag[k] != ' ' && tag[k] != '\t' && tag[k] != '\n' &&
                   tag[k] != '\r')
              ++k;
            value = tag.substr(valueStart, k - valueStart);
          }
        }
        // No name means only separators were left, or a stray "="; nothing is recorded.
        if (name.empty()) {
          if (k < tag.size()) ++k;
          continue;
        }
        if (name == "charset") charset = value;
        if (name == "content") content = value;
        if (name == "http-equiv" && trimWhiteSpace(value) == "content-type") httpEquivContentType = true;
      }
      // Judged after all attributes are read, so their order within the tag is irrelevant. A
      // charset attribute wins over content, which counts only beside http-equiv.
      if (!charset.empty()) return trimWhiteSpace(charset);
      if (httpEquivContentType) {
        std::string fromContent = charsetFromContent(content);
        if (!fromContent.empty()) return trimWhiteSpace(fromContent);
      }
      // This tag declared nothing usable; a later one still may.
      i = end;
      continue;
    }
    ++i;
  }
  return "";
}

bool startsWith(const std::string& s, const char* prefix, size_t length) {
  return s.size() >= length && s.compare(0, length, prefix, length) == 0;
}

}  // namespace

bool decodeCharset(const std::string& bytes, const std::string& label, std::string& out) {
  std::string name = iconvName(label);
  if (name.empty()) return false;
  if (name == "utf-8") {
    out = sanitizeUtf8(bytes);
    return true;
  }
  if (name == "utf-16le" || name == "utf-16be") {
    out = utf8FromUtf16Bytes(bytes, name == "utf-16be");
    return true;
  }
  return convertWithIconv(bytes, name, out);
}

std::string decodePlainText(const std::string& bytes) {
  // The three marks begin with different bytes, so the order of these tests does not matter.
  if (startsWith(bytes, "\xEF\xBB\xBF", 3)) return sanitizeUtf8(bytes.substr(3));
  if (startsWith(bytes, "\xFF\xFE", 2)) return utf8FromUtf16Bytes(bytes.substr(2), false);
  if (startsWith(bytes, "\xFE\xFF", 2)) return utf8FromUtf16Bytes(bytes.substr(2), true);
  return sanitizeUtf8(bytes);
}

std::string sniffHtmlCharset(const std::string& bytes) {
  if (startsWith(bytes, "\xEF\xBB\xBF", 3)) return "utf-8";
  if (startsWith(bytes, "\xFF\xFE", 2)) return "utf-16le";
  if (startsWith(bytes, "\xFE\xFF", 2)) return "utf-16be";
  std::string declared = lowerAscii(prescanMetaCharset(bytes.substr(0, 1024)));
  // A page cannot really be UTF-16 if its declaration was readable as ASCII.
  if (declared == "utf-16" || declared == "utf-16le" || declared == "utf-16be") declared = "utf-8";
  if (!declared.empty()) {
    std::string probe;
    // Decoding an empty string only tests whether the label is known. Returning the mapped name
    // turns "latin1" into "windows-1252".
    if (decodeCharset(std::string(), declared, probe)) return iconvName(declared);
  }
  // This looks at the whole page, not just its first 1024 bytes; pure ASCII counts as UTF-8.
  return isWellFormedUtf8(bytes) ? "utf-8" : "windows-1252";
}

std::string decodeHtml(const std::string& bytes) {
  std::string charset = sniffHtmlCharset(bytes);
  std::string body = bytes;
  if (startsWith(bytes, "\xEF\xBB\xBF", 3)) {
    body = bytes.substr(3);
  } else if (startsWith(bytes, "\xFF\xFE", 2) || startsWith(bytes, "\xFE\xFF", 2)) {
    body = bytes.substr(2);
  }
  std::string out;
  // Declared labels were already probed, so this mainly serves an iconv that lacks windows-1252.
  if (!decodeCharset(body, charset, out)) out = sanitizeUtf8(body);
  return out;
}

}  // namespace inkvane::formats
