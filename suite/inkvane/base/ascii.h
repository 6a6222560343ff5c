// ASCII case, white space and file types. Bytes past 127 are left as they
// are, whatever the locale.
#ifndef INKVANE_BASE_ASCII_H_
#define INKVANE_BASE_ASCII_H_

#include <string>

namespace inkvane {

std::string lowerAscii(std::string text);

// Space, \t, \n, \v, \f and \r.
bool isAsciiWhiteSpace(char c);

// Without leading and trailing ASCII white space.
std::string trimWhiteSpace(const std::string& text);

// The lower-cased characters after the last dot of the path's last
// component ("docx" for "a/B.DOCX"); "" when that name has no dot. Only "/"
// separates components: a backslash is an ordinary file-name character.
std::string fileTypeOf(const std::string& path);

}  // namespace inkvane

#endif  // INKVANE_BASE_ASCII_H_
