#include "jsondoc/json_document.h"

namespace loomrun {

// Placeholder until JSON mode lands.
int runJsonDocument(RunOptions&, Host&) { return 2; }

}  // namespace loomrun
