// Base64 digits, percent-escapes and fixed-width integers in picture
// headers, shared by the model and the formats library.
#ifndef INKVANE_MODEL_BYTE_DECODING_H_
#define INKVANE_MODEL_BYTE_DECODING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace inkvane::model {

// 0-63 for a digit of either base64 alphabet ("+/" or "-_"); -1 otherwise.
int base64Value(char c);

// "%41" as "A"; a '%' not followed by two hex digits stands for itself.
std::string percentDecode(std::string_view text);

// The unsigned number in `bytes` bytes from `at`; the caller checks that
// they are there.
std::uint32_t bigEndian(std::string_view data, std::size_t at, int bytes);
std::uint32_t littleEndian(std::string_view data, std::size_t at, int bytes);

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_BYTE_DECODING_H_
