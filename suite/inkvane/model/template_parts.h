// The bundled blank document: its parts as constants, generated at build
// time from suite/inkvane/template.
#ifndef INKVANE_MODEL_TEMPLATE_PARTS_H_
#define INKVANE_MODEL_TEMPLATE_PARTS_H_

#include <string>
#include <vector>

namespace inkvane::model {

struct TemplatePart {
  std::string name;   // part name, e.g. "word/document.xml"
  std::string bytes;
};

const std::vector<TemplatePart>& templateParts();

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_TEMPLATE_PARTS_H_
