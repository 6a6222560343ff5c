#include "morphex.h"

#include <new>

#include "ascii.h"
#include "formats.h"

namespace morphex {
namespace {

const char kInputFormats[] = "docx, odt, html, htm, txt";
const char kOutputFormats[] = "docx, html, htm, txt";

std::string shown(const std::string& extension) {
  return extension.empty() ? std::string("(no extension)") : "." + extension;
}

}  // namespace

int runMorphex(const std::vector<std::string>& arguments, std::ostream& err) {
  if (arguments.size() != 2 || arguments[0].empty() || arguments[1].empty()) {
    err << "usage: morphex <input> <output>\n";
    return kUsage;
  }
  const std::string& input = arguments[0];
  const std::string& output = arguments[1];
  std::string inputType = inkvane::fileTypeOf(input);
  std::string outputType = inkvane::fileTypeOf(output);

  if (!inkvane::formats::canWrite(outputType)) {
    err << "morphex: cannot write " << shown(outputType) << " files (output formats: "
        << kOutputFormats << "): " << output << "\n";
    return kUsage;
  }
  // "doc" is known to the readers only so that it is refused with its own
  // message; it falls through to readDocument.
  if (!inkvane::formats::canRead(inputType) && inputType != "doc") {
    err << "morphex: cannot read " << shown(inputType) << " files (input formats: "
        << kInputFormats << "): " << input << "\n";
    return kUsage;
  }

  // A small input can need more memory than there is (millions of empty
  // paragraphs compress to a few hundred kilobytes): that is a failure like
  // any other, and unwinding removes a half-written output.
  try {
    inkvane::model::Document document;
    std::string error;
    if (inkvane::formats::readDocument(input, inputType, document, error) != INKVANE_OK) {
      err << "morphex: " << error << "\n";
      return kFailure;
    }

    // The write is all or nothing: no partial output, an old one replaced
    // only by a complete new one.
    if (inkvane::formats::writeDocument(document, outputType, output, error) != INKVANE_OK) {
      err << "morphex: " << error << "\n";
      return kFailure;
    }
  } catch (const std::bad_alloc&) {
    err << "morphex: not enough memory to convert " << input << "\n";
    return kFailure;
  }
  return kSuccess;
}

}  // namespace morphex
