// The script JSON mode runs to fill the placeholders of a template.
#ifndef LOOMRUN_JSONDOC_TEMPLATE_SCRIPT_H_
#define LOOMRUN_JSONDOC_TEMPLATE_SCRIPT_H_

#include <string>
#include <string_view>

namespace loomrun {

// The file the engine runs in template mode: open the template, define
// __docJson, run the bridge script, save as `outputType` to `outputPath`,
// close. Line feeds only; the caller stores them as the platform's text.
std::string buildTemplateScript(std::string_view templatePath, std::string_view documentText,
                                std::string_view outputType, std::string_view outputPath);

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_TEMPLATE_SCRIPT_H_
