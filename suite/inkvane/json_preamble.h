// Running a document script that opens with "var __docJson = <JSON>;\n":
// the JSON is decoded by the JSON parser instead of being compiled as an
// object literal, which is far slower for a large document, and the rest is
// compiled on its own, its lines numbered as in the whole text. The result
// is the same as evaluating the whole text; whenever that cannot be
// guaranteed (another opening, JSON the parser refuses, characters on which
// the two readings could differ, a global `__docJson` already there, a
// function declared with that name) the text is not split.
#ifndef INKVANE_JSON_PREAMBLE_H_
#define INKVANE_JSON_PREAMBLE_H_

#include <string>
#include <string_view>

#include "script_context.h"

namespace inkvane {

// The JSON text (without a leading byte-order mark, which a script reads
// as white space; a view into `source`) and the rest of the program, padded
// so that its lines keep their numbers. False when the text does not open
// that way or could read differently once split.
bool splitJsonPreamble(std::string_view source, std::string_view& json, std::string& program);

// Evaluates `source` as ScriptContext::evaluate would. `split` tells
// whether the preamble was taken apart; when it is false nothing has been
// run and the caller evaluates the text whole.
bool evaluateJsonPreamble(ScriptContext& script, std::string_view source,
                          const std::string& fileName, std::string& error, bool& split);

}  // namespace inkvane

#endif  // INKVANE_JSON_PREAMBLE_H_
