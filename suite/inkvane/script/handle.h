// What a script's handle object holds: one C++ value per API type. The
// order of the variant gives the API type numbers used by the class table.
#ifndef INKVANE_SCRIPT_HANDLE_H_
#define INKVANE_SCRIPT_HANDLE_H_

#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>

#include "document.h"

namespace inkvane {

// A script's view of the open document: its identity, looked up in the
// session on every use so that a closed document is noticed.
struct DocumentRef {
  std::uint64_t id = 0;
};
// A range with the paragraph it lies in, held apart so that every handle
// value stays the size of a paragraph's or a run's, the ones made most.
struct RangeRef {
  struct Parts {
    model::Range range;
    model::Paragraph paragraph;
  };
  std::shared_ptr<Parts> parts;
};

using HandleValue =
    std::variant<DocumentRef, model::Content, model::Section, model::Paragraph, model::Run,
                 model::Table, model::TableRow, model::TableCell, model::Style,
                 model::ParagraphProperties, model::TextProperties, model::Numbering,
                 model::NumberingLevel, model::Image, RangeRef, model::Element>;

constexpr int kApiTypeCount = static_cast<int>(std::variant_size_v<HandleValue>);

template <class T, class Variant>
struct VariantIndex;
template <class T, class... Types>
struct VariantIndex<T, std::variant<Types...>> {
  static constexpr int value = [] {
    int index = 0;
    bool found = false;
    ((found = found || std::is_same_v<T, Types>, index += found ? 0 : 1), ...);
    return index;
  }();
};

template <class T>
constexpr int apiTypeOf() {
  return VariantIndex<T, HandleValue>::value;
}

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_HANDLE_H_
