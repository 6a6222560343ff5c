// The body of each mode, one file each, reached through the mode table
// (modes/mode_table.h). Every body returns the exit status of the run.
#ifndef LOOMRUN_MODES_MODES_H_
#define LOOMRUN_MODES_MODES_H_

#include <string>
#include <string_view>

#include "host/host.h"
#include "host/run_options.h"

namespace loomrun {

// Running out of memory ends a mode with a line, never the process: the
// bodies catch std::bad_alloc around each part and end with this, which
// writes "not enough memory to <doing>" and returns `status` (1 for the
// tool's own files, 2 for the engine's work).
int outOfMemory(Host& host, const std::u16string& doing, int status);

// usage_mode.cc: no script, no other mode: the usage text, then 1.
int runUsageMode(const RunOptions& options, Host& host);

// ignore_list_mode.cc: -grammar_ignore_get / _add / _del on
// options.ignoreListPath with options.ignoreWord. Add and delete hold a lock
// beside the list across read-modify-write; delete rewrites through a
// temporary file and a rename. 0, or 1 when the word cannot be stored or the
// list cannot be written.
int runIgnoreGetMode(const RunOptions& options, Host& host);
int runIgnoreAddMode(const RunOptions& options, Host& host);
int runIgnoreDelMode(const RunOptions& options, Host& host);

// convert_mode.cc: -conv, once both paths are known to be given: 0 when the
// converter succeeded, else 2.
int runConvertMode(const RunOptions& options, Host& host);

// spell_check_mode.cc: the document's text (extracted through the engine
// for office and web files, read directly otherwise), checked word by word
// against the loaded dictionaries, printed as a JSON report. 0 when the
// report was printed (however many words it lists); 1 when the document
// cannot be opened, the primary dictionary or the Hunspell library cannot
// be loaded, or there is no temporary directory or the temporary file cannot
// be made; 2 when the engine cannot be bound. The temporary text file
// (<scratch directory>spell_<process id>.txt) is deleted on every path.
int runSpellCheckMode(const RunOptions& options, Host& host);
// True for the lower-cased extensions the engine extracts text from: the
// Word types (docx, docm, dotx, dotm), doc, odt, html, htm.
bool isConvertibleExtension(std::u16string_view lowerCaseExtension);

// json_document_mode.cc: a document generated from a document JSON file, in
// normal mode or by filling the placeholders of a template. 0 when the
// script ran and the document was saved; 1 when the JSON cannot be read or
// is not well-formed (the engine is not touched) or the template script
// (<scratch directory>pageloom_tpl_<process id>.pageloom) cannot be
// written; 2 when the engine reports failure.
int runJsonDocumentMode(const RunOptions& options, Host& host);

// pageloom_script_mode.cc: a self-contained script handed to Run. 0 when
// Run succeeded, else 2.
int runPageloomScriptMode(const RunOptions& options, Host& host);

// script_body_mode.cc: a script body run against an opened or new document
// that is then saved (HTML through the converter). 1 when the script cannot
// be read or the temporary native file of HTML output (<scratch
// directory>morphex_<process id>.<type>) cannot be made; 0 when it ran and
// the output was saved (and converted, for HTML); else 2. The temporary
// file is deleted on every path.
int runScriptBodyMode(const RunOptions& options, Host& host);
// Exactly "html" or "htm"; the caller lower-cases first.
bool isHtmlExtension(std::u16string_view extension);
// The native type saved before conversion to HTML, from the input's
// extension: pptx/ppt -> pptx, xlsx/xls -> xlsx, odp, ods; else "docx".
std::u16string nativeSaveType(std::u16string_view inputPath);

}  // namespace loomrun

#endif  // LOOMRUN_MODES_MODES_H_
