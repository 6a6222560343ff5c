#include <new>

#include "engine/engine_session.h"
#include "host/decimal.h"
#include "host/file_names.h"
#include "host/scratch_file.h"
#include "jsondoc/bridge_script.h"
#include "jsondoc/image_inlining.h"
#include "jsondoc/json_text.h"
#include "jsondoc/schema_check.h"
#include "jsondoc/template_script.h"
#include "modes/modes.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {
namespace {

// LOOMRUN_STRICT_JSON=1 makes any warning about the document JSON fatal.
bool strictJsonChecking(System& system) { return system.environmentVariable(u"LOOMRUN_STRICT_JSON") == u"1"; }

// Takes the document text: it is let go once the script holds it, and the
// script once it has run, so that neither stays for the save.
int runNormalMode(Pageloom& pageloom, std::string&& documentText, const std::u16string& outputType,
                  const RunOptions& options, Console& console) {
  std::string_view bridge = bridgeScriptText();
  std::string script;
  script.reserve(preambleSize(documentText) + bridge.size());
  appendPreamble(script, documentText);
  std::string().swap(documentText);
  script += bridge;
  pageloom.CreateFile(outputType);
  bool ok = pageloom.RunTextA(script);
  std::string().swap(script);
  console.writeOutput(u"RunTextA(fromjson.js) -> " + decimalText(ok ? 1 : 0) + u"\n");
  int saveCode = pageloom.SaveFile(outputType, options.outputPath, nullptr);
  console.writeOutput(u"SaveFile(" + options.outputPath + u") -> " + decimalText(saveCode) + u"\n");
  pageloom.CloseFile();
  return ok && saveCode == 0 ? 0 : 2;
}

int runTemplateMode(Pageloom& pageloom, const std::string& templatePath, const std::string& documentText,
                    const RunOptions& options, Host& host) {
  std::string outputPath = toUtf8(options.outputPath);
  std::string outputType = lowerExtension(std::string_view(outputPath));
  if (outputType.empty()) outputType = "docx";
  std::string script = buildTemplateScript(templatePath, documentText, outputType, outputPath);
#ifdef _WIN32
  script = toCrLfLineEnds(script);
#endif
  ScratchFile scriptFile(host, u"pageloom_tpl_", u".pageloom");
  unsigned long error = 0;
  if (!scriptFile.made() || !host.fileSystem.writeFile(scriptFile.path(), script, error)) {
    scriptFile.remove();
    host.console.writeError(u"cannot write temp script: " + scriptFile.path() + u"\n");
    return 1;
  }
  bool ok = pageloom.Run(scriptFile.path());
  host.console.writeOutput(u"Run(template script) -> " + decimalText(ok ? 1 : 0) + u"\n");
  scriptFile.remove();
  return ok ? 0 : 2;
}

}  // namespace

int runJsonDocumentMode(const RunOptions& options, Host& host) {
  std::string documentText;
  std::string templatePath;
  try {
    std::string raw;
    if (!host.fileSystem.readFile(options.inputPath, raw)) {
      host.console.writeError(u"cannot open JSON: " + options.inputPath + u"\n");
      return 1;
    }
    // Read as text: CR LF line ends become LF.
    if (raw.find('\r') != std::string::npos) raw = fromCrLfLineEnds(raw);
    WrittenKeys keys;
    DocumentReview review =
        reviewDocumentJson(raw, options.inputPath, strictJsonChecking(host.system), host.console, &keys);
    if (review != DocumentReview::Usable) return 1;
    // The review parsed the text as written and found its keys: a text
    // without "src" has no image to inline, and only a text that inlining
    // rewrote is parsed again and searched again.
    std::size_t templateKey = keys.firstTemplate;
    if (keys.firstSource == std::string::npos) {
      documentText = std::move(raw);
    } else {
      documentText = inlineImages(raw, host.fileSystem, host.console);
      if (documentText != raw) {
        JsonCheck check = checkJsonText(documentText);
        if (!check.wellFormed) {
          host.console.writeError(syntaxErrorLine(options.inputPath, check));
          return 1;
        }
        templateKey = 0;
      }
    }
    if (templateKey != std::string::npos) {
      templatePath = findJsonString(std::string_view(documentText).substr(templateKey), "template");
    }
    if (!templatePath.empty()) templatePath = resolveTemplatePath(templatePath, options.inputPath);
  } catch (const std::bad_alloc&) {
    return outOfMemory(host, u"read " + options.inputPath, 1);
  }

  // The output is written by the engine's save alone, whole or not at all:
  // running out before it leaves nothing.
  try {
    std::u16string outputType = lowerExtension(std::u16string_view(options.outputPath));
    EngineSession session(options, host);
    if (!session.started()) return 2;
    return templatePath.empty()
               ? runNormalMode(session.pageloom(), std::move(documentText), outputType, options, host.console)
               : runTemplateMode(session.pageloom(), templatePath, documentText, options, host);
  } catch (const std::bad_alloc&) {
    return outOfMemory(host, u"make " + options.outputPath, 2);
  }
}

}  // namespace loomrun
