// Text conversions at the engine's edges: UTF-16 from the C interface,
// UTF-8 for files and the model.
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

// True when the bytes are well-formed UTF-8 (surrogates excluded).
bool isWellFormedUtf8(std::string_view text);

// Bytes taken as ISO-8859-1 (one byte per character) to UTF-8.
std::string utf8FromLatin1(std::string_view text);

}  // namespace inkvane

#endif  // INKVANE_UNICODE_H_
