// Fields, bookmarks and page estimates: what paragraphs and the save share.
#ifndef INKVANE_MODEL_FIELDS_H_
#define INKVANE_MODEL_FIELDS_H_

#include <string>

#include <pugixml.hpp>

#include "document_state.h"

namespace inkvane::model {

// Appends a complex field (begin, instruction, separate, result, end) to a
// paragraph; returns the run that shows the result.
pugi::xml_node appendField(DocumentState& state, pugi::xml_node paragraph,
                           const std::string& instruction, const std::string& shown);
// Puts the field's begin, instruction and separate runs before `run` and
// its end after it, so that `run` shows the result.
void wrapRunInField(pugi::xml_node run, const std::string& instruction);
// " MERGEFIELD name \* MERGEFORMAT ", the name quoted when it has spaces.
std::string mergeFieldInstruction(const std::string& name);

// The body's bookmarkStart of that name; empty when none.
pugi::xml_node findBookmarkStart(DocumentState& state, const std::string& name);
// Makes a run boundary at a UTF-16 offset of the paragraph's shown text and
// returns the node before which something placed there goes (empty: at the
// paragraph's end).
pugi::xml_node splitParagraphAt(pugi::xml_node paragraph, int offset);

// The result a field shows, as far as it is known without laying out pages:
// page numbers count explicit page and section breaks.
std::string fieldResult(DocumentState& state, TrackedField::Kind kind,
                        const std::string& bookmark, pugi::xml_node fieldNode);

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_FIELDS_H_
