// The html reader over arbitrary bytes, with no page folder (so no picture
// file is opened); whatever it reads is walked, saved as docx, and must
// open again with the same text. Bytes after a first zero byte are a
// picture: each "@P@" in the page before it becomes a data URI of them, so
// that picture headers are reached as they are, not through Base64.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data_uri.h"
#include "document.h"
#include "document_checks.h"
#include "html_reader.h"

namespace {

std::string pageOf(std::string_view input) {
  std::size_t split = input.find('\0');
  if (split == std::string_view::npos) return std::string(input);
  std::string uri = "data:image/png;base64," + inkvane::formats::encodeBase64(std::string(input.substr(split + 1)));
  std::string page;
  std::string_view html = input.substr(0, split);
  for (std::size_t at = 0;;) {
    std::size_t marker = html.find("@P@", at);
    if (marker == std::string_view::npos) {
      page.append(html.substr(at));
      return page;
    }
    page.append(html.substr(at, marker - at));
    page += uri;
    at = marker + 3;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string page = pageOf(std::string_view(reinterpret_cast<const char*>(data), size));
  inkvane::model::Document document;
  inkvane::Status result = inkvane::formats::readHtml(page, "", document);
  if (!result.isOk()) {
    FUZZ_REQUIRE(!result.message.empty());
    return 0;
  }
  fuzzing::checkReadDocument(document);
  return 0;
}
