// The document types told apart by a path's lower-cased extension (as
// lowerExtension gives it); the comparison is of the whole string.
#ifndef LOOMRUN_HOST_DOCUMENT_TYPES_H_
#define LOOMRUN_HOST_DOCUMENT_TYPES_H_

#include <string_view>

namespace loomrun {

// The Word package types, documents and templates, with and without
// macros: docx, docm, dotx, dotm.
bool isWordExtension(std::u16string_view lowerCaseExtension);

}  // namespace loomrun

#endif  // LOOMRUN_HOST_DOCUMENT_TYPES_H_
