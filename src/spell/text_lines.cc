/*
 * Reads a file's bytes, decodes them by their byte-order mark into UTF-16, and cuts the result
 * into lines. Decoding and splitting need no file, so each can be used alone on text in memory.
 */
#include "spell/text_lines.h"

#include "platform/file_system.h"
#include "platform/text.h"

namespace loomrun {

std::u16string decodeText(std::string_view bytes) {
  // Where plain char is signed, byte 0xFF would read as -1 and never match a mark, so bytes are
  // compared unsigned.
  const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byteAt(0) == 0xFF && byteAt(1) == 0xFE) {
    // Integer division drops an odd last byte: 5 bytes give (5 - 2) / 2 = 1 unit.
    std::size_t units = (bytes.size() - 2) / 2;
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) {
      // Low byte first: 3F 04 becomes 0x043F.
      text[i] = static_cast<char16_t>(byteAt(2 + 2 * i) | (byteAt(3 + 2 * i) << 8));
    }
    return text;
  }
  std::string_view utf8 = bytes;
  if (bytes.size() >= 3 && byteAt(0) == 0xEF && byteAt(1) == 0xBB && byteAt(2) == 0xBF) {
    utf8.remove_prefix(3);
  }
  return fromUtf8(utf8);  // which stops at the first zero byte
}

std::vector<std::u16string> splitTextLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  // After a final LF, start equals the size and the loop ends, so "a\n" gives one line.
  while (start < text.size()) {
    std::size_t end = text.find(u'\n', start);
    bool last = end == std::u16string_view::npos;
    if (last) end = text.size();
    std::u16string_view piece = text.substr(start, end - start);
    if (!piece.empty() && piece.back() == u'\r') piece.remove_suffix(1);
    lines.emplace_back(piece);
    if (last) break;
    start = end + 1;
  }
  return lines;
}

std::vector<std::u16string> readTextLines(const std::u16string& path, FileSystem& fileSystem) {
  std::string bytes;
  if (!fileSystem.readFile(path, bytes)) return {};
  return splitTextLines(decodeText(bytes));
}

}  // namespace loomrun
