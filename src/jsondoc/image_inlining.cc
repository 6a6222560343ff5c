#include "jsondoc/image_inlining.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "host/file_names.h"
#include "jsondoc/json_text.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/large_buffer.h"
#include "platform/text.h"

namespace loomrun {
namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two Base64 characters for every 12-bit value: one lookup per half of a
// 3-byte group keeps the encoder close to memory speed.
struct Base64Pairs {
  char pairs[4096][2];
  constexpr Base64Pairs() : pairs() {
    for (int i = 0; i < 4096; ++i) {
      pairs[i][0] = kBase64Alphabet[i >> 6];
      pairs[i][1] = kBase64Alphabet[i & 63];
    }
  }
};
constexpr Base64Pairs kBase64Pairs;

std::size_t base64Length(std::size_t byteCount) { return (byteCount + 2) / 3 * 4; }

// Encodes `count` bytes into base64Length(count) characters at `target`.
void encodeBase64(const unsigned char* source, std::size_t count, char* target) {
  std::size_t whole = count / 3 * 3;
  std::size_t i = 0;
  // Two groups (6 bytes, 8 characters) per step.
  for (; i + 6 <= whole; i += 6) {
    std::uint64_t bits = 0;
    for (int k = 0; k < 6; ++k) bits = (bits << 8) | source[i + k];
    char chunk[8];
    std::memcpy(chunk + 0, kBase64Pairs.pairs[(bits >> 36) & 0xFFF], 2);
    std::memcpy(chunk + 2, kBase64Pairs.pairs[(bits >> 24) & 0xFFF], 2);
    std::memcpy(chunk + 4, kBase64Pairs.pairs[(bits >> 12) & 0xFFF], 2);
    std::memcpy(chunk + 6, kBase64Pairs.pairs[bits & 0xFFF], 2);
    std::memcpy(target, chunk, 8);
    target += 8;
  }
  for (; i < whole; i += 3) {
    unsigned group = (unsigned(source[i]) << 16) | (unsigned(source[i + 1]) << 8) | source[i + 2];
    std::memcpy(target, kBase64Pairs.pairs[group >> 12], 2);
    std::memcpy(target + 2, kBase64Pairs.pairs[group & 0xFFF], 2);
    target += 4;
  }
  std::size_t left = count - whole;
  if (left > 0) {
    unsigned group = unsigned(source[whole]) << 16;
    if (left == 2) group |= unsigned(source[whole + 1]) << 8;
    target[0] = kBase64Alphabet[(group >> 18) & 63];
    target[1] = kBase64Alphabet[(group >> 12) & 63];
    target[2] = left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    target[3] = '=';
  }
}

// Reads an opened file and appends its Base64 text to `out`, a block at a
// time, so that the file's bytes are never held whole beside the text;
// room for `textAfter` more bytes is reserved with it. A file that reports
// its size is read up to that size, so that a device such as /dev/zero, or
// a file still growing, cannot grow the text without end. Returns the
// number of bytes read; a read error ends the file.
std::uint64_t appendFileAsBase64(ReadableFile& file, std::size_t textAfter, std::string& out) {
  std::uint64_t limit = UINT64_MAX;
  if (file.size(limit)) {
    // A text larger than the machine's memory (a sparse file of terabytes)
    // is refused before anything is allocated or read: asking the allocator
    // for it could end the process rather than fail.
    std::uint64_t memory = physicalMemorySize();
    std::uint64_t room =
        limit < (std::uint64_t(1) << 62) ? base64Length(static_cast<std::size_t>(limit)) : UINT64_MAX;
    if (room > out.max_size() - out.size() - textAfter || (memory != 0 && room > memory)) {
      throw std::length_error("picture too large to hold");
    }
    out.reserve(out.size() + static_cast<std::size_t>(room) + textAfter);
    adviseLargeBuffer(out.data() + out.size(), out.capacity() - out.size());
  } else {
    limit = UINT64_MAX;
  }
  constexpr std::size_t kBlock = 3 * 64 * 1024;  // a multiple of 3: no carry between blocks
  // Encoded into a small buffer and appended, so that the large output is
  // written once rather than zero-filled first.
  std::string block(kBlock, '\0');
  std::string encoded(base64Length(kBlock), '\0');
  std::uint64_t total = 0;
  for (;;) {
    std::size_t wanted = limit - total < kBlock ? static_cast<std::size_t>(limit - total) : kBlock;
    std::size_t filled = 0;
    bool ended = wanted < kBlock;
    while (filled < wanted) {
      std::int64_t count = file.read(block.data() + filled, wanted - filled);
      if (count <= 0) {
        ended = true;
        break;
      }
      filled += static_cast<std::size_t>(count);
    }
    std::size_t length = base64Length(filled);
    encodeBase64(reinterpret_cast<const unsigned char*>(block.data()), filled, encoded.data());
    out.append(encoded.data(), length);
    total += filled;
    if (ended) return total;
  }
}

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
  std::size_t at = out.size();
  out.resize(at + base64Length(bytes.size()));
  encodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out.data() + at);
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

    // A NUL would cut the path short and name another file.
    bool localPath = !isLeftAsWritten(value);
    std::unique_ptr<ReadableFile> file;
    if (localPath && value.find('\0') == std::string::npos) {
      file = fileSystem.openForSharedReading(fromUtf8(value));
    }
    bool inlined = false;
    std::size_t mark = out.size();
    if (file) {
      std::string_view mimeType = mimeTypeForExtension(lowerExtension(std::string_view(value)));
      out += "\"data:";
      out += mimeType;
      out += ";base64,";
      std::size_t before = out.size();
      try {
        std::uint64_t byteCount = appendFileAsBase64(*file, text.size() - p + 1, out);
        out += '"';
        inlined = true;
        std::string message = "[image] inlined '";
        message += value;
        message += "' -> ";
        message += mimeType;
        message += ";base64,... (";
        message += std::to_string(byteCount);
        message += " -> ";
        message += std::to_string(out.size() - 1 - before);
        message += " chars)\n";
        console.writeErrorBytes(message);
      } catch (const std::exception&) {
        // Too large to hold in memory: reported like an unreadable file.
        out.resize(mark);
      }
      file.reset();
    }
    if (!inlined) {
      if (localPath) {
        std::string message = "[image] cannot read '";
        message += value;
        message += "' \x97 keeping path as-is\n";
        console.writeErrorBytes(message);
      }
      out += '"';
      out += raw;
      out += '"';
    }
  }
  return out;
}

}  // namespace loomrun
