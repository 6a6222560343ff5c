// The names and line numbers a user knows the lines of a program by. A
// line that is exactly "//# sourceURL=<name>" names the lines after it
// <name>, numbered from 1 on the line that follows it; when nothing but
// white space comes after the comment, it names instead the lines before it
// (back to the previous such comment, or to the start) and they keep their
// numbers. Lines before any such comment keep the program's own name and
// numbers. Columns never change: the comment is a line of its own.
#ifndef INKVANE_SCRIPT_SOURCE_NAMES_H_
#define INKVANE_SCRIPT_SOURCE_NAMES_H_

#include <string>
#include <string_view>
#include <vector>

namespace inkvane {

class SourceNames {
 public:
  SourceNames(std::string_view source, std::string programName);

  struct Position {
    std::string file;
    long line = 0;
  };
  // A line of the whole program (from 1) as the user knows it; lines
  // outside the program keep the program's name.
  Position position(long line) const;

 private:
  struct Segment {
    long firstLine;  // first line of the program in the segment
    long offset;     // subtracted from program lines
    std::string name;
  };
  std::vector<Segment> segments_;
  std::string programName_;
};

}  // namespace inkvane

#endif  // INKVANE_SCRIPT_SOURCE_NAMES_H_
