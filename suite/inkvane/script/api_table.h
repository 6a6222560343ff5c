// The script API as data: one class table per API type and one table per
// global object. The engine makes its classes and globals from these, and
// the API reference is written from them, so the two cannot drift apart.
#ifndef INKVANE_SCRIPT_API_TABLE_H_
#define INKVANE_SCRIPT_API_TABLE_H_

#include <span>

#include "handle.h"

namespace inkvane {

class Call;
using BindingBody = void (*)(Call&);

// One bound method. `arguments` is the parameter list as a reader sees it
// ("text", "[index]", "type, value"), `returns` what the call gives back
// ("Paragraph", "bool", "" for nothing), `summary` one sentence.
struct MethodSpec {
  const char* name;
  BindingBody body;
  const char* arguments;
  const char* returns;
  const char* summary;
};

// A handle type: its number (apiTypeOf<T>()), the name in messages and the
// reference ("Paragraph"), and what its GetClassType() answers
// ("paragraph"). Every class also has GetClassType, which the engine adds.
struct ApiClass {
  int type;
  const char* name;
  const char* classType;
  const char* summary;
  std::span<const MethodSpec> methods;
};

// A global object ("Api", "builder", "console") or, with an empty name,
// functions put on the global object itself ("print").
struct ApiGlobal {
  const char* name;
  const char* summary;
  std::span<const MethodSpec> methods;
};

struct ApiDescription {
  std::span<const ApiClass> classes;  // indexed by type number
  std::span<const ApiGlobal> globals;
};

// The engine's whole API; defined by the bindings.
const ApiDescription& scriptApi();

// The method the engine gives every class: the class type of `this`.
extern const MethodSpec kGetClassTypeMethod;

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_API_TABLE_H_
