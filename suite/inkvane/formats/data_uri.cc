/*
 * Converts between bytes and base64, unpacks "data:" URIs and recognises pictures by their first
 * bytes. decodeDataUri() splits the header from the payload and sends the payload through
 * percent-decoding, base64 or both. pictureSize() first asks pictureType() for the format, then
 * reads the size at that format's fixed offsets or, for JPEG, walks the segments to find it.
 */
#include "data_uri.h"

#include <cstdint>

#include "ascii.h"
#include "byte_decoding.h"
#include "document.h"

namespace inkvane::formats {
namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

using model::base64Value;
using model::bigEndian;
using model::littleEndian;
using model::percentDecode;

}  // namespace

std::string encodeBase64(const std::string& bytes) {
  std::string out;
  // Four characters for each started group of three bytes: 4 bytes need 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes make 24 bits, cut into four 6-bit indexes: "Man" gives "TWFu".
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (i < bytes.size()) {
    uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool decodeBase64(const std::string& text, std::string& bytes) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t accumulator = 0;
  int bits = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    int value = base64Value(c);
    // Once a "=" was seen only white space and more padding may follow.
    if (value < 0 || padding > 0) return false;
    // Bits already written are shifted out at the top; only the lowest `bits` bits still count.
    accumulator = accumulator << 6 | value;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((accumulator >> bits) & 0xFF);
    }
  }
  // Six leftover bits mean a lone last character, too little for a byte. "TQ" leaves 4 bits and
  // "TWE" leaves 2, which are dropped, so missing padding is accepted.
  if (bits >= 6 || padding > 2) return false;
  bytes = std::move(out);
  return true;
}

bool decodeDataUri(const std::string& uri, std::string& bytes, std::string& mediaType) {
  size_t start = 0;
  while (start < uri.size() && (uri[start] == ' ' || uri[start] == '\t' || uri[start] == '\n'))
    ++start;
  if (uri.size() - start < 5) return false;
  if (lowerAscii(uri.substr(start, 5)) != "data:") return false;
  size_t comma = uri.find(',', start + 5);
  if (comma == std::string::npos) return false;
  std::string header = lowerAscii(uri.substr(start + 5, comma - start - 5));
  bool base64 = false;
  if (header.size() >= 7 && header.compare(header.size() - 7, 7, ";base64") == 0) {
    base64 = true;
    header.resize(header.size() - 7);
  }
  // Parameters are cut off: "text/plain;charset=utf-8" leaves "text/plain". This is set before the
  // payload is decoded, so it may be filled even when the result is false.
  mediaType = header.substr(0, header.find(';'));
  std::string payload = uri.substr(comma + 1);
  if (base64) {
    // A payload may still carry percent-escapes of its own characters.
    if (payload.find('%') != std::string::npos) {
      payload = percentDecode(payload);
    }
    return decodeBase64(payload, bytes);
  }
  bytes = percentDecode(payload);
  return true;
}

std::string pictureType(const std::string& b) {
  if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) return "image/png";
  if (b.size() >= 3 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) return "image/jpeg";
  if (b.size() >= 6 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0))
    return "image/gif";
  if (b.size() >= 2 && b.compare(0, 2, "BM") == 0) return "image/bmp";
  // Other formats also begin with RIFF, so bytes 8 to 11 have to match too.
  if (b.size() >= 12 && b.compare(0, 4, "RIFF") == 0 && b.compare(8, 4, "WEBP") == 0)
    return "image/webp";
  // SVG is text: its root element comes after an XML declaration, comments
  // or a document type, all short.
  size_t start = b.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (start < b.size() && isAsciiWhiteSpace(b[start])) ++start;
  // The search stops 4096 bytes after the first visible character, which bounds the work on large
  // text.
  if (start < b.size() && b[start] == '<' &&
      std::string_view(b).substr(start, 4096).find("<svg") != std::string_view::npos)
    return "image/svg+xml";
  return "";
}

bool isMetafile(const std::string& bytes) {
  // The model is asked because pictureType() has no case for these two formats.
  const std::string type = model::Document::pictureContentType(bytes);
  return type == "image/x-wmf" || type == "image/x-emf";
}

bool pictureSize(const std::string& b, int& width, int& height) {
  std::string type = pictureType(b);
  if (type == "image/png") {
    // Width is at byte 16 and height at byte 20, four bytes each, so 24 bytes hold both.
    if (b.size() < 24) return false;
    width = static_cast<int>(bigEndian(b, 16, 4));
    height = static_cast<int>(bigEndian(b, 20, 4));
    return width > 0 && height > 0;
  }
  if (type == "image/gif") {
    if (b.size() < 10) return false;
    width = static_cast<int>(littleEndian(b, 6, 2));
    height = static_cast<int>(littleEndian(b, 8, 2));
    return width > 0 && height > 0;
  }
  if (type == "image/bmp") {
    if (b.size() < 26) return false;
    width = static_cast<int>(static_cast<int32_t>(littleEndian(b, 18, 4)));
    // A negative height marks a top-down picture; the lowest value has no
    // positive counterpart.
    int64_t signedHeight = static_cast<int32_t>(littleEndian(b, 22, 4));
    if (signedHeight < 0) signedHeight = -signedHeight;
    if (signedHeight > INT32_MAX) return false;
    height = static_cast<int>(signedHeight);
    return width > 0 && height > 0;
  }
  if (type == "image/jpeg") {
    // Starts behind the two signature bytes. Each segment is FF, a marker and a two-byte length
    // that counts itself but not the marker.
    size_t i = 2;
    while (i + 9 < b.size()) {
      if (static_cast<unsigned char>(b[i]) != 0xFF) return false;
      unsigned char marker = static_cast<unsigned char>(b[i + 1]);
      // Extra FF bytes before a marker are fill and are stepped over one at a time.
      if (marker == 0xFF) {
        ++i;
        continue;
      }
      uint32_t length = bigEndian(b, i + 2, 2);
      // C4, C8 and CC lie inside the range but do not start a frame; C4, for one, carries Huffman
      // tables.
      bool startOfFrame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                          marker != 0xC8 && marker != 0xCC;
      if (startOfFrame) {
        // Height comes before width, after the length and one byte of sample precision.
        height = static_cast<int>(bigEndian(b, i + 5, 2));
        width = static_cast<int>(bigEndian(b, i + 7, 2));
        return width > 0 && height > 0;
      }
      // The length covers its own two bytes. With smaller values refused, each step moves on by at
      // least 4, so the loop ends.
      if (length < 2) return false;
      i += 2 + length;
    }
    return false;
  }
  return false;
}

}  // namespace inkvane::formats
