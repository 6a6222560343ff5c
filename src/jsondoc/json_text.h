// The host's few operations on the document JSON text: the key scan, the
// template path, string escaping for the template script, the syntax check
// and the preamble. All work on UTF-8 bytes.
#ifndef LOOMRUN_JSONDOC_JSON_TEXT_H_
#define LOOMRUN_JSONDOC_JSON_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace loomrun {

// A JSON string value decoded the light way: from `start` (just after the
// opening quote) up to the next unescaped quote or the end of the text.
// "\n", "\r", "\t" are decoded, any other "\x" gives x, a backslash at the
// very end stays; "\u" is not decoded. `closingQuote` becomes the index of
// the closing quote, or text.size() when there is none.
std::string decodeJsonStringValue(std::string_view text, std::size_t start,
                                  std::size_t& closingQuote);

// The string value of the first "key" anywhere in the text (any depth;
// the same word standing as a string value is passed over); "" when the
// key is missing or its value is no string.
std::string findJsonString(std::string_view text, std::string_view key);

// True for "/x", "X:..." (second character a colon) and "\\server".
bool isAbsolutePath(std::string_view path);

// An absolute template path unchanged; otherwise prefixed with the
// directory part (up to the last "/" or "\") of the JSON file's path, or
// unchanged when that path has no directory part.
std::string resolveTemplatePath(std::string_view templatePath, std::u16string_view inputPath);

// For use between double quotes in a script: escapes '"' and '\', and
// writes LF, CR, U+2028 and U+2029 as \n, \r, \u2028, \u2029 so that no
// value can end the literal's line.
std::string jsStringEscape(std::string_view text);

// 1-based line and column of a byte offset. Columns count UTF-8
// characters; a byte-order mark at the start of the text is no character,
// and a carriage return right before a line feed is part of the line end.
struct TextPosition {
  std::size_t line = 1;
  std::size_t column = 1;
};
TextPosition textPosition(std::string_view text, std::size_t offset);

// Outcome of the syntax check; `offset` is the byte offset of the first
// error in the checked text, `position` its line and column.
struct JsonCheck {
  bool wellFormed = false;
  std::size_t offset = 0;
  TextPosition position;
  std::string reason;
};

// RFC 8259: exactly one value, nothing but white space around it, UTF-8.
// A leading UTF-8 byte-order mark is allowed. Numbers of any size are
// accepted, and nesting depth does not use the call stack. A text whose
// values do not fit in memory throws std::bad_alloc.
JsonCheck checkJsonText(std::string_view text);

// What a parse reports, in text order; every offset is the byte offset of
// the value's or key's first character in the parsed text. A string's
// `text` is decoded; a number's is its text as written. Returning false
// stops the parse.
class JsonEvents {
 public:
  enum class Kind : std::uint8_t { Null, False, True, Number, String, Object, Array };
  virtual ~JsonEvents() = default;
  // The parse starts over from the first value (also before the first one).
  virtual void restart() = 0;
  virtual bool scalar(Kind kind, std::size_t offset, std::string_view text) = 0;
  virtual bool key(std::size_t offset, std::string_view text) = 0;
  virtual bool beginContainer(Kind kind, std::size_t offset) = 0;
  virtual bool endContainer(std::size_t count) = 0;
};

// checkJsonText with every value reported to `events` as it is read. Most
// texts are read in one pass that only well-formed ones pass; false for
// `onePassFirst` leaves the general parser alone, which reports the same
// (for tests that compare the two).
JsonCheck parseJsonText(std::string_view text, JsonEvents& events, bool onePassFirst = true);

// "var __docJson = ", the text, ";\n" appended to `script` -- with U+2028
// and U+2029 written as \u escapes, which are allowed in JSON strings but
// end a line in a script.
void appendPreamble(std::string& script, std::string_view documentText);
// The bytes appendPreamble adds for a text without those two characters.
std::size_t preambleSize(std::string_view documentText);

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_JSON_TEXT_H_
