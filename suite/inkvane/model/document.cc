/*
 * Keeps a word-processing package together with one pugixml tree of its parsed parts, and serves
 * the model's handles from that tree. Loading finds the main part through the package
 * relationships and parses it with styles, numbering and settings; partRoot parses other parts on
 * first request. Handles hold a weak link to the shared state plus a node, so they go dead once
 * the document is closed. Children are looked up through lists and cursors kept per parent, which
 * is why code that changes a parent's children calls forgetChildrenOf. Saving first prepares the
 * state, then writes the package.
 */
#include "document.h"

#include <algorithm>
#include <new>
#include <atomic>
#include <cstdlib>

#include "document_state.h"
#include "template_parts.h"
#include "xml.h"

namespace inkvane::model {

namespace {

// Atomic, so that documents loaded on different threads get different ids. Counting starts at 1,
// as 0 is the id of a handle without a state and of a closed Document.
std::atomic<std::uint64_t> nextDocumentId{1};

// Name of the element placed above each part's root in the shared tree. Its `name` attribute holds
// the part name, which is how partOf gets from a node back to its part.
const char kPartWrapper[] = "inkvane-part";

const char kNumberingContentType[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml";
const char kSettingsContentType[] =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml";

}  // namespace

// ---------------------------------------------------------------- helpers

bool isBlockName(std::string_view name) {
  // These names decide what block indexes count and what Content::insert accepts. The w:sectPr at
  // the end of a body is not among them, so it has no index and removeAll leaves it.
  return name == "w:p" || name == "w:tbl" || name == "w:sdt" || name == "w:customXml";
}

std::string hexColor(int red, int green, int blue) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (int channel : {red, green, blue}) {
    // The clamp also keeps both table indexes within 0 to 15. A channel of 300 becomes 255 and
    // gives \"FF\"; 26 is 1 * 16 + 10 and gives \"1A\".
    channel = std::clamp(channel, 0, 255);
    out += digits[channel >> 4];
    out += digits[channel & 15];
  }
  return out;
}

bool sameRelationshipType(std::string_view type, std::string_view transitional) {
  if (type == transitional) return true;
  // Strict documents name the same relationships under another base.
  const std::size_t slash = transitional.rfind('/');
  // The kind keeps its leading slash, so \"/styles\" cannot match the tail of a longer word.
  // `transitional` has to contain a slash, because substr throws for a position that was not
  // found.
  const std::string_view kind = transitional.substr(slash);
  return type.size() > kind.size() && type.substr(type.size() - kind.size()) == kind &&
         type.rfind("http://purl.oclc.org/ooxml/officeDocument/relationships", 0) == 0;
}

// ---------------------------------------------------------------- state

Status DocumentState::parsePart(const std::string& name, const std::string& bytes,
                                pugi::xml_node& root) {
  // Cleared first, so that a failed parse leaves the caller with a null node and not an earlier
  // one.
  root = pugi::xml_node();
  // All parts share one pugixml document, since nodes can be moved only within the same document.
  pugi::xml_node wrapper = tree.append_child(kPartWrapper);
  wrapper.append_attribute("name").set_value(name.c_str());
  // The whitespace option keeps white space that is the sole content of an element, such as the
  // space in a w:t, and drops the indentation between elements.
  const pugi::xml_parse_result parsed = wrapper.append_buffer(
      bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
      pugi::encoding_auto);
  if (!parsed) {
    // Each failure takes the wrapper out again, so the tree keeps no half-read part.
    xml::removeTree(wrapper);
    return Status::failure(StatusCode::Damaged, "XML error in " + name + " at offset " +
                                                std::to_string(parsed.offset) + ": " +
                                                parsed.description());
  }
  pugi::xml_node element = wrapper.first_child();
  while (element && element.type() != pugi::node_element) element = element.next_sibling();
  if (!element) {
    xml::removeTree(wrapper);
    return Status::failure(StatusCode::Damaged, name + " has no root element");
  }
  // Measured before the cleaning and the prefix renaming go over the tree. The limit is handed to
  // depthOf as well as compared with its result.
  if (xml::depthOf(element, options.maxXmlDepth) > options.maxXmlDepth) {
    xml::removeTree(wrapper);
    return Status::failure(StatusCode::Damaged, name + " nests its elements too deeply");
  }
  // Bytes that are no UTF-8 would be saved again as they came, into parts
  // that no reader accepts.
  if (!xml::needsNoCleaning(bytes)) xml::cleanTree(element);
  // The model names elements by their usual prefixes; a part that binds
  // these namespaces to others is renamed to them.
  static const std::vector<xml::CanonicalNamespace> canonical = {
      {ns::kW, "w"}, {ns::kR, "r"}, {ns::kWp, "wp"}, {ns::kA, "a"}, {ns::kPic, "pic"},
      {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
      {"http://schemas.microsoft.com/office/word/2010/wordprocessingShape", "wps"},
      {"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup", "wpg"},
      {"urn:schemas-microsoft-com:vml", "v"}, {"urn:schemas-microsoft-com:office:office", "o"}};
  xml::normalizePrefixes(element, canonical, bytes);
  // Entered only now that prefixes are the usual ones, since the lookups all over the model
  // compare literal names such as \"w:p\".
  parts[name] = element;
  root = element;
  return Status::ok();
}

// Gives the root of a part, parsing it on the first request. A part that cannot be parsed costs
// one warning and is remembered as a null node, so later requests get null without another
// attempt.
pugi::xml_node DocumentState::partRoot(const std::string& name) {
  auto found = parts.find(name);
  if (found != parts.end()) return found->second;
  // Absence is not remembered, so a part added to the package under this name later is still
  // found.
  if (name.empty() || !package.hasPart(name)) return {};
  pugi::xml_node root;
  if (Status parsed = parsePart(name, package.part(name), root); !parsed) {
    parts[name] = pugi::xml_node();  // do not try again
    warnings.push_back(parsed.message + "; the part is left out");
    return {};
  }
  return root;
}

// Climbs to the node just below the document, which for a node of a part is its wrapper. Nodes
// kept elsewhere in the tree, such as detached ones, give an empty name.
std::string DocumentState::partOf(pugi::xml_node node) const {
  pugi::xml_node current = node;
  while (current && current.parent() && current.parent().type() != pugi::node_document) {
    current = current.parent();
  }
  if (!current || std::string_view(current.name()) != kPartWrapper) return {};
  return current.attribute("name").value();
}

// Same climb as partOf, but compared with the two branches that hold elements outside the parts. A
// null node counts as detached too.
bool DocumentState::isDetached(pugi::xml_node node) const {
  pugi::xml_node current = node;
  while (current && current.parent() && current.parent().type() != pugi::node_document) {
    current = current.parent();
  }
  return current == detached || current == removed || !current;
}

// Adds a missing w:body, so with a main part present the result is not null even for a bare
// w:document.
pugi::xml_node DocumentState::body() {
  pugi::xml_node root = mainRoot();
  pugi::xml_node result = xml::child(root, "w:body");
  if (!result && root) result = root.append_child("w:body");
  return result;
}

// Avoids a walk over all blocks in the common case of a single w:sectPr at the end. The full
// search is made once per body node and its finding kept in bodyHasStraySection; after that the
// last element answers, unless an earlier w:sectPr was found among the children.
pugi::xml_node DocumentState::firstBodySection() {
  pugi::xml_node result = body();
  pugi::xml_node last = result.last_child();
  while (last && last.type() != pugi::node_element) last = last.previous_sibling();
  if (sectionCheckedBody != result) {
    // Blocks go in before the final w:sectPr and a new one is only ever
    // appended, so a body without stray section properties keeps none.
    sectionCheckedBody = result;
    const pugi::xml_node first = result.child("w:sectPr");
    bodyHasStraySection = first && first != last;
    return first;
  }
  // With a stray one, say in the order p, sectPr, p, sectPr, the last is not the first, so the
  // children are searched on every call.
  if (!bodyHasStraySection && last && std::string_view(last.name()) == "w:sectPr") return last;
  return result.child("w:sectPr");
}

pugi::xml_node DocumentState::stylesRoot() { return partRoot(stylesPart); }

// Linear search in document order, so the first of two styles with the same id wins. No match, or
// no styles part, gives a null node.
pugi::xml_node DocumentState::styleWithId(std::string_view styleId) {
  for (pugi::xml_node style : stylesRoot().children("w:style")) {
    if (styleId == style.attribute("w:styleId").value()) return style;
  }
  return {};
}

// Returns the name of the part that the main part is related to by this type, making part, content
// type and relationship when there is none. `partName` is a wish: the caller has to go on with the
// returned name.
std::string DocumentState::ensureMainRelatedPart(const char* relationshipType,
                                                 const std::string& partName,
                                                 const std::string& contentType,
                                                 const std::string& xmlText) {
  for (const Relationship& relationship : package.relationships(mainPart)) {
    if (sameRelationshipType(relationship.type, relationshipType) && !relationship.external) {
      // A relationship whose target is absent does not count, and the search goes on.
      const std::string target = Package::resolveTarget(mainPart, relationship.target);
      if (package.hasPart(target)) return target;
    }
  }
  // The name may be taken by a part that has no such relationship. Then \"word/numbering.xml\"
  // gives way to \"word/numbering2.xml\", \"word/numbering3.xml\" and so on. The number goes into
  // the original name each time, so digits do not pile up; that name needs a dot.
  std::string name = partName;
  int number = 2;
  while (package.hasPart(name)) {
    const std::size_t dot = partName.rfind('.');
    name = partName.substr(0, dot) + std::to_string(number++) + partName.substr(dot);
  }
  package.setPart(name, xmlText);
  package.setOverride(name, contentType);
  package.addRelationship(mainPart, relationshipType, Package::relativeTarget(mainPart, name));
  return name;
}

// Storing the name means a part is made at most once. Without `create` a document lacking
// numbering gives a null node and stays unchanged.
pugi::xml_node DocumentState::numberingRoot(bool create) {
  if (numberingPart.empty() && create) {
    numberingPart = ensureMainRelatedPart(
        reltype::kNumbering, "word/numbering.xml", kNumberingContentType,
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                    "<w:numbering xmlns:w=\"") + ns::kW + "\"/>");
  }
  return partRoot(numberingPart);
}

// Works as numberingRoot does. Pure queries pass false, so that asking adds no settings part.
pugi::xml_node DocumentState::settingsRoot(bool create) {
  if (settingsPart.empty() && create) {
    settingsPart = ensureMainRelatedPart(
        reltype::kSettings, "word/settings.xml", kSettingsContentType,
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
                    "<w:settings xmlns:w=\"") + ns::kW + "\"/>");
  }
  return partRoot(settingsPart);
}

// The token is the key under which the relationship waits in `pending`. The counter moves on with
// every call, so adding the same target twice gives two tokens.
std::string DocumentState::addPending(const std::string& type, const std::string& target,
                                      bool external) {
  const std::string token = "inkvanePending" + std::to_string(nextPendingId++);
  pending[token] = PendingRelationship{type, target, external};
  return token;
}

// Reuses a relationship that agrees in type, kind and target, so repeated links to one target
// share an id. An internal target is given as a part name and compared after resolving; an
// external one is compared as written. The type has to match exactly here, unlike in
// sameRelationshipType.
std::string DocumentState::relationshipIdFor(const std::string& sourcePart,
                                             const std::string& type,
                                             const std::string& target, bool external) {
  for (const Relationship& relationship : package.relationships(sourcePart)) {
    if (relationship.type != type || relationship.external != external) continue;
    const std::string resolved =
        external ? relationship.target : Package::resolveTarget(sourcePart, relationship.target);
    if (resolved == target) return relationship.id;
  }
  return package.addRelationship(sourcePart, type,
                                 external ? target : Package::relativeTarget(sourcePart, target),
                                 external);
}

namespace {

// The one kind of children kept for a container: runs for a paragraph, rows
// for a table, cells for a row, blocks for any other (what holds content).
DocumentState::CacheSlot slotKeptFor(std::string_view name) {
  if (name == "w:p") return DocumentState::kRuns;
  if (name == "w:tbl") return DocumentState::kRows;
  if (name == "w:tr") return DocumentState::kCells;
  return DocumentState::kBlocks;
}

// Walks on until `wanted` children are found or the walk ends.
void findShown(ShownChildren& shown, pugi::xml_node parent, std::size_t wanted, ChildStep step) {
  while (!shown.complete && shown.found.size() < wanted) {
    // The step function takes a null node as \"from the start\" and otherwise goes on from the
    // last child found, which lets a partly filled list be continued later.
    const pugi::xml_node next = step(parent, shown.found.empty() ? pugi::xml_node() : shown.found.back());
    if (next) {
      shown.found.push_back(next);
    } else {
      shown.complete = true;
    }
  }
}

}  // namespace

// Counting needs the whole walk, so it leaves a complete list behind, from which later childAt
// calls for this parent are served.
int DocumentState::childCount(pugi::xml_node parent, ChildStep step) {
  if (!parent) return 0;
  ShownChildren& shown = shownChildren[slotKeptFor(parent.name())][parent.internal_object()];
  findShown(shown, parent, SIZE_MAX, step);
  return static_cast<int>(shown.found.size());
}

// An index that is negative or past the end gives a null node. Content::insert depends on this:
// null is its sign to append.
pugi::xml_node DocumentState::childAt(pugi::xml_node parent, int index, ChildStep step) {
  if (index < 0 || !parent) return {};
  const CacheSlot slot = slotKeptFor(parent.name());
  auto& cache = shownChildren[slot];
  const std::size_t position = static_cast<std::size_t>(index);
  if (cache.empty() || cache.find(parent.internal_object()) == cache.end()) {
    // A child a few steps on from the start, or from the one found last,
    // is walked to and keeps no list: asking for a cell's paragraph, or for
    // the cells of a row in turn, leaves nothing behind per container.
    constexpr std::size_t kStepsWithoutList = 16;
    ChildCursor& cursor = childCursors[slot];
    // Say the cursor stands at 40. Index 45 is reached in 5 steps from there, index 3 is walked to
    // from the start, and index 100 is too far from both, so a list is built. Going backwards
    // never starts from the cursor, as the step function only moves forward.
    const bool fromCursor = cursor.parent == parent.internal_object() &&
                            cursor.index <= position && position - cursor.index <= kStepsWithoutList;
    if (fromCursor || position <= kStepsWithoutList) {
      std::size_t at = fromCursor ? cursor.index : 0;
      // The first step from the start already yields the child at index 0, which is why `at`
      // begins at 0.
      pugi::xml_node child = fromCursor ? cursor.child : step(parent, {});
      while (child && at < position) {
        child = step(parent, child);
        ++at;
      }
      // A miss past the end leaves the cursor where it was, still pointing at a real child.
      if (child) cursor = ChildCursor{parent.internal_object(), position, child};
      return child;
    }
  }
  // This creates the list, after which every lookup for the parent uses it. It is filled no
  // further than the wanted child.
  ShownChildren& shown = cache[parent.internal_object()];
  findShown(shown, parent, position + 1, step);
  return position < shown.found.size() ? shown.found[position] : pugi::xml_node();
}

// Has to run for every change to a parent's children, or childAt may return nodes that have moved
// or gone. Pass `appended` only when the new child comes last in `parent`: then what was found
// keeps its index.
void DocumentState::forgetChildrenOf(pugi::xml_node parent, bool appended) {
  // Rows and cells are shown through the wrappers above them, runs through
  // whatever holds them in their paragraph. The walk of runs stops at a run,
  // so no paragraph above the nearest paragraph or run is touched, and the
  // climb ends there: a change costs a lookup or two, not one per level and
  // kind.
  bool wrapped = true;
  bool inParagraph = true;
  for (pugi::xml_node node = parent; node && (wrapped || inParagraph); node = node.parent()) {
    const std::string_view name = node.name();
    const CacheSlot slot = slotKeptFor(name);
    if (slot == kRuns ? inParagraph : wrapped) {
      auto& cache = shownChildren[slot];
      if (appended && node == parent) {
        // What was found stays in place; the walk goes on from its end.
        if (auto found = cache.find(node.internal_object()); found != cache.end()) {
          // The list is merely reopened, so the next count or lookup walks on to the new child.
          // The cursor stays too, as the index of an earlier child has not changed.
          found->second.complete = false;
        }
      } else {
        // Taken even for an append when the node is an ancestor of `parent`: a run added at the
        // end of a w:hyperlink may lie in the middle of its paragraph's runs, which shifts the
        // indexes after it.
        cache.erase(node.internal_object());
        if (childCursors[slot].parent == node.internal_object()) childCursors[slot] = ChildCursor();
      }
    }
    wrapped = wrapped && isRowOrCellWrapper(name);
    // The paragraph itself has been handled above by the time its name ends the climb for runs.
    inParagraph = inParagraph && name != "w:p" && name != "w:r";
  }
}

// ---------------------------------------------------------------- Element

Element::Element(const std::shared_ptr<DocumentState>& state, pugi::xml_node node)
    : state_(state), node_(node), documentId_(state ? state->id : 0) {}

// The temporary reference is gone on return, so the pointer is good only as long as the Document
// holds the state. Use it within the call and do not store it.
DocumentState* Element::state() const {
  if (!node_) return nullptr;
  std::shared_ptr<DocumentState> locked = state_.lock();
  return locked.get();
}

// Without taking a reference: asked on every call of every handle.
bool Element::isAlive() const { return node_ && !state_.expired(); }

pugi::xml_node Element::node() const { return isAlive() ? node_ : pugi::xml_node(); }

// Read from the element name on each call, so the handle stores no kind. A dead handle gives None;
// a name not listed, such as w:sdt, gives Other.
ElementKind Element::kind() const {
  if (!isAlive()) return ElementKind::None;
  const std::string_view name = node_.name();
  if (name == "w:p") return ElementKind::Paragraph;
  if (name == "w:tbl") return ElementKind::Table;
  if (name == "w:tr") return ElementKind::Row;
  if (name == "w:tc") return ElementKind::Cell;
  if (name == "w:r") return ElementKind::Run;
  if (name == "w:hyperlink") return ElementKind::Hyperlink;
  if (name == "w:drawing") return ElementKind::Image;
  if (name == "w:body") return ElementKind::Body;
  if (name == "w:hdr") return ElementKind::Header;
  if (name == "w:ftr") return ElementKind::Footer;
  if (name == "w:sectPr") return ElementKind::Section;
  if (name == "w:style") return ElementKind::Style;
  if (name == "w:num") return ElementKind::Numbering;
  return ElementKind::Other;
}

// The id is compared as well, because the memory of a closed document's nodes may be used again by
// another document.
bool Element::operator==(const Element& other) const {
  return documentId_ == other.documentId_ && node_ == other.node_;
}

// A handle of another kind, or a dead one, gives an empty Paragraph, so the caller tests the
// result with isAlive.
Paragraph Element::asParagraph() const {
  return kind() == ElementKind::Paragraph ? DocumentAccess::wrap<Paragraph>(*this, node_)
                                          : Paragraph();
}
Table Element::asTable() const {
  return kind() == ElementKind::Table ? DocumentAccess::wrap<Table>(*this, node_) : Table();
}
std::vector<std::string> Element::paragraphTexts() const {
  std::vector<std::string> texts;
  if (!isAlive()) return texts;
  // The walk starts with the element itself, so a paragraph yields at least its own text.
  for (pugi::xml_node node = node_; node; node = xml::nextInOrder(node, node_)) {
    if (std::string_view(node.name()) == "w:p") texts.push_back(visibleText(node));
  }
  return texts;
}

// The blocks of a w:sdt lie one level down in w:sdtContent, while those of a w:customXml are its
// direct children. Other elements give an empty handle.
Content Element::blockContent() const {
  if (!isAlive()) return {};
  const std::string_view name = node_.name();
  if (name == "w:sdt") return DocumentAccess::wrap<Content>(*this, node_.child("w:sdtContent"));
  if (name == "w:customXml") return DocumentAccess::wrap<Content>(*this, node_);
  return {};
}

Run Element::asRun() const {
  return kind() == ElementKind::Run ? DocumentAccess::wrap<Run>(*this, node_) : Run();
}

// ---------------------------------------------------------------- Content

namespace {

bool isContentChild(pugi::xml_node node) {
  return node.type() == pugi::node_element && isBlockName(node.name());
}

// The step that childAt and childCount walk with: a null `after` asks for the first block, a null
// result ends the walk. Text, comments and section properties between blocks are passed over.
pugi::xml_node nextBlock(pugi::xml_node container, pugi::xml_node after) {
  pugi::xml_node node = after ? after.next_sibling() : container.first_child();
  while (node && !isContentChild(node)) node = node.next_sibling();
  return node;
}

pugi::xml_node blockAt(DocumentState& state, pugi::xml_node container, int index) {
  return state.childAt(container, index, nextBlock);
}

}  // namespace

int Content::elementCount() const {
  return shownChildCount(*this, nextBlock);
}

Element Content::element(int index) const {
  return shownChild<Element>(*this, index, nextBlock);
}

std::vector<Element> Content::elements() const { return shownChildList<Element>(*this, nextBlock); }

// Direct w:p children only. Paragraphs within tables or content controls are left out, so a
// position in this list can differ from the index that element() takes.
std::vector<Paragraph> Content::paragraphs() const {
  std::vector<Paragraph> out;
  if (!isAlive()) return out;
  for (pugi::xml_node node : node_.children("w:p")) {
    out.push_back(DocumentAccess::wrap<Paragraph>(*this, node));
  }
  return out;
}

// Moves the element out of its present place, without making a copy. An index past the end or
// below zero appends. The checks come before any change, and each refusal leaves both places as
// they were.
Status Content::insert(int index, const Element& element) {
  DocumentState* state = this->state();
  if (!state) return Status::failure(StatusCode::InvalidArgument, "the container is not available");
  if (!element.isAlive() || element.documentId() != documentId()) {
    return Status::failure(StatusCode::InvalidArgument, "the element belongs to no open document of this container");
  }
  const pugi::xml_node moving = element.node();
  if (!isBlockName(moving.name())) {
    return Status::failure(StatusCode::InvalidArgument, "only paragraphs and tables can be placed in block content");
  }
  // Blocks are kept within the nesting that a saved document may have,
  // with room left for what paragraphs hold (runs, links, drawings).
  const int limit = state->options.maxXmlDepth - 32;
  int depth = 0;
  for (pugi::xml_node up = node_; up && up.type() != pugi::node_document; up = up.parent()) ++depth;
  // The climb counts the container and all above it. For the body that is w:body, w:document and
  // the part wrapper, so depth is 3.
  if (depth + xml::depthOf(moving, limit) > limit) {
    return Status::failure(StatusCode::InvalidArgument, "the content would nest too deeply");
  }
  // The index is taken while the element is still in its old place. With blocks A, B, C, inserting
  // A at 2 puts it before C and gives B, A, C, so A ends at index 1.
  pugi::xml_node before = blockAt(*state, node_, index);
  if (!before) {
    // Appending: the body keeps its final section properties last.
    pugi::xml_node last = node_.last_child();
    if (last && std::string_view(last.name()) == "w:sectPr") before = last;
  }
  // The element already stands there, and pugixml refuses to move a node before itself.
  if (before == moving) return Status::ok();
  // The old parent can be asked for only before the move. Both parents are dropped from the lists,
  // since one loses a child and the other gains one.
  state->forgetChildrenOf(moving.parent());
  state->forgetChildrenOf(node_);
  const pugi::xml_node moved =
      before ? node_.insert_move_before(moving, before) : node_.append_move(moving);
  // pugixml returns a null node when the target lies inside the moved element. The lists dropped
  // above are simply built again on the next lookup.
  if (!moved) {
    return Status::failure(StatusCode::InvalidArgument, "an element cannot be placed inside itself");
  }
  return Status::ok();
}

Status Content::push(const Element& element) { return insert(-1, element); }

void Content::removeAll() {
  DocumentState* state = this->state();
  if (!state) return;
  state->forgetChildrenOf(node_);
  pugi::xml_node node = node_.first_child();
  while (node) {
    // Read before the node is retired, after which it may no longer stand among these siblings.
    pugi::xml_node next = node.next_sibling();
    if (isContentChild(node)) state->retire(node);
    node = next;
  }
}

// ---------------------------------------------------------------- HeaderFooter

bool HeaderFooter::isHeader() const { return kind() == ElementKind::Header; }

std::string HeaderFooter::partName() const {
  DocumentState* state = this->state();
  return state ? state->partOf(node_) : std::string();
}

// ---------------------------------------------------------------- Section

void Section::setTitlePage(bool on) {
  if (!isAlive()) return;
  pugi::xml_node title = xml::ensureChild(node_, "w:titlePg", xml::sectionPropertiesOrder());
  // The element without w:val means on. Switching off writes an explicit 0 and keeps the element.
  if (on) {
    title.remove_attribute("w:val");
  } else {
    xml::setAttribute(title, "w:val", "0");
  }
}

bool Section::titlePage() const {
  if (!isAlive()) return false;
  // Only a definite on counts; an absent element reads as off.
  return xml::toggleValue(node_, "w:titlePg") == 1;
}

HeaderFooter Section::header(const std::string& type, bool create) const {
  return headerFooter(true, type, create);
}

HeaderFooter Section::footer(const std::string& type, bool create) const {
  return headerFooter(false, type, create);
}

// Looks for a reference of the wanted type whose part can be read, and returns that part's root.
// Failing that, with `create`, it makes the part, relates it to the main part and puts a reference
// into the section, in that order, as the reference needs the relationship's id.
HeaderFooter Section::headerFooter(bool header, const std::string& type, bool create) const {
  DocumentState* state = this->state();
  if (!state) return {};
  pugi::xml_node section = node_;
  // An unknown type gives an empty handle even with `create`, so no such value gets into the
  // section.
  if (type != "default" && type != "even" && type != "first") return {};
  const char* referenceName = header ? "w:headerReference" : "w:footerReference";
  const char* relationshipType = header ? reltype::kHeader : reltype::kFooter;
  std::vector<pugi::xml_node> broken;
  for (pugi::xml_node reference : section.children(referenceName)) {
    std::string referenceType = reference.attribute("w:type").value();
    // A reference without a type is taken as the default one.
    if (referenceType.empty()) referenceType = "default";
    if (referenceType != type) continue;
    const std::string id = reference.attribute("r:id").value();
    for (const Relationship& relationship : state->package.relationships(state->mainPart)) {
      if (relationship.id != id) continue;
      const std::string partName = Package::resolveTarget(state->mainPart, relationship.target);
      pugi::xml_node root = state->partRoot(partName);
      if (root) return DocumentAccess::wrap<HeaderFooter>(*this, root);
    }
    // Collected here and removed after the loop, because removing a node during the walk would
    // break it. A call without `create` leaves them in place.
    broken.push_back(reference);
  }
  if (!create) return {};
  // A reference to a part that is missing or unreadable gives way to the new one.
  for (pugi::xml_node reference : broken) section.remove_child(reference);

  const std::string base = header ? "header" : "footer";
  std::string partName;
  // Takes the lowest free number: with header1.xml and header2.xml present the new part is
  // word/header3.xml.
  for (int number = 1;; ++number) {
    partName = "word/" + base + std::to_string(number) + ".xml";
    if (!state->package.hasPart(partName)) break;
  }
  const std::string rootName = header ? "w:hdr" : "w:ftr";
  // Declares the namespaces for links and pictures at the root too, beside the one for text, and
  // starts with one empty paragraph, as a header or footer needs a block.
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<" +
                     rootName + " xmlns:w=\"" + ns::kW + "\" xmlns:r=\"" + ns::kR +
                     "\" xmlns:wp=\"" + ns::kWp + "\" xmlns:a=\"" + ns::kA +
                     "\" xmlns:pic=\"" + ns::kPic + "\"><w:p/></" + rootName + ">";
  state->package.setPart(partName, text);
  state->package.setOverride(
      partName, "application/vnd.openxmlformats-officedocument.wordprocessingml." + base + "+xml");
  const std::string id = state->package.addRelationship(
      state->mainPart, relationshipType, Package::relativeTarget(state->mainPart, partName));
  // Reads back the bytes just placed in the package, so setPart has to come first.
  pugi::xml_node root = state->partRoot(partName);
  if (!root) return {};
  // A header paragraph takes the "Header" style when the document has one.
  const char* styleId = header ? "Header" : "Footer";
  if (state->styleWithId(styleId)) {
    // Prepended because w:pPr must be the first child of its paragraph.
    pugi::xml_node properties = root.child("w:p").prepend_child("w:pPr");
    properties.append_child("w:pStyle").append_attribute("w:val").set_value(styleId);
  }
  // References come first in the section properties, headers before footers.
  pugi::xml_node after;
  // `after` ends at the last node the new one has to follow. With one header and one footer
  // reference present, a new header goes between them and a new footer after both.
  for (pugi::xml_node node = section.first_child(); node; node = node.next_sibling()) {
    const std::string_view name = node.name();
    if (name == "w:headerReference" || (!header && name == "w:footerReference")) after = node;
  }
  pugi::xml_node reference =
      after ? section.insert_child_after(referenceName, after) : section.prepend_child(referenceName);
  reference.append_attribute("w:type").set_value(type.c_str());
  reference.append_attribute("r:id").set_value(id.c_str());
  // Word ignores even-page headers and footers unless the settings switch them on for the whole
  // document.
  if (type == "even") {
    pugi::xml_node settings = state->settingsRoot(true);
    xml::ensureChild(settings, "w:evenAndOddHeaders", xml::settingsOrder());
  }
  return DocumentAccess::wrap<HeaderFooter>(*this, root);
}

// This and the three measures below are in twentieths of a point, so a width of 12240 is 612
// points or 8.5 inches. A missing element or attribute reads as 0.
int Section::pageWidth() const {
  return isAlive() ? static_cast<int>(xml::intAttribute(node_.child("w:pgSz"), "w:w", 0)) : 0;
}
int Section::pageHeight() const {
  return isAlive() ? static_cast<int>(xml::intAttribute(node_.child("w:pgSz"), "w:h", 0)) : 0;
}
int Section::leftMargin() const {
  return isAlive() ? static_cast<int>(xml::intAttribute(node_.child("w:pgMar"), "w:left", 0)) : 0;
}
int Section::rightMargin() const {
  return isAlive() ? static_cast<int>(xml::intAttribute(node_.child("w:pgMar"), "w:right", 0)) : 0;
}

// ---------------------------------------------------------------- Document

Document::Document() = default;
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

namespace {

// A part that is absent is fine; one that is there must be well-formed XML.
Status wellFormed(const Package& package, const std::string& name) {
  if (!package.hasPart(name)) return Status::ok();
  const std::string& bytes = package.part(name);
  // Parsed into a tree of its own that is thrown away: the verdict alone is wanted, and the
  // package keeps its bytes.
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
  if (!parsed || !document.document_element()) {
    return Status::failure(StatusCode::Damaged, "XML error in " + name + ": " + parsed.description());
  }
  return Status::ok();
}

// A part the document cannot do without whose zip entry is damaged fails
// the reading as a damaged file.
Status notDamaged(const Package& package, const std::string& name) {
  for (const std::string& damaged : package.damagedParts()) {
    if (damaged == name) return Status::failure(StatusCode::Damaged, "zip entry " + name + " is damaged");
  }
  return Status::ok();
}

// A saved package that named a part it does not hold would be broken for
// other readers; the sections' references to a header or footer left out
// go with its relationship.
void leaveOutDamagedPart(DocumentState& state, const std::string& name) {
  std::vector<std::string> ids;
  // The ids are gathered first, because the relationships that carry them are taken out together
  // with the part.
  for (const Relationship& relationship : state.package.relationships(state.mainPart)) {
    if (!relationship.external &&
        Package::resolveTarget(state.mainPart, relationship.target) == name) {
      ids.push_back(relationship.id);
    }
  }
  state.package.removePartAndReferences(name);
  if (ids.empty()) return;
  pugi::xml_node root = state.mainRoot();
  std::vector<pugi::xml_node> references;
  for (pugi::xml_node node = root; node; node = xml::nextInOrder(node, root)) {
    const std::string_view nodeName = node.name();
    if ((nodeName == "w:headerReference" || nodeName == "w:footerReference") &&
        std::find(ids.begin(), ids.end(), node.attribute("r:id").value()) != ids.end()) {
      // Removal waits until the walk is over, since nextInOrder goes on from the node it is given.
      references.push_back(node);
    }
  }
  for (pugi::xml_node reference : references) reference.parent().remove_child(reference);
}

// Expects `state` with its package filled and its options set. `slot` is assigned in the last
// step, so a failure on the way leaves the caller's document closed.
Status load(std::shared_ptr<DocumentState> state, std::shared_ptr<DocumentState>& slot) {
  state->id = nextDocumentId++;
  // Two branches beside the part wrappers for elements that stand in no part; isDetached
  // recognizes them by these nodes.
  state->detached = state->tree.append_child("inkvane-detached");
  state->removed = state->tree.append_child("inkvane-removed");
  constexpr std::string_view kStock =
      "<w:r/><w:t xml:space=\"preserve\"/>"
      "<w:tc><w:tcPr><w:tcW w:w=\"\" w:type=\"dxa\"/></w:tcPr><w:p/></w:tc>";
  // Ready-made elements, parsed once per document and kept apart from the parts.
  pugi::xml_node stock = state->tree.append_child("inkvane-stock");
  // The fragment is fixed: only a failed allocation keeps it from parsing.
  if (!stock.append_buffer(kStock.data(), kStock.size())) throw std::bad_alloc();
  state->stockRun = stock.child("w:r");
  state->stockText = stock.child("w:t");
  state->stockCell = stock.child("w:tc");
  Package& package = state->package;
  // Asked before hasPart, so that a damaged entry is reported as damaged and not as absent.
  if (Status valid = notDamaged(package, "[Content_Types].xml"); !valid) return valid;
  if (!package.hasPart("[Content_Types].xml")) {
    return Status::failure(StatusCode::Damaged, "the package has no [Content_Types].xml");
  }
  // The model rewrites these when it adds parts; broken ones would lose what
  // they held.
  if (Status valid = wellFormed(package, "[Content_Types].xml"); !valid) return valid;

  // A lost relationship part would leave ids in the document without a target, so damage there
  // fails the reading, while damage to many other parts ends in a warning.
  for (const std::string& name : package.damagedParts()) {
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0) return notDamaged(package, name);
  }
  for (const std::string& name : package.partNames()) {
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".rels") == 0) {
      if (Status valid = wellFormed(package, name); !valid) return valid;
    }
  }
  // An empty source stands for the package itself. The first internal relationship of the type
  // names the main part; without one the usual name is tried.
  for (const Relationship& relationship : package.relationships("")) {
    if (sameRelationshipType(relationship.type, reltype::kOfficeDocument) && !relationship.external) {
      state->mainPart = Package::resolveTarget("", relationship.target);
      break;
    }
  }
  if (state->mainPart.empty() && package.hasPart("word/document.xml")) {
    state->mainPart = "word/document.xml";
  }
  if (Status valid = notDamaged(package, state->mainPart.empty() ? "word/document.xml" : state->mainPart);
      !valid) {
    return valid;
  }
  if (state->mainPart.empty() || !package.hasPart(state->mainPart)) {
    return Status::failure(StatusCode::Damaged, "the package has no main document part");
  }
  pugi::xml_node root;
  // Called directly and not through partRoot, so that an error comes back as a failure and not as
  // a warning.
  Status parsed = state->parsePart(state->mainPart, package.part(state->mainPart), root);
  if (!parsed) return parsed;
  if (std::string_view(root.name()) != "w:document") {
    return Status::failure(StatusCode::Damaged,
                           "the main part is not a word-processing document (root " +
                               std::string(root.name()) + ")");
  }
  for (const Relationship& relationship : package.relationships(state->mainPart)) {
    if (relationship.external) continue;
    const std::string target = Package::resolveTarget(state->mainPart, relationship.target);
    if (sameRelationshipType(relationship.type, reltype::kStyles) ||
        sameRelationshipType(relationship.type, reltype::kNumbering) ||
        sameRelationshipType(relationship.type, reltype::kSettings)) {
      // Checked before hasPart, as a damaged part of these three kinds must fail the reading,
      // while one that is simply absent is passed over.
      if (Status valid = notDamaged(package, target); !valid) return valid;
    }
    if (!package.hasPart(target)) continue;

    if (sameRelationshipType(relationship.type, reltype::kStyles)) state->stylesPart = target;
    if (sameRelationshipType(relationship.type, reltype::kNumbering)) state->numberingPart = target;
    if (sameRelationshipType(relationship.type, reltype::kSettings)) state->settingsPart = target;
  }
  // Broken XML in the parts every document needs is a damaged file.
  for (const std::string* name : {&state->stylesPart, &state->numberingPart, &state->settingsPart}) {
    // An empty name means the document has no such part; numbering and settings can still be made
    // on request.
    if (name->empty()) continue;
    pugi::xml_node partRoot;
    Status result = state->parsePart(*name, package.part(*name), partRoot);
    if (!result) return result;
  }
  // Called for its effect: a missing w:body is added now.
  state->body();
  // The damage left at this point is to parts the document can do without. It waits for the main
  // part to be parsed, since the references to a lost header or footer are removed from that tree.
  for (const std::string& name : package.damagedParts()) {
    state->warnings.push_back("zip entry " + name + " is damaged; the part is left out");
    if (!package.hasPart(name)) leaveOutDamagedPart(*state, name);
  }
  // New ids continue after the ones in use, in parts not parsed yet too
  // (drawing ids must be unique in the whole document).
  long long drawing = 0, bookmark = -1;
  for (const auto& [name, part] : state->parts) {
    // A part that could not be parsed is entered as a null node.
    if (!part) continue;
    // An element name is written out whole, so single-byte markup without
    // it holds none.
    const std::string& markup = package.part(name);
    // Spares walking the tree of a part without bookmarks. A zero byte hints at UTF-16 text, where
    // this plain search would miss the name, so such parts are walked.
    if (markup.find('\0') == std::string::npos && markup.find("bookmarkStart") == std::string::npos) {
      continue;
    }
    for (pugi::xml_node node = part; node; node = xml::nextInOrder(node, part)) {
      if (std::string_view(node.name()) == "w:bookmarkStart") {
        bookmark = std::max(bookmark, xml::intAttribute(node, "w:id", -1));
      }
    }

  }
  for (const std::string& name : package.partNames()) {
    if (name.rfind("word/", 0) != 0 || name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0) {
      continue;
    }
    const std::string& text = package.part(name);
    // Searches the raw bytes, which covers parts not parsed. For `<wp:docPr id=\"7\" name=\"x\"/>`
    // the id lies before the closing bracket, and atoll starts 5 characters on, after ` id=\"`,
    // and reads 7 up to the quote.
    for (std::size_t at = text.find("docPr"); at != std::string::npos; at = text.find("docPr", at + 5)) {
      const std::size_t close = text.find('>', at);
      const std::size_t id = text.find(" id=\"", at);
      // An id beyond the closing bracket belongs to a later element.
      if (id == std::string::npos || (close != std::string::npos && id > close)) continue;
      drawing = std::max(drawing, std::atoll(text.c_str() + id + 5));
    }
  }
  state->nextDrawingId = static_cast<int>(drawing) + 1;
  // Without bookmarks the maximum stays -1 and the next id is 0; the first drawing of a document
  // without any gets 1.
  state->nextBookmarkId = static_cast<int>(bookmark) + 1;
  slot = std::move(state);
  return Status::ok();
}

}  // namespace

// A new document is the built-in template sent through the same loading as a file, so both end in
// the same state.
Status Document::create(Document& out) {
  out.close();
  auto state = std::make_shared<DocumentState>();
  for (const TemplatePart& part : templateParts()) state->package.setPart(part.name, part.bytes);
  return load(std::move(state), out.state_);
}

Status Document::openBytes(const std::string& bytes, Document& out, const OpenOptions& options) {
  out.close();
  auto state = std::make_shared<DocumentState>();
  // Set before load, because parsePart takes the nesting limit from these options.
  state->options = options;
  Status read = Package::readZip(bytes, state->package, options.limits);
  if (!read) return read;
  return load(std::move(state), out.state_);
}

Status Document::open(const std::string& path, Document& out, const OpenOptions& options) {
  // Closed before the file is read, so a failed opening never leaves the previous document in
  // `out`.
  out.close();
  std::string bytes;
  if (Status read = readWholeFile(path, options.limits.maxFileBytes, bytes); !read) return read;
  Status result = openBytes(bytes, out, options);
  if (!result) result.message = path + ": " + result.message;
  return result;
}

namespace {

bool endsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Compares only the end of the type, so the strict and the transitional base both match. Pass the
// suffix with its slash. No match gives an empty name, which partRoot answers with a null node.
std::string relatedPart(const Package& package, const std::string& source,
                        std::string_view typeSuffix) {
  for (const Relationship& relationship : package.relationships(source)) {
    if (!relationship.external && endsWith(relationship.type, typeSuffix)) {
      return Package::resolveTarget(source, relationship.target);
    }
  }
  return {};
}

std::map<std::string, Content> Document::noteContents(bool footnotes) const {
  std::map<std::string, Content> notes;
  if (!state_) return notes;
  const std::string partName =
      relatedPart(state_->package, state_->mainPart, footnotes ? "/footnotes" : "/endnotes");
  // Parsed as the document's other parts, so that a space alone in a run
  // stays and the note's links find their relationships.
  pugi::xml_node root = state_->partRoot(partName);
  for (pugi::xml_node note : root.children(footnotes ? "w:footnote" : "w:endnote")) {
    // Keyed by the id as text, so \"10\" sorts before \"2\", and the later of two notes with one
    // id replaces the earlier. The separator notes are in the map as well.
    notes[note.attribute("w:id").value()] = DocumentAccess::make<Content>(state_, note);
  }
  return notes;
}

std::map<std::string, std::vector<std::string>> Document::notes(bool footnotes) const {
  std::map<std::string, std::vector<std::string>> notes;
  for (const auto& [id, content] : noteContents(footnotes)) {
    // Made before the loop, so a note without paragraphs still appears, with an empty list.
    std::vector<std::string>& paragraphs = notes[id];
    for (pugi::xml_node paragraph : content.node().children("w:p")) {
      paragraphs.push_back(visibleText(paragraph));
    }
  }
  return notes;
}

namespace {

// The names by which footnotes, endnotes and comments differ; addNoteStory does the rest alike for
// all three.
struct NoteStory {
  const char* relationshipType;
  const char* partName;
  const char* contentType;
  const char* rootName;
  const char* noteName;
  const char* referenceName;
};

constexpr NoteStory kFootnotes = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes",
    "word/footnotes.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml",
    "w:footnotes", "w:footnote", "w:footnoteReference"};
constexpr NoteStory kEndnotes = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/endnotes",
    "word/endnotes.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml",
    "w:endnotes", "w:endnote", "w:endnoteReference"};
constexpr NoteStory kComments = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments",
    "word/comments.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml",
    "w:comments", "w:comment", "w:commentReference"};

// Word lays notes out only when their part has the two separator notes.
std::string newNotesPart(const NoteStory& story) {
  std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<") +
                    story.rootName + " xmlns:w=\"" + ns::kW + "\" xmlns:r=\"" + ns::kR + "\">";
  if (std::string_view(story.noteName) != "w:comment") {
    // The separator gets id -1 and the continuation separator 0, told apart by their first letter,
    // so the first real note is number 1. Comments have no separators.
    for (const char* type : {"separator", "continuationSeparator"}) {
      xml += std::string("<") + story.noteName + " w:type=\"" + type + "\" w:id=\"" +
             (type[0] == 's' ? "-1" : "0") + "\"><w:p><w:r><w:" + type + "/></w:r></w:p></" +
             story.noteName + ">";
    }
  }
  return xml + "</" + story.rootName + ">";
}

// Appends an empty note to the story's part and a run with its reference to the paragraph, tied by
// the same id. The caller fills the returned Content with blocks. An empty handle means nothing
// was added to the paragraph.
Content addNoteStory(const std::shared_ptr<DocumentState>& state, const Paragraph& paragraph,
                     const NoteStory& story, const std::string& author) {
  // A paragraph of another document would get an id that means nothing there, and a detached one
  // is not part of the document's text.
  if (!state || !paragraph.isAlive() || paragraph.documentId() != state->id ||
      state->isDetached(paragraph.node())) {
    return {};
  }
  // The new part's text is used only when the document has no part of this kind yet.
  const std::string partName = state->ensureMainRelatedPart(
      story.relationshipType, story.partName, story.contentType, newNotesPart(story));
  pugi::xml_node root = state->partRoot(partName);
  if (!root) return {};
  long long id = 0;
  for (pugi::xml_node note : root.children(story.noteName)) {
    // One past the greatest id in use: with the separators -1 and 0 that gives 1, and with a note
    // 7 it gives 8.
    id = std::max(id, xml::intAttribute(note, "w:id", 0) + 1);
  }
  // Notes start at 1 even in a part without separators, as 0 belongs to the continuation
  // separator. A first comment keeps 0.
  if (id == 0 && std::string_view(story.noteName) != "w:comment") id = 1;
  const std::string idText = std::to_string(id);
  pugi::xml_node note = root.append_child(story.noteName);
  note.append_attribute("w:id").set_value(idText.c_str());
  if (!author.empty()) note.append_attribute("w:author").set_value(author.c_str());
  // The run goes in last, so the paragraph's known runs can stay.
  state->forgetChildrenOf(paragraph.node(), true);
  pugi::xml_node run = paragraph.node().append_child("w:r");
  const char* styleId = std::string_view(story.noteName) == "w:footnote"  ? "FootnoteReference"
                        : std::string_view(story.noteName) == "w:endnote" ? "EndnoteReference"
                                                                         : "CommentReference";
  // The run names the style only when the document defines it.
  if (state->styleWithId(styleId)) {
    run.append_child("w:rPr").append_child("w:rStyle").append_attribute("w:val").set_value(styleId);
  }
  run.append_child(story.referenceName).append_attribute("w:id").set_value(idText.c_str());
  return DocumentAccess::make<Content>(state, note);
}

}  // namespace

Content Document::addNote(const Paragraph& paragraph, bool footnote) const {
  return addNoteStory(state_, paragraph, footnote ? kFootnotes : kEndnotes, "");
}

Content Document::addComment(const Paragraph& paragraph, const std::string& author) const {
  return addNoteStory(state_, paragraph, kComments, author);
}

Content Document::addTextBox(const Paragraph& paragraph, std::int64_t widthEmu,
                             std::int64_t heightEmu) const {
  if (!state_ || !paragraph.isAlive() || paragraph.documentId() != state_->id ||
      state_->isDetached(paragraph.node())) {
    return {};
  }
  std::string style;
  // A point has 12700 EMU: 914400, one inch, gives \"72pt\". The division drops fractions of a
  // point.
  auto points = [](std::int64_t emu) { return std::to_string(emu / 12700) + "pt"; };
  if (widthEmu > 0) style += "width:" + points(widthEmu);
  // A size of zero or less leaves out its entry, and the semicolon is written only between two
  // entries.
  if (heightEmu > 0) style += std::string(style.empty() ? "" : ";") + "height:" + points(heightEmu);
  state_->forgetChildrenOf(paragraph.node(), true);
  pugi::xml_node shape = paragraph.node().append_child("w:r").append_child("w:pict").append_child("v:rect");
  if (!style.empty()) shape.append_attribute("style").set_value(style.c_str());
  pugi::xml_node box = shape.append_child("v:textbox").append_child("w:txbxContent");
  return DocumentAccess::make<Content>(state_, box);
}

// Parsed apart from the shared tree, so prefixes are not renamed and the title is found under
// \"dc:title\" alone. An absent part, broken XML or no title gives an empty string.
std::string Document::title() const {
  if (!state_) return {};
  const std::string partName = relatedPart(state_->package, "", "/core-properties");
  if (partName.empty() || !state_->package.hasPart(partName)) return {};
  const std::string& bytes = state_->package.part(partName);
  pugi::xml_document core;
  if (!core.load_buffer(bytes.data(), bytes.size())) return {};
  return core.first_child().child("dc:title").text().get();
}

std::vector<std::string> Document::warnings() const {
  return state_ ? state_->warnings : std::vector<std::string>();
}

bool Document::isOpen() const { return state_ != nullptr; }

std::uint64_t Document::id() const { return state_ ? state_->id : 0; }
// Handles keep only weak links, so dropping this reference turns them all dead.
void Document::close() { state_.reset(); }

const Package& Document::package() const {
  // Gives a closed document something lasting to refer to. For an open one the reference holds
  // until the document is closed.
  static const Package empty;
  return state_ ? state_->package : empty;
}

Content Document::body() const {
  if (!state_) return {};
  return DocumentAccess::make<Content>(state_, state_->body());
}

// Adds a w:sectPr when the body does not end with one, so an open document can change here despite
// the const.
Section Document::finalSection() const {
  if (!state_) return {};
  pugi::xml_node body = state_->body();
  pugi::xml_node last = body.last_child();
  while (last && last.type() != pugi::node_element) last = last.previous_sibling();
  if (!last || std::string_view(last.name()) != "w:sectPr") last = body.append_child("w:sectPr");
  return DocumentAccess::make<Section>(state_, last);
}

// A w:sectPr in a paragraph's properties closes the section that ends there, and the body's own
// describes the last, so the result is in document order and never empty for an open document.
// Only direct paragraphs of the body are looked at.
std::vector<Section> Document::sections() const {
  std::vector<Section> out;
  if (!state_) return out;
  for (pugi::xml_node paragraph : state_->body().children("w:p")) {
    pugi::xml_node section = paragraph.child("w:pPr").child("w:sectPr");
    if (section) out.push_back(DocumentAccess::make<Section>(state_, section));
  }
  out.push_back(finalSection());
  return out;
}

// The paragraph belongs to this document's tree from the start, which is what lets Content::insert
// move it into place.
Paragraph Document::createParagraph() const {
  if (!state_) return {};
  return DocumentAccess::make<Paragraph>(state_, state_->newDetached("w:p"));
}

Run Document::createRun() const {
  if (!state_) return {};
  return DocumentAccess::make<Run>(state_, state_->newDetached("w:r"));
}

void Document::setUpdateFields(bool on) {
  if (!state_) return;
  pugi::xml_node settings = state_->settingsRoot(true);
  if (!settings) return;
  pugi::xml_node update = xml::ensureChild(settings, "w:updateFields", xml::settingsOrder());
  // Off is written as \"false\" and not by removing the element.
  xml::setAttribute(update, "w:val", on ? "true" : "false");
}

bool Document::updateFields() const {
  if (!state_) return false;
  return xml::toggleValue(state_->settingsRoot(false), "w:updateFields") == 1;
}

// Model changes live in the tree while writeZip sees only the package, so prepareSave has to
// succeed first. `bytes` is emptied at once and holds nothing of an earlier call on failure.
Status Document::saveBytes(std::string& bytes) const {
  bytes.clear();
  if (!state_) return Status::failure(StatusCode::InvalidArgument, "no document is open");
  Status prepared = state_->prepareSave();
  if (!prepared) return prepared;
  return state_->package.writeZip(bytes);
}

// The package is complete in memory before the path is touched, so a document that cannot be saved
// leaves an existing file alone.
Status Document::save(const std::string& path) const {
  std::string bytes;
  Status result = saveBytes(bytes);
  if (!result) return result;
  return writeFileAtomically(path, bytes);
}

Status Document::savePlainText(const std::string& path) const {
  if (!state_) return Status::failure(StatusCode::InvalidArgument, "no document is open");
  return writeFileAtomically(path, plainText());
}

}  // namespace inkvane::model
