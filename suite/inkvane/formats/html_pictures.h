// Pictures in a page: an <img> whose data URI has the picture's own type
// (PNG, JPEG, GIF, BMP, SVG or WebP, told by its bytes); a picture of any
// other type (EMF, WMF, TIFF), a linked one and one whose part is missing
// show as a placeholder with the picture's alternative text.
#ifndef INKVANE_FORMATS_HTML_PICTURES_H_
#define INKVANE_FORMATS_HTML_PICTURES_H_

#include <string>

#include "document.h"

namespace inkvane::formats {

void appendPicture(std::string& out, const model::Picture& picture);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_HTML_PICTURES_H_
