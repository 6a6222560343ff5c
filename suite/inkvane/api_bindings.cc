/*
 * Tracks which engine session the current thread's scripts act on, and converts between script
 * arguments or results and model objects. ActivePageloomScope sets the session, session() and
 * openDocument() read it for the bindings, and errors leave through Call::fail(). The same session
 * decides whether handles that hold just a document id are still alive. Separately, scriptApi()
 * merges the subjects' class and global tables into one description on its first call.
 */
#include "api_bindings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "pageloom.h"

namespace inkvane {
namespace {

using model::Content;
using model::Element;
using model::Paragraph;

// One pointer per thread, so scripts on separate threads can run against separate sessions; null
// while no session is set.
thread_local Pageloom* currentPageloom = nullptr;

// Judges handles that carry just a document id: without a session or an open document the answer
// is false before any id is compared.
bool isActiveDocument(std::uint64_t id) {
  Pageloom* pageloom = activePageloom();
  return pageloom != nullptr && pageloom->document().isOpen() && pageloom->document().id() == id;
}

constexpr ApiClass kElementClass{
    apiTypeOf<Element>(), "Element", "element",
    "A block element the API has no class of its own for, such as a structured tag.", {}};

struct ApiTables {
  std::array<ApiClass, kApiTypeCount> classes{};
  std::vector<ApiGlobal> globals;
};

// The subjects' classes put in their type's place. A type left out or given
// twice is a mistake in the tables themselves, so it stops the process
// before any script could run against a class table with holes.
ApiTables gatheredTables() {
  ApiTables tables;
  std::vector<std::span<const ApiClass>> subjects = {
      documentClasses(), textClasses(), tableClasses(),
      std::span<const ApiClass>(&kElementClass, 1)};
  for (std::span<const ApiClass> subject : subjects) {
    for (const ApiClass& apiClass : subject) {
      // The range test must come first, since the type then indexes the array. A name already set
      // means an earlier entry took the slot, which is how a duplicate shows.
      if (apiClass.type < 0 || apiClass.type >= kApiTypeCount ||
          tables.classes[apiClass.type].name != nullptr) {
        std::fprintf(stderr, "inkvane: the script API class %s is misplaced\n", apiClass.name);
        std::abort();
      }
      tables.classes[apiClass.type] = apiClass;
    }
  }
  for (int type = 0; type < kApiTypeCount; ++type) {
    if (tables.classes[type].name == nullptr) {
      std::fprintf(stderr, "inkvane: the script API has no class for type %d\n", type);
      std::abort();
    }
  }
  for (std::span<const ApiGlobal> subject : {documentGlobals(), builderGlobals()}) {
    tables.globals.insert(tables.globals.end(), subject.begin(), subject.end());
  }
  return tables;
}

}  // namespace

Pageloom* activePageloom() { return currentPageloom; }

// Scopes nest: each remembers the session it replaced, so they must end in reverse order on the
// thread that made them. A scope for B opened inside one for A puts A back when it ends.
ActivePageloomScope::ActivePageloomScope(Pageloom* pageloom) : previous_(currentPageloom) {
  currentPageloom = pageloom;
}

ActivePageloomScope::~ActivePageloomScope() { currentPageloom = previous_; }

bool handleIsAlive(const HandleValue& value) {
  return std::visit(
      [](const auto& handle) -> bool {
        using T = std::decay_t<decltype(handle)>;
        if constexpr (std::is_same_v<T, DocumentRef>) {
          return isActiveDocument(handle.id);
        } else if constexpr (std::is_same_v<T, model::NumberingLevel>) {
          return isActiveDocument(handle.documentId());
        } else if constexpr (std::is_same_v<T, RangeRef>) {
          // A range has no test of its own here; it counts as alive as long as the paragraph kept
          // beside it.
          return handle.parts != nullptr && handle.parts->paragraph.isAlive();
        } else {
          return handle.isAlive();
        }
      },
      value);
}

const ApiDescription& scriptApi() {
  // tables must be declared first, as description is built from it; both are initialised once,
  // even if threads arrive together.
  static const ApiTables tables = gatheredTables();
  static const ApiDescription description{tables.classes, tables.globals};
  return description;
}

Pageloom& session(Call& call) {
  Pageloom* pageloom = activePageloom();
  // The dereference below relies on fail() not returning.
  if (pageloom == nullptr) call.fail("no engine object is running this script");
  return *pageloom;
}

model::Document& openDocument(Call& call) {
  model::Document& document = session(call).document();
  if (!document.isOpen()) call.fail("no document is open");
  return document;
}

void check(Call& call, const Status& result) {
  if (result.isOk()) return;
  ErrorKind kind = result.code == StatusCode::InvalidArgument ? ErrorKind::TypeError
                                                                    : ErrorKind::Error;
  call.fail(result.message.empty() ? std::string("the call failed") : result.message, kind);
}

// The empty test has to come first: an empty element would match no kind below and go out as an
// Element handle instead of null.
void returnElement(Call& call, const Element& element) {
  if (!element) return call.returnNull();
  if (Paragraph paragraph = element.asParagraph()) return call.returnHandle(paragraph);
  if (model::Table table = element.asTable()) return call.returnHandle(table);
  if (model::Run run = element.asRun()) return call.returnHandle(run);
  call.returnHandle(element);
}

Content selfContent(Call& call) {
  HandleValue& value = call.selfAny();
  if (std::holds_alternative<DocumentRef>(value)) return openDocument(call).body();
  if (auto* content = std::get_if<Content>(&value)) return *content;
  call.fail("this is not a Document or DocumentContent", ErrorKind::TypeError);
}

Element blockArgument(Call& call, int index) {
  HandleValue* value = call.anyHandleArgument(index);
  if (value != nullptr) {
    if (auto* paragraph = std::get_if<Paragraph>(value)) return *paragraph;
    if (auto* table = std::get_if<model::Table>(value)) return *table;
    if (auto* element = std::get_if<Element>(value)) return *element;
  }
  // index counts from 0 and the message from 1, so index 0 is reported as argument 1.
  call.fail("argument " + std::to_string(index + 1) + " is not a Paragraph or Table",
            ErrorKind::TypeError);
}

model::Style styleArgument(Call& call, int index) {
  if (!call.hasArgument(index)) return model::Style();
  if (call.isStringArgument(index)) return openDocument(call).style(call.stringArgument(index));
  return *call.handleArgument<model::Style>(index);
}

int colorChannel(Call& call, int index) {
  int value = call.intArgument(index, 0);
  return value < 0 ? 0 : value > 255 ? 255 : value;
}

}  // namespace inkvane
