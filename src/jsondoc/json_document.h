// JSON mode: a document generated from a document JSON file, in normal mode
// or by filling the placeholders of a template.
#ifndef LOOMRUN_JSONDOC_JSON_DOCUMENT_H_
#define LOOMRUN_JSONDOC_JSON_DOCUMENT_H_

#include "app/host.h"
#include "app/run_options.h"

namespace loomrun {

int runJsonDocument(RunOptions& options, Host& host);

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_JSON_DOCUMENT_H_
