// Text conversions at the engine's edges: UTF-16 from the C interface,
// UTF-8 for files and the model, and the strings Duktape hands back.
#ifndef INKVANE_UNICODE_H_
#define INKVANE_UNICODE_H_

#include <string>
#include <string_view>

namespace inkvane {

// A null pointer gives an empty string; unpaired surrogates become U+FFFD.
std::string utf8FromUtf16(const char16_t* text);
std::string utf8FromUtf16(std::u16string_view text);
// Ill-formed sequences become U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);

// A string read out of Duktape to well-formed UTF-8: surrogate pairs stored
// as two 3-byte sequences are joined, lone surrogates and other ill-formed
// bytes become U+FFFD. Well-formed UTF-8 is returned unchanged.
std::string utf8FromScriptString(std::string_view text);

// The inverse, for strings handed to Duktape: characters outside the BMP
// become surrogate pairs (two 3-byte sequences), as script string literals
// hold them, so that lengths, indexes and comparisons agree.
std::string scriptStringFromUtf8(std::string_view text);

// True when the bytes are well-formed UTF-8 (surrogates excluded).
bool isWellFormedUtf8(std::string_view text);

// Bytes taken as ISO-8859-1 (one byte per character) to UTF-8.
std::string utf8FromLatin1(std::string_view text);

}  // namespace inkvane

#endif  // INKVANE_UNICODE_H_
