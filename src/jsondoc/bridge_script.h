// The bridge script fromjson.js, compiled into the executable.
#ifndef LOOMRUN_JSONDOC_BRIDGE_SCRIPT_H_
#define LOOMRUN_JSONDOC_BRIDGE_SCRIPT_H_

#include <string_view>

namespace loomrun {

// The whole script as UTF-8 after a first line "//# sourceURL=fromjson.js",
// ending with a line feed (no NUL included).
std::string_view bridgeScriptText();

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_BRIDGE_SCRIPT_H_
