// What a document holds behind its handles; shared by the model's sources
// only. All parsed parts live in one pugixml tree, so that elements move
// freely between the body, headers, footers and table cells.
#ifndef INKVANE_MODEL_DOCUMENT_STATE_H_
#define INKVANE_MODEL_DOCUMENT_STATE_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <pugixml.hpp>

#include "ascii.h"
#include "document.h"
#include "file_io.h"
#include "package.h"
#include "utf8.h"

namespace inkvane::model {

namespace ns {
inline constexpr char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
inline constexpr char kR[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr char kWp[] = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing";
inline constexpr char kA[] = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr char kPic[] = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr char kChart[] = "http://schemas.openxmlformats.org/drawingml/2006/chart";
inline constexpr char kChartEx[] = "http://schemas.microsoft.com/office/drawing/2014/chartex";
inline constexpr char kDiagram[] = "http://schemas.openxmlformats.org/drawingml/2006/diagram";
inline constexpr char kSvgPicture[] = "http://schemas.microsoft.com/office/drawing/2016/SVG/main";
}  // namespace ns

namespace reltype {
inline constexpr char kOfficeDocument[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr char kStyles[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr char kNumbering[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering";
inline constexpr char kSettings[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings";
inline constexpr char kHeader[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/header";
inline constexpr char kFooter[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer";
inline constexpr char kImage[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr char kHyperlink[] =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
}  // namespace reltype

// A relationship that new content needs in whatever part it ends up in;
// elements carry a token in place of the relationship id until saving.
struct PendingRelationship {
  std::string type;
  std::string target;  // part name, or the URL when external
  bool external = false;
};

// A field this model wrote, whose shown result it keeps right on save.
struct TrackedField {
  enum class Kind { Page, NumPages, RefText, PageRef, ParaNum };
  Kind kind;
  pugi::xml_node resultRun;
  std::string bookmark;
};

// The shown children of one kind found so far under one container, in
// order; `complete` once the walk reached the end. Kept from one change
// below the container to the next, so that counting and indexing cost one
// walk between changes.
struct ShownChildren {
  std::vector<pugi::xml_node> found;
  bool complete = false;
};

// The child after `after` (the first one when `after` is empty) in the walk
// of one kind of child below `parent`; empty after the last.
using ChildStep = pugi::xml_node (*)(pugi::xml_node parent, pugi::xml_node after);

struct DocumentState {
  std::uint64_t id = 0;
  Package package;
  OpenOptions options;
  pugi::xml_document tree;
  pugi::xml_node detached;  // new elements not placed yet
  pugi::xml_node removed;   // elements taken out of the document (handles stay valid)
  // Parsed once, so that copies share their names and values with them
  // in place of copying each string: an empty run, a text element that
  // keeps its spaces, a table cell of one empty paragraph (its width unset).
  pugi::xml_node stockRun, stockText, stockCell;
  std::map<std::string, pugi::xml_node> parts;  // part name -> root element
  std::string mainPart;
  std::string stylesPart;
  std::string numberingPart;
  std::string settingsPart;

  int nextDrawingId = 1;
  int nextBookmarkId = 0;
  int nextPendingId = 1;
  int nextMediaNumber = 1;
  std::map<std::string, PendingRelationship> pending;  // token -> relationship
  std::multimap<std::size_t, std::string> mediaByHash;  // content hash -> media part
  bool mediaScanned = false;
  // Whether the body, looked at once, holds a w:sectPr anywhere but as its
  // last element (possible only in a read document); see finalSectionNode.
  pugi::xml_node sectionCheckedBody;
  bool bodyHasStraySection = false;
  std::vector<TrackedField> trackedFields;
  // Damaged parts left out, one line each (Document::warnings).
  std::vector<std::string> warnings;

  // Numbering instances (w:num) and definitions (w:abstractNum) by id, the
  // last of each id, for the numbering root they were taken from; made new
  // numbering empties numberingIndexed.
  pugi::xml_node numberingIndexed;
  std::map<long long, pugi::xml_node> numberingInstances, abstractNumberings;


  // The root element of a part, parsed on first use; empty when the part is
  // missing or does not parse.
  pugi::xml_node partRoot(const std::string& name);
  // Parses bytes as a part; Damaged on XML errors or too deep nesting.
  Status parsePart(const std::string& name, const std::string& bytes, pugi::xml_node& root);
  // The part a node belongs to; empty for detached nodes.
  std::string partOf(pugi::xml_node node) const;
  bool isDetached(pugi::xml_node node) const;

  pugi::xml_node mainRoot() { return partRoot(mainPart); }
  pugi::xml_node body();
  // The body's first w:sectPr child, found without walking the body when
  // it is the last element, as the model keeps it; empty when none.
  pugi::xml_node firstBodySection();
  pugi::xml_node stylesRoot();
  // The w:style whose w:styleId is `styleId`; empty when none.
  pugi::xml_node styleWithId(std::string_view styleId);
  pugi::xml_node numberingRoot(bool create);
  pugi::xml_node settingsRoot(bool create);
  // A part related from the main part, made when missing.
  std::string ensureMainRelatedPart(const char* relationshipType, const std::string& partName,
                                    const std::string& contentType, const std::string& xml);

  std::string addPending(const std::string& type, const std::string& target, bool external);
  // The relationship id of `target` (part name or URL) from `sourcePart`,
  // added when missing.
  std::string relationshipIdFor(const std::string& sourcePart, const std::string& type,
                                const std::string& target, bool external);

  pugi::xml_node newDetached(const char* name) { return detached.append_child(name); }
  // Moves a node out of the document without freeing it.
  void retire(pugi::xml_node node) {
    forgetChildrenOf(node.parent());
    removed.append_move(node);
  }

  // Every change that adds, inserts, takes away or moves blocks, rows,
  // cells, runs or what holds them (controls, links, fields) under `parent`
  // calls this, so that the children shown there, in the table or row that
  // `parent` wraps rows or cells for, and in the paragraphs above it are
  // walked again; when the only change is children appended to `parent`
  // itself, those found there stay and the walk goes on after them.
  // Properties and the text inside runs are no such change.
  // Containers are never freed while the document is open, so their
  // addresses stay theirs.
  void forgetChildrenOf(pugi::xml_node parent, bool appended = false);
  // The one kind of children kept for a container is told by its name:
  // runs for a paragraph, rows for a table, cells for a row, blocks for any
  // other.
  enum CacheSlot { kBlocks, kRows, kCells, kRuns, kCacheSlots };
  std::unordered_map<pugi::xml_node_struct*, ShownChildren> shownChildren[kCacheSlots];
  // The child last found by index below a container of no list, per kind,
  // so that a loop over a row's cells or a table's rows steps on from it
  // and keeps nothing per container; it goes with the list's changes.
  struct ChildCursor {
    pugi::xml_node_struct* parent = nullptr;
    std::size_t index = 0;
    pugi::xml_node child;
  };
  ChildCursor childCursors[kCacheSlots];
  // How many children the walk `step` makes below parent shows; 0 for an
  // empty parent.
  int childCount(pugi::xml_node parent, ChildStep step);
  // The index-th child of parent in the walk `step` makes; empty when none.
  pugi::xml_node childAt(pugi::xml_node parent, int index, ChildStep step);

  // Every story, in the order the plain text gives them: the body, the
  // headers, then the footers the sections refer to (each part once), the
  // footnotes, endnotes and comments (one node each), then the text boxes
  // (w:txbxContent) of all of these, an outer box before the ones it holds.
  std::vector<pugi::xml_node> stories();

  // Brings the shown results of the fields this model wrote up to date;
  // true when any of them is in the document.
  bool refreshFields();
  // Everything the save needs: pending relationships resolved, required
  // content filled in, field results refreshed, parts serialised.
  Status prepareSave();
};

// Access to handle internals for the model's own sources.
struct DocumentAccess {
  template <typename T>
  static T make(const std::shared_ptr<DocumentState>& state, pugi::xml_node node) {
    T handle;
    handle.state_ = state;
    handle.node_ = node;
    handle.documentId_ = state ? state->id : 0;
    return handle;
  }
  template <typename T>
  static T wrap(const Element& owner, pugi::xml_node node) {
    T handle;
    if (!node) return handle;
    handle.state_ = owner.state_;
    handle.node_ = node;
    handle.documentId_ = owner.documentId_;
    return handle;
  }
  static DocumentState* state(const Element& element) { return element.state(); }
  static std::shared_ptr<DocumentState> shared(const Element& element) {
    return element.state_.lock();
  }
  static const std::shared_ptr<DocumentState>& shared(const Document& document) {
    return document.state_;
  }
};

// How many children the walk `step` makes below owner's element shows, the
// index-th of them as a handle, and all of them in order; 0, an empty handle
// and none for a handle of no open document.
inline int shownChildCount(const Element& owner, ChildStep step) {
  DocumentState* state = DocumentAccess::state(owner);
  return state ? state->childCount(owner.node(), step) : 0;
}
template <typename T>
T shownChild(const Element& owner, int index, ChildStep step) {
  DocumentState* state = DocumentAccess::state(owner);
  return state ? DocumentAccess::wrap<T>(owner, state->childAt(owner.node(), index, step)) : T();
}
template <typename T>
std::vector<T> shownChildList(const Element& owner, ChildStep step) {
  std::vector<T> out;
  if (!owner.isAlive()) return out;
  const pugi::xml_node parent = owner.node();
  for (pugi::xml_node child = step(parent, {}); child; child = step(parent, child)) {
    out.push_back(DocumentAccess::wrap<T>(owner, child));
  }
  return out;
}

// Shared helpers of the model's sources.
bool isBlockName(std::string_view name);
// Content controls (w:sdt, through its w:sdtContent) and custom XML elements
// may wrap rows in a table and cells in a row.
bool isRowOrCellWrapper(std::string_view name);
// A relationship type as written, transitional or strict, is the given one.
bool sameRelationshipType(std::string_view type, std::string_view transitional);
// The part the first internal relationship of `source` whose type ends in
// `typeSuffix` ("/footnotes") points to; "" when there is none.
std::string relatedPart(const Package& package, const std::string& source,
                        std::string_view typeSuffix);
// Calls visit for each shown piece of text below node, in order: w:t with
// its text, w:tab "\t", w:br/w:cr "\n" (page and column breaks give none).
void forEachTextPiece(pugi::xml_node node,
                      const std::function<void(pugi::xml_node piece, std::string_view text)>& visit);
// Calls visit for each text box (w:txbxContent) below root, in order; of
// alternate content only the first choice counts, never the fallback, and
// deleted content holds none. With `nested` the boxes inside a box follow
// it, else they belong to it and are not visited.
void forEachTextBox(pugi::xml_node root, bool nested,
                    const std::function<void(pugi::xml_node box)>& visit);
// Visible text of a paragraph-like node (fields' results, not their codes).
std::string visibleText(pugi::xml_node node);
// Adds a w:t (xml:space="preserve", a copy of the state's stock one) etc.
// for text with "\n" and "\t" to a run.
void appendRunText(DocumentState& state, pugi::xml_node run, std::string_view text);
std::string hexColor(int red, int green, int blue);
// The width in twips a table spans: the final section's page less its
// margins (9026 when they leave none).
int tableTextWidth(DocumentState& state);
// Appends a cell of the given width (w:tcW in twips) holding one empty
// paragraph, a copy of the state's stock cell; the table's grid is left as
// it is.
pugi::xml_node appendTableCell(DocumentState& state, pugi::xml_node row, int width);
// The pictures a run's child (w:drawing, w:pict, w:object,
// mc:AlternateContent) shows, in order.
std::vector<Picture> shownPictures(const Element& owner, pugi::xml_node shown);

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_DOCUMENT_STATE_H_
