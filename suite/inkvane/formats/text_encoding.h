// Character-set decoding for the text and web readers: everything becomes
// UTF-8 (by the codec of utf8.h) before it reaches the document model.
#ifndef INKVANE_FORMATS_TEXT_ENCODING_H_
#define INKVANE_FORMATS_TEXT_ENCODING_H_

#include <string>

namespace inkvane::formats {

// Decodes bytes in a named character set (a label such as "windows-1251",
// "koi8-r", "utf-16le"; case-insensitive) to UTF-8. Undecodable bytes become
// U+FFFD. False, with `out` untouched, when the label names no known set.
bool decodeCharset(const std::string& bytes, const std::string& label, std::string& out);

// A plain-text file's bytes to UTF-8: a UTF-8, UTF-16LE or UTF-16BE byte-order
// mark is honoured and dropped; without one the text is taken as UTF-8.
std::string decodePlainText(const std::string& bytes);

// The character set of an HTML file as a browser would settle it: a byte-order
// mark, else a <meta> charset declaration in the first 1024 bytes, else UTF-8
// when the bytes are well-formed UTF-8, else windows-1252. Lower case.
std::string sniffHtmlCharset(const std::string& bytes);

// An HTML file's bytes to UTF-8 (without any byte-order mark), by
// sniffHtmlCharset; an unknown declared label falls back to the same guess
// as no declaration.
std::string decodeHtml(const std::string& bytes);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_TEXT_ENCODING_H_
