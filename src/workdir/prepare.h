// Preparation of the executable's directory before every mode: the
// converter copy, its `empty` folder, the patched native script and the
// engine configuration file. Problems are reported as "[setup] " lines and
// never stop the run.
#ifndef LOOMRUN_WORKDIR_PREPARE_H_
#define LOOMRUN_WORKDIR_PREPARE_H_

#include <string>

namespace loomrun {

class Console;
class FileSystem;
class System;

// The converter's file name on this platform ("morphex" or "morphex.exe").
std::u16string converterFileName();

// Also removes the temporary files and folders that runs no longer alive
// left beside the prepared items; `empty` appears only whole, renamed into
// place from a temporary copy.
void prepareWorkDirectory(const std::u16string& preparedDirectory, const std::u16string& editorPath,
                          FileSystem& fileSystem, Console& console, System& system);

// True only when both files open, their sizes match and every byte does.
bool filesEqual(const std::u16string& first, const std::u16string& second, FileSystem& fileSystem);

// Inserts "e=e||{};" after the first "function NativeOpenFileData(t,i,n,e){".
// Empty when the text holds no such definition (the file is then left as it
// is); otherwise the patched text with CR LF line ends.
std::string patchedNativeScript(std::string_view content);

}  // namespace loomrun

#endif  // LOOMRUN_WORKDIR_PREPARE_H_
