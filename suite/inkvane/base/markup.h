// Escaping of text for XML and HTML, in element content and in attribute
// values of either quote.
#ifndef INKVANE_BASE_MARKUP_H_
#define INKVANE_BASE_MARKUP_H_

#include <string>
#include <string_view>

namespace inkvane {

// Appends `text` with &, <, >, " and ' written as references; every other
// byte, control characters included, as it is.
void appendEscapedMarkup(std::string& out, std::string_view text);
std::string escapedMarkup(std::string_view text);

}  // namespace inkvane

#endif  // INKVANE_BASE_MARKUP_H_
