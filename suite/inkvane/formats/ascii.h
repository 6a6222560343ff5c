// ASCII case and white space for the readers and writers. Bytes past 127
// are left as they are, whatever the locale.
#ifndef INKVANE_FORMATS_ASCII_H_
#define INKVANE_FORMATS_ASCII_H_

#include <string>

namespace inkvane::formats {

std::string lowerAscii(std::string text);

// Without leading and trailing space, \t, \n, \v, \f and \r.
std::string trimWhiteSpace(const std::string& text);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_ASCII_H_
