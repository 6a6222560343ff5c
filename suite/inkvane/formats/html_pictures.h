// Pictures in a page: an <img> whose data URI has the picture's own type
// (PNG, JPEG, GIF, BMP, SVG or WebP, told by its bytes), the SVG part when a
// picture gives one besides its own; a picture of any other type (EMF, WMF,
// TIFF), a linked one, one whose part is missing, a chart and a diagram show
// as a placeholder with the alternative text ("picture", "chart" or
// "diagram" when there is none).
#ifndef INKVANE_FORMATS_HTML_PICTURES_H_
#define INKVANE_FORMATS_HTML_PICTURES_H_

#include <string>

#include "document.h"

namespace inkvane::formats {

void appendPicture(std::string& out, const model::Picture& picture);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_HTML_PICTURES_H_
