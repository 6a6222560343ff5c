// The parts a program text is run as, each with the name and first line
// number its author knows it by. A line that is exactly
// "//# sourceURL=<name>" ends the part before it; the text after it is a
// part of its own called <name>, its lines numbered from 1. When nothing
// but white space follows the comment, it names instead the part it ends,
// whose lines keep their numbers. Text before any such comment is named
// after the whole program. The comment lines belong to no part; parts of
// white space only are left out.
#ifndef INKVANE_SCRIPT_SOURCE_PARTS_H_
#define INKVANE_SCRIPT_SOURCE_PARTS_H_

#include <string>
#include <string_view>
#include <vector>

namespace inkvane {

struct SourcePart {
  std::string_view text;  // a view into the program text
  std::string name;
};

std::vector<SourcePart> sourceParts(std::string_view source, const std::string& programName);

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_SOURCE_PARTS_H_
