// Conversions between UTF-16 (the program's wide strings) and UTF-8.
#ifndef LOOMRUN_PLATFORM_TEXT_H_
#define LOOMRUN_PLATFORM_TEXT_H_

#include <string>
#include <string_view>

namespace loomrun {

// Stops at the first NUL; an unpaired surrogate becomes U+FFFD. Never fails.
std::string toUtf8(std::u16string_view text);
// Stops at the first NUL; an invalid byte sequence becomes U+FFFD. Never fails.
std::u16string fromUtf8(std::string_view text);

// The system's own words for an error code (errno on POSIX, GetLastError on
// Windows, there with the code after them); never empty.
std::u16string systemErrorText(unsigned long code);

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_TEXT_H_
