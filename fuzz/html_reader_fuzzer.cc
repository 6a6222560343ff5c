// The html reader over arbitrary bytes, with no page folder (so no picture
// file is opened); whatever it reads is walked, saved as docx, and must
// open again with the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "document.h"
#include "document_checks.h"
#include "html_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  inkvane::model::Document document;
  inkvane::model::Result result = inkvane::formats::readHtml(bytes, "", document);
  if (!result.isOk()) {
    FUZZ_REQUIRE(!result.message.empty());
    return 0;
  }
  fuzzing::checkReadDocument(document);
  return 0;
}
