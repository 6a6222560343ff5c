/*
 * Reads a script into memory, runs its text against a document opened from the input path or newly
 * created, and saves the result. HTML output takes a detour: the engine saves a native type to a
 * scratch file, which the converter then turns into the HTML. The exit status is 1 when the script
 * cannot be read or the scratch file cannot be made, and 2 when the start, run, save or conversion
 * fails.
 */
#include <new>
#include <optional>

#include "engine/engine_session.h"
#include "host/decimal.h"
#include "host/file_names.h"
#include "host/scratch_file.h"
#include "modes/modes.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "workdir/converter.h"

namespace loomrun {
namespace {

// A closing comment that names the script in the engine's error messages,
// lines unchanged; engines that do not know it see a comment.
std::string sourceNameComment(const std::u16string& scriptPath) {
  std::string name = toUtf8(scriptPath);
  // A line break in the path would end the comment and leave the rest of the name to be run as
  // script.
  for (char& c : name) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return "\n//# sourceURL=" + name + "\n";
}

}  // namespace

bool isHtmlExtension(std::u16string_view extension) {
  return extension == u"html" || extension == u"htm";
}

// Case does not matter: book.XLSX gives xlsx. An empty path, text.odt or a name without extension
// falls through to docx.
std::u16string nativeSaveType(std::u16string_view inputPath) {
  std::u16string extension = lowerExtension(inputPath);
  if (extension == u"pptx" || extension == u"ppt") return u"pptx";
  if (extension == u"xlsx" || extension == u"xls") return u"xlsx";
  if (extension == u"odp" || extension == u"ods") return extension;
  return u"docx";
}

int runScriptBodyMode(const RunOptions& options, Host& host) {
  try {
    EngineSession session(options, host);
    if (!session.started()) return 2;
    Pageloom& pageloom = session.pageloom();

    std::u16string outputExtension = lowerExtension(std::u16string_view(options.outputPath));
    bool html = isHtmlExtension(outputExtension);
    // For deck.ppt and page.html this is pptx; for letter.PDF it is pdf, whatever the input.
    std::u16string documentType = html ? nativeSaveType(options.inputPath) : outputExtension;

    std::string script;
    try {
      if (!host.fileSystem.readFile(options.scriptPath, script)) {
        host.console.writeError(u"cannot open script: " + options.scriptPath + u"\n");
        return 1;
      }
      // Read as text: CR LF line ends become LF.
      script = fromCrLfLineEnds(script);
      script += sourceNameComment(options.scriptPath);
    } catch (const std::bad_alloc&) {
      return outOfMemory(host, u"read " + options.scriptPath, 1);
    }

    // HTML is saved in the native type first, then converted.
    std::optional<ScratchFile> native;
    // The scratch file is owned by the whole function, since the converter reads it after the
    // save.
    if (html) {
      native.emplace(host, u"morphex_", u"." + documentType);
      if (!native->made()) {
        host.console.writeError(native->failureMessage());
        return 1;
      }
    }
    const std::u16string& saveTarget = html ? native->path() : options.outputPath;
    if (!options.inputPath.empty()) {
      pageloom.OpenFile(options.inputPath, u"");
    } else {
      pageloom.CreateFile(documentType);
    }
    // A failed run does not stop the save; it only turns the exit status into 2.
    bool ok = pageloom.RunTextA(script);
    host.console.writeOutput(u"RunTextA(" + options.scriptPath + u") -> " + decimalText(ok ? 1 : 0) +
                             u"\n");
    int saveCode = pageloom.SaveFile(documentType, saveTarget, nullptr);
    host.console.writeOutput(u"SaveFile(" + saveTarget + u") -> " + decimalText(saveCode) + u"\n");
    pageloom.CloseFile();
    if (html && saveCode == 0) {
      bool converted = runConverter(options.preparedDirectory, saveTarget, options.outputPath, host);
      if (!converted) host.console.writeError(u"morphex conversion failed\n");
      saveCode = converted ? 0 : 2;
    }
    return ok && saveCode == 0 ? 0 : 2;
  } catch (const std::bad_alloc&) {
    // The output is written by the engine's save (or the converter) alone,
    // whole or not at all.
    return outOfMemory(host, u"make " + options.outputPath, 2);
  }
}

}  // namespace loomrun
