// The script globals of an engine context: `Api` (the document API),
// `builder` (opening, creating, saving and closing documents), and
// `console` / `print` (log to standard output, warn and error to standard
// error).
#ifndef INKVANE_API_BINDINGS_H_
#define INKVANE_API_BINDINGS_H_

#include "duktape.h"

namespace inkvane {

// Defines the prototypes and the two globals; call once per heap. The calls
// act on activePageloom() at the time they are made.
void installScriptGlobals(duk_context* context);

}  // namespace inkvane

#endif  // INKVANE_API_BINDINGS_H_
