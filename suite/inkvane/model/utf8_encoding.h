// UTF-8 encoding of one code point, shared by the model's users.
#ifndef INKVANE_MODEL_UTF8_ENCODING_H_
#define INKVANE_MODEL_UTF8_ENCODING_H_

#include <string>

namespace inkvane::model {

// Appends `code` (at most U+10FFFF) as 1 to 4 bytes; a surrogate value is
// encoded like any other (the callers that pass one want CESU-8 halves).
void appendUtf8(std::string& out, char32_t code);

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_UTF8_ENCODING_H_
