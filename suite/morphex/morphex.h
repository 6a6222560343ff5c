// The converter's command: `morphex <input> <output>`, formats taken from the
// two file names' extensions. Exit statuses: 0 the output was written whole,
// 1 wrong usage or a format pair it does not convert, 2 the input could not be
// read or the output not written (an existing output is then left as it was).
#ifndef MORPHEX_MORPHEX_H_
#define MORPHEX_MORPHEX_H_

#include <ostream>
#include <string>
#include <vector>

#include "status.h"

namespace morphex {

enum ExitStatus { kSuccess = 0, kUsage = 1, kFailure = 2 };

// Reads `input` and writes it to `output`, each as the type of its name,
// through the format table the engine uses too; the write is all or
// nothing (no partial output, an old one replaced only by a complete one).
// A damaged part the conversion does without is left out and named in
// `warnings`, one line each, when it is given.
inkvane::Status convertFile(const std::string& input, const std::string& output,
                            std::vector<std::string>* warnings = nullptr);


// The one map from a conversion's status to the exit status.
int exitStatusOf(const inkvane::Status& status);

// Runs one conversion for the arguments after the program name; messages
// go to `err`, one line each.
int runMorphex(const std::vector<std::string>& arguments, std::ostream& err);

}  // namespace morphex

#endif  // MORPHEX_MORPHEX_H_
