/*
 * Copies text byte by byte, replacing five ASCII characters; the bytes of a multi-byte UTF-8
 * character are all 0x80 or above, so they pass through untouched.
 */
#include "markup.h"

namespace inkvane {

void appendEscapedMarkup(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
}

std::string escapedMarkup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscapedMarkup(out, text);
  return out;
}

}  // namespace inkvane
