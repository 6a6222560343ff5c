/*
 * Matches exactly and without case folding, so "DOCX" or ".docx" gives false.
 */
#include "host/document_types.h"

namespace loomrun {

bool isWordExtension(std::u16string_view extension) {
  return extension == u"docx" || extension == u"docm" || extension == u"dotx" ||
         extension == u"dotm";
}

}  // namespace loomrun
