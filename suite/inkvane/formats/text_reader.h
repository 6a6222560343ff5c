// Reads plain text into a new document, one paragraph per line. UTF-8 with or
// without a byte-order mark, and UTF-16 (either byte order) with one; line
// ends LF, CR LF or CR; a form feed starts a new page. A final line end
// makes no empty paragraph.
#ifndef INKVANE_FORMATS_TEXT_READER_H_
#define INKVANE_FORMATS_TEXT_READER_H_

#include <string>

#include "document.h"

namespace inkvane::formats {

Status readPlainText(const std::string& bytes, model::Document& out);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_TEXT_READER_H_
