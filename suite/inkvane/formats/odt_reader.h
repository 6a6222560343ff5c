// Reads an OpenDocument text file (.odt, a zip of XML parts) into a new
// document: headings, paragraphs with their alignment and text formatting,
// nested bullet and numbered lists, tables (spans, cell colours), links,
// pictures, page breaks, the shown text of fields, and the default page
// header and footer. Notes, annotations and tracked deletions are left out.
#ifndef INKVANE_FORMATS_ODT_READER_H_
#define INKVANE_FORMATS_ODT_READER_H_

#include <string>

#include "document.h"

namespace inkvane::formats {

// Damaged when the bytes are no zip, content.xml is missing or not XML, or
// the package passes the model's size limits.
Status readOdt(const std::string& bytes, model::Document& out);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_ODT_READER_H_
