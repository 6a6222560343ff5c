#include "jsondoc/json_text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

#include "platform/text.h"
#include "rapidjson/error/en.h"
#include "rapidjson/memorystream.h"
#include "rapidjson/reader.h"

namespace loomrun {
namespace {

bool isScanWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isJsonWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the RFC 8259 number at the start of `text`, 0 when there is none.
std::size_t numberLength(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || !isDigit(text[i])) return 0;
  if (text[i] == '0') {
    ++i;
  } else {
    while (i < text.size() && isDigit(text[i])) ++i;
  }
  if (i < text.size() && text[i] == '.') {
    std::size_t digits = i + 1;
    while (digits < text.size() && isDigit(text[digits])) ++digits;
    if (digits == i + 1) return 0;
    i = digits;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t digits = i + 1;
    if (digits < text.size() && (text[digits] == '+' || text[digits] == '-')) ++digits;
    std::size_t first = digits;
    while (digits < text.size() && isDigit(text[digits])) ++digits;
    if (digits == first) return 0;
    i = digits;
  }
  return i;
}

bool isNumberCharacter(char c) {
  return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
}

// The parser refuses numbers beyond the range of a double, which JSON
// allows. Every well-formed number outside strings becomes "0" padded with
// blanks to its length, so offsets and every other error stay as they were.
std::string withNumbersNeutralised(std::string_view text) {
  std::string copy(text);
  bool inString = false;
  for (std::size_t i = 0; i < copy.size(); ++i) {
    char c = copy[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
      continue;
    }
    if (c != '-' && !isDigit(c)) continue;
    std::size_t end = i;
    while (end < copy.size() && isNumberCharacter(copy[end])) ++end;
    if (numberLength(std::string_view(copy).substr(i, end - i)) == end - i) {
      copy[i] = '0';
      for (std::size_t j = i + 1; j < end; ++j) copy[j] = ' ';
    }
    i = end - 1;
  }
  return copy;
}

bool isHexDigit(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// JSON allows a \u escape of a lone surrogate, which scripts accept too,
// but the parser refuses a high one that no low one follows. Each high
// surrogate escape becomes "\u0041", so the length and every other error
// stay as they were.
void neutraliseHighSurrogateEscapes(std::string& text) {
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!inString) {
      if (c == '"') inString = true;
      continue;
    }
    if (c == '"') {
      inString = false;
    } else if (c == '\\') {
      if (i + 5 < text.size() && text[i + 1] == 'u' && (text[i + 2] == 'd' || text[i + 2] == 'D') &&
          std::string_view("89abAB").find(text[i + 3]) != std::string_view::npos && isHexDigit(text[i + 4]) &&
          isHexDigit(text[i + 5])) {
        text.replace(i + 2, 4, "0041");
      }
      ++i;
    }
  }
}

// Hands a parse's values to JsonEvents with the offsets of their first
// characters, found from the end of the previous token: the parser calls
// back after a scalar or key is read, and before a container's bracket.
// Tokens are found in the text parsed, which may have neutralised numbers;
// texts are taken from the text as written, of the same length.
class EventsHandler {
 public:
  using Ch = char;
  EventsHandler(JsonEvents& events, std::string_view text, std::string_view parsed, std::size_t base)
      : events_(events), text_(text), parsed_(parsed), base_(base) {}
  void attach(const rapidjson::MemoryStream& stream) { stream_ = &stream; }

  bool Null() { return scalar(JsonEvents::Kind::Null); }
  bool Bool(bool value) { return scalar(value ? JsonEvents::Kind::True : JsonEvents::Kind::False); }
  bool Int(int) { return scalar(JsonEvents::Kind::Number); }
  bool Uint(unsigned) { return scalar(JsonEvents::Kind::Number); }
  bool Int64(std::int64_t) { return scalar(JsonEvents::Kind::Number); }
  bool Uint64(std::uint64_t) { return scalar(JsonEvents::Kind::Number); }
  bool Double(double) { return scalar(JsonEvents::Kind::Number); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return scalar(JsonEvents::Kind::Number); }
  bool String(const char* text, rapidjson::SizeType length, bool) {
    std::size_t start = tokenStart();
    next_ = stream_->Tell();
    return events_.scalar(JsonEvents::Kind::String, base_ + start, stringText(start, text, length));
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    std::size_t start = tokenStart();
    next_ = stream_->Tell();
    return events_.key(base_ + start, stringText(start, text, length));
  }
  bool StartObject() { return begin(JsonEvents::Kind::Object); }
  bool StartArray() { return begin(JsonEvents::Kind::Array); }
  bool EndObject(rapidjson::SizeType count) { return end(count); }
  bool EndArray(rapidjson::SizeType count) { return end(count); }

 private:
  std::size_t skipWhiteSpace(std::size_t i) const {
    while (i < parsed_.size() && isJsonWhiteSpace(parsed_[i])) ++i;
    return i;
  }
  std::size_t tokenStart() const {
    std::size_t i = skipWhiteSpace(next_);
    if (i < parsed_.size() && (parsed_[i] == ',' || parsed_[i] == ':')) i = skipWhiteSpace(i + 1);
    return i;
  }
  // The written text when it holds no escape, so that it outlives the call.
  std::string_view stringText(std::size_t start, const char* decoded, std::size_t length) const {
    std::string_view written = text_.substr(start + 1, next_ - start - 2);
    if (written.size() == length && written.find('\\') == std::string_view::npos) return written;
    return std::string_view(decoded, length);
  }
  bool scalar(JsonEvents::Kind kind) {
    std::size_t start = tokenStart();
    next_ = stream_->Tell();
    std::size_t length = 0;
    if (kind == JsonEvents::Kind::Number) {
      while (start + length < text_.size() && isNumberCharacter(text_[start + length])) ++length;
    }
    return events_.scalar(kind, base_ + start, text_.substr(start, length));
  }
  bool begin(JsonEvents::Kind kind) {
    std::size_t start = tokenStart();
    next_ = start + 1;
    return events_.beginContainer(kind, base_ + start);
  }
  bool end(std::size_t count) {
    next_ = skipWhiteSpace(next_);
    if (next_ < parsed_.size() && parsed_[next_] == ',') next_ = skipWhiteSpace(next_ + 1);
    ++next_;
    return events_.endContainer(count);
  }

  JsonEvents& events_;
  std::string_view text_;
  std::string_view parsed_;
  std::size_t base_;
  const rapidjson::MemoryStream* stream_ = nullptr;
  std::size_t next_ = 0;
};

// The parser's own allocator does not look at what the C library returns,
// so running out of memory in a large text would write through a null
// pointer; this one throws std::bad_alloc for the caller to catch.
class CheckedAllocator {
 public:
  static const bool kNeedFree = true;
  void* Malloc(std::size_t size) { return checked(size == 0 ? nullptr : std::malloc(size), size); }
  void* Realloc(void* block, std::size_t, std::size_t newSize) {
    if (newSize == 0) {
      std::free(block);
      return nullptr;
    }
    return checked(std::realloc(block, newSize), newSize);
  }
  static void Free(void* block) { std::free(block); }

 private:
  static void* checked(void* block, std::size_t size) {
    if (block == nullptr && size != 0) throw std::bad_alloc();
    return block;
  }
};

using CheckedReader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, CheckedAllocator>;

template <typename Handler>
rapidjson::ParseResult parseJson(std::string_view text, std::size_t& consumed, Handler& handler) {
  rapidjson::MemoryStream stream(text.data(), text.size());
  if constexpr (requires { handler.attach(stream); }) handler.attach(stream);
  CheckedReader reader;
  // The iterative parser keeps deep nesting off the call stack; the rest of
  // the text is checked by the caller, because the parser would take an
  // embedded NUL for the end.
  constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseIterativeFlag |
                              rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseNumbersAsStringsFlag;
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, handler);
  consumed = stream.Tell();
  return result;
}

// The bytes a string holds as they stand: not the quote, the backslash, a
// control character or part of a multi-byte character.
struct PlainStringBytes {
  bool plain[256];
  constexpr PlainStringBytes() : plain() {
    for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '"' && c != '\\';
  }
};
constexpr PlainStringBytes kPlainStringBytes;

// The checked text's values, for a text that is well-formed and holds no
// \u escape -- nearly every document. Strings without an escape are handed
// on as views into the text, so nothing is copied. False for any other text
// (which may have been reported in part): the general parser then reads it
// again and finds the error, so that its messages and offsets are the only
// ones there are. Accepts exactly what that parser accepts of such texts:
// RFC 8259 numbers of any size, UTF-8 by the Unicode standard's table.
class WellFormedParser {
 public:
  WellFormedParser(std::string_view body, std::size_t base) : text_(body), base_(base) {}

  template <typename Events>
  bool parse(Events& events) {
    std::size_t i = skipWhiteSpace(0);
    for (;;) {
      // A value starts at i.
      if (i >= text_.size()) return false;
      char c = text_[i];
      if (c == '{' || c == '[') {
        bool isObject = c == '{';
        if (!events.beginContainer(isObject ? JsonEvents::Kind::Object : JsonEvents::Kind::Array, base_ + i)) {
          return false;
        }
        i = skipWhiteSpace(i + 1);
        if (i < text_.size() && text_[i] == (isObject ? '}' : ']')) {
          if (!events.endContainer(0)) return false;
          ++i;
        } else {
          open_.push_back({isObject, 0});
          if (isObject && !(i = member(i, events))) return false;
          continue;
        }
      } else if (c == '"') {
        std::size_t end = 0;
        std::string_view value;
        if (!string(i, end, value) || !events.scalar(JsonEvents::Kind::String, base_ + i, value)) return false;
        i = end;
      } else if (c == '-' || isDigit(c)) {
        std::size_t length = numberLength(text_.substr(i));
        if (length == 0 || !events.scalar(JsonEvents::Kind::Number, base_ + i, text_.substr(i, length))) {
          return false;
        }
        i += length;
      } else {
        JsonEvents::Kind kind = c == 't' ? JsonEvents::Kind::True : c == 'f' ? JsonEvents::Kind::False
                                                                              : JsonEvents::Kind::Null;
        std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
        if (text_.substr(i, word.size()) != word || !events.scalar(kind, base_ + i, text_.substr(i, 0))) return false;
        i += word.size();
      }
      // A value ended just before i: the containers it closes are ended.
      for (;;) {
        i = skipWhiteSpace(i);
        if (open_.empty()) return i == text_.size();
        Open& top = open_.back();
        ++top.count;
        if (i >= text_.size()) return false;
        if (text_[i] == ',') {
          i = skipWhiteSpace(i + 1);
          if (top.isObject && !(i = member(i, events))) return false;
          break;
        }
        if (text_[i] != (top.isObject ? '}' : ']')) return false;
        std::size_t count = top.count;
        open_.pop_back();
        if (!events.endContainer(count)) return false;
        ++i;
      }
    }
  }

 private:
  struct Open {
    bool isObject;
    std::size_t count;
  };

  std::size_t skipWhiteSpace(std::size_t i) const {
    while (i < text_.size() && isJsonWhiteSpace(text_[i])) ++i;
    return i;
  }

  // A key at i, its colon and the white space after: where the value
  // starts, or 0 when there is no key (a value never starts at 0).
  template <typename Events>
  std::size_t member(std::size_t i, Events& events) {
    std::size_t end = 0;
    std::string_view key;
    if (i >= text_.size() || text_[i] != '"' || !string(i, end, key) || !events.key(base_ + i, key)) return 0;
    end = skipWhiteSpace(end);
    if (end >= text_.size() || text_[end] != ':') return 0;
    return skipWhiteSpace(end + 1);
  }

  // The string whose opening quote is at `quote`; `end` becomes the index
  // after its closing quote.
  bool string(std::size_t quote, std::size_t& end, std::string_view& value) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text_.data());
    std::size_t size = text_.size();
    std::size_t i = quote + 1;
    bool escaped = false;
    std::size_t copied = i;  // the text before this is in decoded_ already
    for (;;) {
      while (i < size && kPlainStringBytes.plain[bytes[i]]) ++i;
      if (i >= size) return false;
      unsigned char c = bytes[i];
      if (c == '"') break;
      if (c < 0x20) return false;
      if (c == '\\') {
        if (i + 1 >= size) return false;
        char decoded;
        switch (text_[i + 1]) {
          case '"': decoded = '"'; break;
          case '\\': decoded = '\\'; break;
          case '/': decoded = '/'; break;
          case 'b': decoded = '\b'; break;
          case 'f': decoded = '\f'; break;
          case 'n': decoded = '\n'; break;
          case 'r': decoded = '\r'; break;
          case 't': decoded = '\t'; break;
          default: return false;  // \u, or no escape at all
        }
        if (!escaped) decoded_.clear();
        escaped = true;
        decoded_.append(text_, copied, i - copied);
        decoded_ += decoded;
        i += 2;
        copied = i;
        continue;
      }
      char32_t character;
      if (!nextUtf8Character(text_, i, character)) return false;
    }
    end = i + 1;
    if (!escaped) {
      value = text_.substr(quote + 1, i - quote - 1);
    } else {
      decoded_.append(text_, copied, i - copied);
      value = decoded_;
    }
    return true;
  }

  std::string_view text_;
  std::size_t base_;
  std::vector<Open> open_;
  std::string decoded_;
};

// The events of a plain syntax check: none are kept.
struct NoEvents {
  bool scalar(JsonEvents::Kind, std::size_t, std::string_view) { return true; }
  bool key(std::size_t, std::string_view) { return true; }
  bool beginContainer(JsonEvents::Kind, std::size_t) { return true; }
  bool endContainer(std::size_t) { return true; }
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLineSeparator = "\xE2\x80\xA8";
constexpr std::string_view kParagraphSeparator = "\xE2\x80\xA9";

}  // namespace

std::string decodeJsonStringValue(std::string_view text, std::size_t start,
                                  std::size_t& closingQuote) {
  std::string value;
  std::size_t i = start;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') {
      closingQuote = i;
      return value;
    }
    if (c == '\\') {
      if (i + 1 >= text.size()) {
        value += '\\';
        ++i;
        continue;
      }
      char next = text[i + 1];
      if (next == 'n') {
        value += '\n';
      } else if (next == 'r') {
        value += '\r';
      } else if (next == 't') {
        value += '\t';
      } else {
        value += next;
      }
      i += 2;
      continue;
    }
    value += c;
    ++i;
  }
  closingQuote = text.size();
  return value;
}

std::string findJsonString(std::string_view text, std::string_view key) {
  std::string needle;
  needle.reserve(key.size() + 2);
  needle += '"';
  needle += key;
  needle += '"';
  if (text.size() < needle.size()) return {};
  // The first occurrence that is a key: the same word as a string value
  // ("text": "template") names nothing, and stopping there would lose a
  // key that follows it.
  std::size_t i = 0;
  for (std::size_t at = text.find(needle); ; at = text.find(needle, at + 1)) {
    if (at == std::string_view::npos) return {};
    i = at + needle.size();
    while (i < text.size() && isScanWhiteSpace(text[i])) ++i;
    if (i < text.size() && text[i] == ':') break;
  }
  ++i;
  while (i < text.size() && isScanWhiteSpace(text[i])) ++i;
  if (i >= text.size() || text[i] != '"') return {};
  std::size_t end = 0;
  return decodeJsonStringValue(text, i + 1, end);
}

bool isAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/') return true;
  if (path.size() >= 2 && path[1] == ':') return true;
  return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

std::string resolveTemplatePath(std::string_view templatePath, std::u16string_view inputPath) {
  if (isAbsolutePath(templatePath)) return std::string(templatePath);
  std::string input = toUtf8(inputPath);
  std::size_t separator = input.find_last_of("/\\");
  if (separator == std::string::npos) return std::string(templatePath);
  std::string resolved = input.substr(0, separator + 1);
  resolved += templatePath;
  return resolved;
}

std::string jsStringEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      escaped += "\\\"";
    } else if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\r') {
      escaped += "\\r";
    } else if (text.substr(i, 3) == kLineSeparator) {
      escaped += "\\u2028";
      i += 2;
    } else if (text.substr(i, 3) == kParagraphSeparator) {
      escaped += "\\u2029";
      i += 2;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

namespace {

template <typename Events, typename MakeHandler>
JsonCheck parseJsonWith(std::string_view text, Events& events, MakeHandler makeHandler, bool onePassFirst = true) {
  JsonCheck check;
  std::size_t start = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  std::string_view body = text.substr(start);
  if constexpr (std::is_base_of_v<JsonEvents, Events>) events.restart();
  if (onePassFirst && WellFormedParser(body, start).parse(events)) {
    check.wellFormed = true;
    return check;
  }
  std::size_t consumed = 0;
  auto handler = makeHandler(body, body, start);
  rapidjson::ParseResult result = parseJson(body, consumed, handler);
  std::string neutralised;
  if (result.Code() == rapidjson::kParseErrorNumberTooBig ||
      result.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid) {
    neutralised = withNumbersNeutralised(body);
    neutraliseHighSurrogateEscapes(neutralised);
    // Offsets stay those of the text as written: neutralising keeps lengths.
    auto retry = makeHandler(body, std::string_view(neutralised), start);
    result = parseJson(neutralised, consumed, retry);
  }
  if (result.IsError()) {
    check.offset = start + result.Offset();
    check.reason = rapidjson::GetParseError_En(result.Code());
    check.position = textPosition(text, check.offset);
    return check;
  }
  // What follows the value is looked for in the text that was parsed: a
  // neutralised number ends in blanks where the original goes on.
  std::string_view parsed = neutralised.empty() ? body : std::string_view(neutralised);
  for (std::size_t i = consumed; i < parsed.size(); ++i) {
    if (!isJsonWhiteSpace(parsed[i])) {
      check.offset = start + i;
      check.reason = "The document root must not be followed by other values.";
      check.position = textPosition(text, check.offset);
      return check;
    }
  }
  check.wellFormed = true;
  return check;
}

}  // namespace

TextPosition textPosition(std::string_view text, std::size_t offset) {
  TextPosition position;
  std::size_t i = text.substr(0, kByteOrderMark.size()) == kByteOrderMark ? kByteOrderMark.size() : 0;
  offset = std::min(offset, text.size());
  for (; i < offset; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++position.line;
      position.column = 1;
    } else if ((c & 0xC0) != 0x80 && !(c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      ++position.column;
    }
  }
  return position;
}

JsonCheck checkJsonText(std::string_view text) {
  NoEvents none;
  return parseJsonWith(text, none, [](std::string_view, std::string_view, std::size_t) {
    return rapidjson::BaseReaderHandler<>();
  });
}

JsonCheck parseJsonText(std::string_view text, JsonEvents& events, bool onePassFirst) {
  return parseJsonWith(
      text, events,
      [&events](std::string_view body, std::string_view parsed, std::size_t base) {
        events.restart();
        return EventsHandler(events, body, parsed, base);
      },
      onePassFirst);
}

namespace {
constexpr std::string_view kPreambleStart = "var __docJson = ";
constexpr std::string_view kPreambleEnd = ";\n";
}  // namespace

std::size_t preambleSize(std::string_view documentText) {
  return kPreambleStart.size() + documentText.size() + kPreambleEnd.size();
}

void appendPreamble(std::string& script, std::string_view documentText) {
  script.reserve(script.size() + preambleSize(documentText));
  script += kPreambleStart;
  std::size_t i = 0;
  while (i < documentText.size()) {
    std::size_t at = documentText.find('\xE2', i);
    if (at == std::string_view::npos) break;
    script.append(documentText, i, at - i);
    std::string_view rest = documentText.substr(at, 3);
    if (rest == kLineSeparator) {
      script += "\\u2028";
      i = at + 3;
    } else if (rest == kParagraphSeparator) {
      script += "\\u2029";
      i = at + 3;
    } else {
      script += '\xE2';
      i = at + 1;
    }
  }
  script.append(documentText, i);
  script += kPreambleEnd;
}

}  // namespace loomrun
