// The suite's one UTF-8 codec: UTF-8 to and from code points, UTF-16 and
// Latin-1. Ill-formed input is never refused: each ill-formed sequence
// (its longest prefix of a well-formed one, at least one byte, as browsers
// count it) becomes one U+FFFD.
#ifndef INKVANE_BASE_UTF8_H_
#define INKVANE_BASE_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace inkvane {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Appends `code` (at most U+10FFFF) as 1 to 4 bytes; a surrogate value is
// encoded like any other (the callers that pass one want CESU-8 halves).
void appendUtf8(std::string& out, char32_t code);

// Decodes the sequence at `i` (below text.size()) and moves `i` past it.
// Surrogates, overlong forms and values past U+10FFFF are ill-formed:
// U+FFFD with `wellFormed` false.
char32_t decodeUtf8(std::string_view text, std::size_t& i, bool& wellFormed);

// True when the bytes are well-formed UTF-8 (the empty string is).
bool isWellFormedUtf8(std::string_view text);
// How many bytes the text starts with that are ASCII; its size when all are.
std::size_t asciiPrefixLength(std::string_view text);
// Well-formed input unchanged; every ill-formed sequence as U+FFFD.
std::string sanitizeUtf8(std::string_view text);

// A null pointer gives an empty string; unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(const char16_t* text);
std::string utf8FromUtf16(std::u16string_view text);
// The same for a path handed over by a caller that keeps a byte of a name
// that is not UTF-8 as the lone surrogate U+DC80-U+DCFF: that surrogate
// becomes the byte again, so the file opened is the one named.
std::string pathBytesFromUtf16(const char16_t* text);
// The same for a path read from UTF-8 text that names such a byte by its
// surrogate (ED B2 80 to ED B3 BF, as a character reference decodes):
// each becomes the byte; all else is kept as it stands.
std::string pathBytesFromUtf8(std::string_view text);
// UTF-16 code units stored as bytes in the given order; a trailing odd
// byte becomes U+FFFD as well.
std::string utf8FromUtf16Bytes(std::string_view bytes, bool bigEndian);
std::u16string utf16FromUtf8(std::string_view text);

// Bytes taken as ISO-8859-1 (one byte per character).
std::string utf8FromLatin1(std::string_view text);

// The UTF-16 length of UTF-8 text, and the byte offset of a UTF-16 offset
// in it (clamped to its end), counting by lead bytes as scripts see text.
std::size_t utf16Length(std::string_view text);
std::size_t byteOffsetOfUtf16(std::string_view text, std::size_t units);

}  // namespace inkvane

#endif  // INKVANE_BASE_UTF8_H_
