// The odt reader over arbitrary bytes (a zip as given, or a list of parts
// zipped by the target); whatever it reads is walked, saved as docx, and
// must open again with the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "document.h"
#include "document_checks.h"
#include "odt_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes = fuzzing::packageBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  inkvane::model::Document document;
  inkvane::Status result = inkvane::formats::readOdt(bytes, document);
  if (!result.isOk()) {
    FUZZ_REQUIRE(!result.message.empty());
    return 0;
  }
  fuzzing::checkReadDocument(document);
  return 0;
}
