// Base64, "data:" URIs (their percent-escapes decoded by the model), and
// the pixel size of common picture formats.
#ifndef INKVANE_FORMATS_DATA_URI_H_
#define INKVANE_FORMATS_DATA_URI_H_

#include <string>

namespace inkvane::formats {

std::string encodeBase64(const std::string& bytes);
// Skips white space; false on any other character outside the alphabet or
// on a length that cannot be base64.
bool decodeBase64(const std::string& text, std::string& bytes);

// "data:[<type>][;base64],<payload>": the payload's bytes (base64 or
// percent-encoded) and the lower-cased media type ("" when none is given).
// False when the text is not a data URI or its payload cannot be decoded.
bool decodeDataUri(const std::string& uri, std::string& bytes, std::string& mediaType);

// Width and height in pixels of a PNG, GIF, JPEG or BMP picture; false for
// anything else or a header cut short.
bool pictureSize(const std::string& bytes, int& width, int& height);

// "image/png", "image/jpeg", "image/gif", "image/bmp", "image/webp" or
// "image/svg+xml" from the first bytes; empty for any other content.
std::string pictureType(const std::string& bytes);

// True for a WMF or EMF picture: one a Word document keeps but a page
// cannot show.
bool isMetafile(const std::string& bytes);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_DATA_URI_H_
