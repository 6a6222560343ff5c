// The model's docx reader over arbitrary bytes (a zip as given, or a list
// of parts zipped by the target); whatever opens is walked, saved, and
// must open again with the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document.h"
#include "document_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes = fuzzing::packageBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  inkvane::model::Document document;
  inkvane::Status result = inkvane::model::Document::openBytes(bytes, document);
  if (!result.isOk()) {
    FUZZ_REQUIRE(!document.isOpen() && !result.message.empty());
    return 0;
  }
  fuzzing::checkReadDocument(document);
  return 0;
}
