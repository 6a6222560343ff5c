#include "morphex.h"

#include <new>

#include "ascii.h"
#include "registry.h"

namespace morphex {
namespace {

std::string shown(const std::string& extension) {
  return extension.empty() ? std::string("(no extension)") : "." + extension;
}

}  // namespace

inkvane::Status convertFile(const std::string& input, const std::string& output,
                            std::vector<std::string>* warnings) {
  inkvane::model::Document document;
  inkvane::Status read =
      inkvane::formats::readDocumentFile(input, inkvane::fileTypeOf(input), document);
  if (!read) return read;
  inkvane::Status written =
      inkvane::formats::writeDocumentFile(document, inkvane::fileTypeOf(output), output);
  if (warnings) *warnings = document.warnings();
  return written;
}

int exitStatusOf(const inkvane::Status& status) { return status ? kSuccess : kFailure; }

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
        << inkvane::formats::writableTypes() << "): " << output << "\n";
    return kUsage;
  }
  // A refused type ("doc") is read only to be refused with its own message.
  if (!inkvane::formats::canRead(inputType) && !inkvane::formats::isRefusedType(inputType)) {
    err << "morphex: cannot read " << shown(inputType) << " files (input formats: "
        << inkvane::formats::readableTypes() << "): " << input << "\n";
    return kUsage;
  }

  // A small input can need more memory than there is (millions of empty
  // paragraphs compress to a few hundred kilobytes): that is a failure like
  // any other, and unwinding removes a half-written output.
  inkvane::Status converted;
  std::vector<std::string> warnings;
  try {
    converted = convertFile(input, output, &warnings);
  } catch (const std::bad_alloc&) {
    err << "morphex: not enough memory to convert " << input << "\n";
    return kFailure;
  }
  for (const std::string& warning : warnings) {
    err << "morphex: warning: " << input << ": " << warning << "\n";
  }

  if (!converted) err << "morphex: " << converted.message << "\n";
  return exitStatusOf(converted);
}

}  // namespace morphex
