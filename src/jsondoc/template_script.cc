#include "jsondoc/template_script.h"

#include "jsondoc/bridge_script.h"
#include "jsondoc/json_text.h"

namespace loomrun {

std::string buildTemplateScript(std::string_view templatePath, std::string_view documentText,
                                std::string_view outputType, std::string_view outputPath) {
  std::string script = "builder.OpenFile(\"";
  script += jsStringEscape(templatePath);
  script += "\", \"\");\n";
  appendPreamble(script, documentText);
  script += bridgeScriptText();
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
