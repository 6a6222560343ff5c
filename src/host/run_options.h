// The parsed command line and the paths derived at start-up.
#ifndef LOOMRUN_HOST_RUN_OPTIONS_H_
#define LOOMRUN_HOST_RUN_OPTIONS_H_

#include <string>

namespace loomrun {

// A path or option counts as given when it is non-empty; editorPathGiven is
// the one exception (an empty "-editor_path" still skips the lookup).
struct RunOptions {
  std::u16string invocationName;  // argv[0] as it came
  std::u16string exeDirectory;
  // Where the prepared files, the converter copy and the ignore list are
  // kept, and the default work directory: exeDirectory, or the per-user
  // state directory when this user may not write there.
  std::u16string preparedDirectory;
  std::u16string ignoreListPath;
  std::u16string inputPath;
  std::u16string outputPath;
  std::u16string workDirectory;
  std::u16string editorPath;
  bool editorPathGiven = false;
  std::u16string defaultEditorPath;  // the built-in one, beside exeDirectory
  std::u16string grammarLang;
  std::u16string ignoreWord;
  std::u16string scriptPath;
  bool grammarCheck = false;
  bool convert = false;
  bool ignoreAdd = false;
  bool ignoreGet = false;
  bool ignoreDel = false;
};

}  // namespace loomrun

#endif  // LOOMRUN_HOST_RUN_OPTIONS_H_
