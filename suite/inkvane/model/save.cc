/*
 * Turns the edited XML trees back into package parts and extracts the plain text of a document.
 * Both paths first recompute the tracked fields, so that the saved parts and the text show current
 * results. Saving then walks the story parts, repairs containers, declares namespaces and swaps
 * relationship tokens for ids, serializes the trees into the package and finally puts the tokens
 * back. Text extraction gathers the body, headers, footers, notes, comments and text boxes as
 * stories and writes one line break after each paragraph.
 */
#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "document.h"
#include "document_state.h"
#include "fields.h"
#include "xml.h"

namespace inkvane::model {

namespace {

// A cell, header or footer must end with a paragraph to be readable.
void ensureEndsWithParagraph(DocumentState& state, pugi::xml_node container) {
  // Trailing nodes that are not blocks are skipped, so a table followed only by such nodes still
  // counts as the last block and gets a paragraph after it. A container without a block gets one
  // too.
  pugi::xml_node last = container.last_child();
  while (last && !(last.type() == pugi::node_element && isBlockName(last.name()))) {
    last = last.previous_sibling();
  }
  if (!last || std::string_view(last.name()) == "w:tbl") {
    container.append_child("w:p");
    state.forgetChildrenOf(container, true);
  }
}

// Looks only at the prefix: a declaration already on the root stays as it is, whatever its URI.
void ensureNamespace(pugi::xml_node root, const char* prefix, const char* uri) {
  const std::string name = std::string("xmlns:") + prefix;
  if (!root.attribute(name.c_str())) root.append_attribute(name.c_str()).set_value(uri);
}

// Walks without recursion: scripts can nest tables as deep as they like.
void emitBlocks(pugi::xml_node container, std::string& out) {
  pugi::xml_node node = container.first_child();
  while (node) {
    const std::string_view name = node.name();
    bool descend = false;
    if (name == "w:p") {
      // A paragraph is handed to visibleText whole and not entered, so its content is not walked a
      // second time here.
      out += visibleText(node);
      out += '\n';
    } else {
      // Only table parts and wrappers are entered; other elements are stepped over together with
      // their content.
      descend = name == "w:tbl" || name == "w:tr" || name == "w:tc" || name == "w:sdt" ||
                name == "w:sdtContent" || name == "w:customXml";
    }
    node = xml::nextInOrder(node, container, descend);
  }
}

// The parts of the headers (or footers) the sections refer to, each once,
// section by section.
void addHeaderFooterParts(DocumentState& state, const char* referenceName,
                          std::vector<std::string>& names) {
  // A section's properties sit in the last paragraph of that section, except for the final
  // section, whose properties are a direct child of the body. Collecting them in this order gives
  // document order.
  std::vector<pugi::xml_node> sections;
  pugi::xml_node body = state.body();
  for (pugi::xml_node paragraph : body.children("w:p")) {
    if (pugi::xml_node section = paragraph.child("w:pPr").child("w:sectPr")) {
      sections.push_back(section);
    }
  }
  for (pugi::xml_node section : body.children("w:sectPr")) sections.push_back(section);
  const std::vector<Relationship> relationships = state.package.relationships(state.mainPart);
  for (pugi::xml_node section : sections) {
    for (pugi::xml_node reference : section.children(referenceName)) {
      const std::string_view id = reference.attribute("r:id").value();
      for (const Relationship& relationship : relationships) {
        if (relationship.external || relationship.id != id) continue;
        const std::string name = Package::resolveTarget(state.mainPart, relationship.target);
        // The search keeps first-seen order, so a header shared by three sections is listed once,
        // at its first use.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      }
    }
  }
}

// Notes of one part (w:footnote or w:endnote) and comments, each a story;
// the separator notes are not text.
void addNotes(DocumentState& state, std::string_view typeSuffix, const char* noteName,
              std::vector<pugi::xml_node>& stories) {
  pugi::xml_node root = state.partRoot(relatedPart(state.package, state.mainPart, typeSuffix));
  for (pugi::xml_node note : root.children(noteName)) {
    // Ordinary notes have no type or say "normal"; a note with another type is left out.
    const std::string_view type = note.attribute("w:type").value();
    if (type.empty() || type == "normal") stories.push_back(note);
  }
}

}  // namespace

std::vector<pugi::xml_node> DocumentState::stories() {
  std::vector<pugi::xml_node> out{body()};
  std::vector<std::string> headerFooterParts;
  addHeaderFooterParts(*this, "w:headerReference", headerFooterParts);
  addHeaderFooterParts(*this, "w:footerReference", headerFooterParts);
  for (const std::string& name : headerFooterParts) {
    if (pugi::xml_node root = partRoot(name)) out.push_back(root);
  }
  addNotes(*this, "/footnotes", "w:footnote", out);
  addNotes(*this, "/endnotes", "w:endnote", out);
  addNotes(*this, "/comments", "w:comment", out);
  // Boxes are collected apart because growing the vector inside the loop over it would invalidate
  // its iterators. They therefore follow all other stories.
  std::vector<pugi::xml_node> boxes;
  for (pugi::xml_node story : out) {
    forEachTextBox(story, true, [&](pugi::xml_node box) { boxes.push_back(box); });
  }
  out.insert(out.end(), boxes.begin(), boxes.end());
  return out;
}

// Rewrites the result text of tracked fields still in the tree. Returns whether there was one,
// which prepareSave uses to request an update on opening.
bool DocumentState::refreshFields() {
  bool anyField = false;
  std::string pageCount;  // the same for every NUMPAGES field: counted once
  for (TrackedField& field : trackedFields) {
    if (isDetached(field.resultRun)) continue;
    anyField = true;
    std::string shown;
    if (field.kind == TrackedField::Kind::NumPages) {
      if (pageCount.empty()) pageCount = fieldResult(*this, field.kind, field.bookmark, field.resultRun);
      shown = pageCount;
    } else {
      shown = fieldResult(*this, field.kind, field.bookmark, field.resultRun);
    }
    // The result run keeps its formatting; only its text changes.
    pugi::xml_node node = field.resultRun.first_child();
    while (node) {
      // The sibling is read before the removal, since a removed node no longer leads anywhere.
      pugi::xml_node next = node.next_sibling();
      const std::string_view name = node.name();
      if (name == "w:t" || name == "w:tab" || name == "w:br") field.resultRun.remove_child(node);
      node = next;
    }
    appendRunText(*this, field.resultRun, shown);
  }
  return anyField;
}

Status DocumentState::prepareSave() {
  // The setting asks the word processor to recompute fields when it opens the file, as results
  // worked out here may differ from its own layout.
  if (refreshFields()) {
    pugi::xml_node settings = settingsRoot(true);
    pugi::xml_node update = xml::ensureChild(settings, "w:updateFields", xml::settingsOrder());
    xml::setAttribute(update, "w:val", "true");
  }

  // New content keeps its relationship tokens in the tree, so that it stays
  // right wherever it moves; the saved parts get the part's own ids.
  std::vector<std::pair<pugi::xml_attribute, std::string>> restore;
  for (const auto& [name, root] : parts) {
    if (!root) continue;
    const std::string_view rootName = root.name();
    const bool story = rootName == "w:document" || rootName == "w:hdr" || rootName == "w:ftr" ||
                       rootName == "w:footnotes" || rootName == "w:endnotes" ||
                       rootName == "w:comments";
    if (story) {
      ensureNamespace(root, "w", ns::kW);
      ensureNamespace(root, "r", ns::kR);
      ensureNamespace(root, "wp", ns::kWp);
      if (rootName == "w:hdr" || rootName == "w:ftr") ensureEndsWithParagraph(*this, root);
      bool vml = false;
      bool math = false;
      // A single walk does the repairs, notes which prefixes occur and swaps tokens. It starts at
      // the root itself.
      for (pugi::xml_node node = root; node;) {
        if (node.type() == pugi::node_element) {
          const std::string_view nodeName = node.name();
          vml = vml || nodeName.substr(0, 2) == "v:";
          math = math || nodeName.substr(0, 2) == "m:";
          if (nodeName == "w:tc" || nodeName == "w:txbxContent" ||
              ((nodeName == "w:footnote" || nodeName == "w:endnote" ||
                nodeName == "w:comment") &&
               node.parent() == root)) {
            ensureEndsWithParagraph(*this, node);
          }
          if (!pending.empty()) {
            for (pugi::xml_attribute attribute : node.attributes()) {
              const std::string_view key = attribute.name();
              if (key != "r:embed" && key != "r:id" && key != "r:link") continue;
              auto found = pending.find(attribute.value());
              if (found == pending.end()) continue;
              const PendingRelationship& relationship = found->second;
              // The token is recorded before the id overwrites it. Relationship ids belong to one
              // part, so the same token in the body and in a header is resolved separately for
              // each part name.
              restore.emplace_back(attribute, found->first);
              attribute.set_value(relationshipIdFor(name, relationship.type, relationship.target,
                                                    relationship.external)
                                      .c_str());
            }
          }
        }
        node = xml::nextInOrder(node, root);
      }
      // These two are declared only when used, which is known only once the walk is over.
      if (vml) ensureNamespace(root, "v", "urn:schemas-microsoft-com:vml");
      if (math) ensureNamespace(root, "m", "http://schemas.openxmlformats.org/officeDocument/2006/math");
    }
  }
  // Parts that are not stories, such as settings, skip the walk above but are written here as
  // well.
  for (const auto& [name, root] : parts) {
    if (root) package.setPart(name, xml::serialize(root));
  }
  // Must come after serialization, or the saved parts would contain tokens instead of ids.
  for (auto& [attribute, token] : restore) attribute.set_value(token.c_str());
  return Status::ok();
}

// Although const, this rewrites field results in the shared tree before reading it.
std::string Document::plainText() const {
  std::string out;
  if (!state_) return out;
  state_->refreshFields();
  for (pugi::xml_node story : state_->stories()) emitBlocks(story, out);
  return out;
}

}  // namespace inkvane::model
