/*
 * Views the embedded script array in place without copying, leaving out its last byte, the
 * terminator.
 */
#include "jsondoc/bridge_script.h"

#include "jsondoc/fromjson_script.h"

namespace loomrun {

std::string_view bridgeScriptText() {
  return std::string_view(kFromJsonScriptBytes, sizeof(kFromJsonScriptBytes) - 1);
}

}  // namespace loomrun
