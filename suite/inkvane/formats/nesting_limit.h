// A pass over a web page's text before the HTML parser sees it: the parser
// spends time in proportion to the depth of open elements on every tag, so a
// deeply nested page costs the square of its size. Start tags past a fixed
// depth are left out, with their end tags; the text inside them stays.
#ifndef INKVANE_FORMATS_NESTING_LIMIT_H_
#define INKVANE_FORMATS_NESTING_LIMIT_H_

#include <cstddef>
#include <string>

namespace inkvane::formats {

// Far deeper than any real page, shallow enough that the parser's cost per
// tag stays small. The reader flattens everything below 200 levels anyway.
constexpr std::size_t kMaxHtmlNesting = 1000;

// The page with every start tag that would open an element deeper than
// `maxDepth` removed, and the end tags that close those. Depth follows the
// tags as written, with the common implied ends (a new <p>, <li>, <dt>,
// <dd>, <option>, <tr>, <td> or <th> closing an open one), formatting
// elements (<b>, <i>, <a>...) left open by a misnested formatting end tag
// counted as the parser reopens them, and void, raw-text and foreign
// self-closing elements never counted; comments, doctypes and
// the content of script, style and the other raw-text elements are copied
// untouched. A page no deeper than the limit comes back unchanged. Linear in
// the page's size.
std::string limitHtmlNesting(const std::string& page, std::size_t maxDepth = kMaxHtmlNesting);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_NESTING_LIMIT_H_
