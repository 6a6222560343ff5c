#include "jsondoc/template_script.h"

#include "jsondoc/bridge_script.h"
#include "jsondoc/json_text.h"

namespace loomrun {

std::string buildTemplateScript(std::string_view templatePath, std::string_view documentText,
                                std::string_view outputType, std::string_view outputPath) {
  const std::string_view bridge = bridgeScriptText();
  std::string script = "builder.OpenFile(\"";
  script += jsStringEscape(templatePath);
  script += "\", \"\");\n";
  // One buffer for the whole script: the document text is most of it, and
  // a regrowth would copy it again. The escaped names take at most twice
  // their bytes but for control characters.
  script.reserve(script.size() + preambleSize(documentText) + bridge.size() +
                 2 * (outputType.size() + outputPath.size()) + 64);
  appendPreamble(script, documentText);
  script += bridge;
  script += "\n";
  script += "builder.SaveFile(\"";
  script += jsStringEscape(outputType);
  script += "\", \"";
  script += jsStringEscape(outputPath);
  script += "\");\n";
  script += "builder.CloseFile();\n";
  return script;
}

}  // namespace loomrun
