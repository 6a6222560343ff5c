// The script API's bindings: the session a script acts on, the helpers the
// subject files share, and each subject's class and global tables, which
// scriptApi() gathers.
#ifndef INKVANE_API_BINDINGS_H_
#define INKVANE_API_BINDINGS_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "api_table.h"
#include "call.h"
#include "document.h"

namespace inkvane {

class Pageloom;

// The session scripts of this thread are running against; set by the engine
// around every script evaluation.
Pageloom* activePageloom();
class ActivePageloomScope {
 public:
  explicit ActivePageloomScope(Pageloom* pageloom);
  ~ActivePageloomScope();
  ActivePageloomScope(const ActivePageloomScope&) = delete;
  ActivePageloomScope& operator=(const ActivePageloomScope&) = delete;

 private:
  Pageloom* previous_;
};

// The active session; an Error when none is running the script.
Pageloom& session(Call& call);
// The session's document; an Error when none is open.
model::Document& openDocument(Call& call);
// Fails on a failed result: a TypeError for an invalid argument, else an Error.
void check(Call& call, const Status& result);
// Returns a block or inline element as the handle of its own kind (null when empty).
void returnElement(Call& call, const model::Element& element);
// `this` as block content: the document's body, or a header, footer or cell.
model::Content selfContent(Call& call);
// A Paragraph, Table or Element argument; a TypeError for anything else.
model::Element blockArgument(Call& call, int index);
// A style given as a Style or by name; empty for null or undefined.
model::Style styleArgument(Call& call, int index);
// A colour channel, clamped to 0..255 (0 when absent).
int colorChannel(Call& call, int index);

// The methods of `first` followed by those of `second`.
template <std::size_t FirstCount, std::size_t SecondCount>
constexpr std::array<MethodSpec, FirstCount + SecondCount> joinedMethods(
    const std::array<MethodSpec, FirstCount>& first,
    const std::array<MethodSpec, SecondCount>& second) {
  std::array<MethodSpec, FirstCount + SecondCount> methods{};
  std::copy(first.begin(), first.end(), methods.begin());
  std::copy(second.begin(), second.end(), methods.begin() + FirstCount);
  return methods;
}

// Each subject's tables (api_document.cc, api_text.cc, api_tables.cc, api_builder.cc).
std::span<const ApiClass> documentClasses();
std::span<const ApiGlobal> documentGlobals();
std::span<const ApiClass> textClasses();
std::span<const ApiClass> tableClasses();
std::span<const ApiGlobal> builderGlobals();

}  // namespace inkvane

#endif  // INKVANE_API_BINDINGS_H_
