// The converter's command: `morphex <input> <output>`, formats taken from the
// two file names' extensions. Exit statuses: 0 the output was written whole,
// 1 wrong usage or a format pair it does not convert, 2 the input could not be
// read or the output not written (an existing output is then left as it was).
#ifndef MORPHEX_MORPHEX_H_
#define MORPHEX_MORPHEX_H_

#include <ostream>
#include <string>
#include <vector>

namespace morphex {

enum ExitStatus { kSuccess = 0, kUsage = 1, kFailure = 2 };

// Runs one conversion for the arguments after the program name; messages
// go to `err`, one line each.
int runMorphex(const std::vector<std::string>& arguments, std::ostream& err);

}  // namespace morphex

#endif  // MORPHEX_MORPHEX_H_
