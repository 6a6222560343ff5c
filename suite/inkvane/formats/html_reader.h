// Reads a web page into a new document: headings, paragraphs, lists, tables
// (with spans and cell colours), inline formatting, links, line breaks and
// pictures. The bytes' character set is settled as a browser would; scripts,
// styles and other non-content elements are skipped. Pictures come from
// data: URIs or from files in the page's own folder (or below it); other
// sources are not fetched and leave the picture's alt text. A kept picture
// is described by its alt, else its title.
#ifndef INKVANE_FORMATS_HTML_READER_H_
#define INKVANE_FORMATS_HTML_READER_H_

#include <string>

#include "document.h"

namespace inkvane::formats {

// sourcePathUtf8 locates relative picture files; empty allows none.
Status readHtml(const std::string& bytes, const std::string& sourcePathUtf8,
                       model::Document& out);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_HTML_READER_H_
