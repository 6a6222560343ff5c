// What the engine needs to know about a Duktape heap beyond the public API.
#ifndef INKVANE_DUKTAPE_HEAP_H_
#define INKVANE_DUKTAPE_HEAP_H_

#include "duktape.h"

namespace inkvane {

// True when no finalizer but `finalizer` could run for any object of the
// heap, nothing waiting to be finalized: every object that has a finalizer
// of its own has that one (a null `finalizer` asks for none at all).
bool heapFinalizersAreOnly(duk_context* context, duk_c_function finalizer);

}  // namespace inkvane

#endif  // INKVANE_DUKTAPE_HEAP_H_
