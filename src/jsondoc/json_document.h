// JSON mode: a document generated from a document JSON file, in normal mode
// or by filling the placeholders of a template.
#ifndef LOOMRUN_JSONDOC_JSON_DOCUMENT_H_
#define LOOMRUN_JSONDOC_JSON_DOCUMENT_H_

#include <string>
#include <string_view>

#include "host/host.h"
#include "host/run_options.h"

namespace loomrun {

// Exit status 0 when the script ran and the document was saved; 1 when the
// JSON cannot be read or is not well-formed (the engine is not touched) or
// the template script (<temporary directory>pageloom_tpl_<process id>
// .pageloom) cannot be written; 2 when the engine reports failure.
int runJsonDocument(RunOptions& options, Host& host);

// The file the engine runs in template mode: open the template, define
// __docJson, run the bridge script, save as `outputType` to `outputPath`,
// close. Line feeds only; the caller stores them as the platform's text.
std::string buildTemplateScript(std::string_view templatePath, std::string_view documentText,
                                std::string_view outputType, std::string_view outputPath);

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_JSON_DOCUMENT_H_
