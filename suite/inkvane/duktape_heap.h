// What the engine needs to know about a Duktape heap beyond the public API.
#ifndef INKVANE_DUKTAPE_HEAP_H_
#define INKVANE_DUKTAPE_HEAP_H_

#include "duktape.h"

namespace inkvane {

// True when no finalizer but `finalizer` could run for any object of the
// heap, nothing waiting to be finalized: every object that has a finalizer
// of its own has that one (a null `finalizer` asks for none at all).
bool heapFinalizersAreOnly(duk_context* context, duk_c_function finalizer);

// True when a global variable of that name would be new: neither the global
// object nor its prototypes have the property, none of them behaves
// specially, and the global object is extensible. Nothing runs (no getter,
// no proxy trap).
bool globalNameIsFree(duk_context* context, const char* name, duk_size_t length);

// True when finalizers are waiting to run or objects to be freed.
bool heapHasPendingFinalization(duk_context* context);

// Told whenever a finalizer is set (`callable`) or cleared on an object of
// any heap: the native function set, null for a script function. The value
// is on top of the stack of `context`.
using FinalizerObserver = void (*)(duk_context* context, duk_c_function function, bool callable);
// False when this Duktape build does not report finalizers.
bool observeFinalizers(FinalizerObserver observer);

// An object freed because nothing refers to it any more, whose finalizer
// (its own or inherited) is `finalizer`, is freed without that call: instead
// `release` is given the pointer the object holds as its own property `key`
// (null when it has none) and the object. `release` must not touch the heap
// (no Duktape call but reading the memory functions). For finalizers that
// do nothing else. False when this Duktape build cannot do it; set once,
// before any heap exists.
using NativeRelease = void (*)(duk_context* context, void* value, void* object);
bool releaseNatively(duk_c_function finalizer, const char* key, duk_size_t keyLength,
                     NativeRelease release);

}  // namespace inkvane

// Called by the engine's Duktape build (the report).
void inkvane_duktape_note_finalizer(duk_context* context, duk_bool_t callable);

#endif  // INKVANE_DUKTAPE_HEAP_H_
