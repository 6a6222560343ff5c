// Writes a document as one self-contained HTML page (UTF-8, no outside
// files): headings, paragraphs with alignment and indentation, runs with
// bold, italic, underline, strike, colour, size, font and highlight, links
// and bookmarks, tables with spans and cell shading, bullet and numbered
// lists, pictures as data: URIs, footnotes at the end, the default header
// and footer (the first page's when there are no others), and page breaks
// as CSS breaks. All document text is escaped; links other than
// http(s), mailto, ftp, tel and in-page anchors are written without a target.
#ifndef INKVANE_FORMATS_HTML_WRITER_H_
#define INKVANE_FORMATS_HTML_WRITER_H_

#include <string>

#include "document.h"

namespace inkvane::formats {

// An empty or closed document gives a page with an empty body.
std::string writeHtml(const model::Document& document);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_HTML_WRITER_H_
