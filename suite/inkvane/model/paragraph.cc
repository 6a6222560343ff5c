/*
 * Reads and edits paragraphs and the inline content in them (runs, hyperlinks, fields, formulas,
 * bookmarks) directly on the pugixml tree of a WordprocessingML document. The wrapper objects hold
 * a node and reach the document's shared state, so most methods first check that the node is alive
 * and otherwise return an empty value, a failure status or nothing. Reading goes through one
 * document-order walk that decides which text is shown, and run listings use a second walk with
 * the same list of skipped elements. Writing funnels text through a single routine that turns tabs
 * and line breaks into elements. Before children are appended or moved, the lists of children kept
 * in the state must be forgotten, or later lookups by index could answer from the old order.
 */
#include <algorithm>
#include <functional>

#include "ascii.h"
#include "document.h"
#include "document_state.h"
#include "fields.h"
#include "xml.h"

namespace inkvane::model {

// ---------------------------------------------------------------- text helpers

namespace {

// Children are about to be appended to `owner`, and `moving` (when given)
// taken from where it stands: what is kept of the children there goes.
void forgetBeforeAppending(const Element& owner, pugi::xml_node moving) {
  DocumentState* state = DocumentAccess::state(owner);
  if (!state) return;
  // This has to happen while `moving` still stands in its old place: after the move its parent
  // would be the new owner, and the old parent's kept children would stay.
  if (moving) state->forgetChildrenOf(moving.parent());
  state->forgetChildrenOf(owner.node(), true);
}

// Elements whose content is not part of the paragraph's shown text: deleted
// text, the fallback of alternate content (the choice is shown), nested
// paragraphs of text boxes, properties.
bool skipsContent(std::string_view name) {
  return name == "w:del" || name == "mc:Fallback" || name == "w:txbxContent" ||
         name == "w:pPr" || name == "w:rPr" || name == "w:moveFrom" ||
         name == "w:footnoteReference" || name == "w:endnoteReference";
}

// One term of a formula's line ("x1", "10.5", "\u03B1"): ASCII letters,
// digits and dots, and bytes past 127, nothing else.
bool isSingleTerm(const std::string& text) {
  // Empty text passes as a single term, so an empty numerator or base gets no parentheses.
  for (char c : text) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    // The cast matters where char is signed: bytes of a multi-byte UTF-8 character would otherwise
    // be negative and compare as below 0x80.
    if (!letterOrDigit && c != '.' && static_cast<unsigned char>(c) < 0x80) return false;
  }
  return true;
}

// A side of a fraction, a script's base or a radicand reads as one term: a
// single element whose text holds no operator or space.
bool readsAsOneTerm(pugi::xml_node side, const std::string& text) {
  int elements = 0;
  for (pugi::xml_node child : side.children()) {
    const std::string_view name = child.name();
    // Property elements, whose names end in "Pr", carry no characters of the line and are not
    // counted. Two runs "a" and "b" side by side count as 2 and so get parentheses, although the
    // text "ab" alone would pass.
    if (child.type() == pugi::node_element && !name.ends_with("Pr")) ++elements;
  }
  return elements <= 1 && isSingleTerm(text);
}

// A formula's line as spans, and its text.
struct FormulaLine {
  // Joined in order, the span texts equal `text`. The scripts string of a span holds one mark per
  // level, outermost first: '^' for raised, '_' for lowered, so "^_" is an index lowered within an
  // exponent.
  std::vector<FormulaSpan> spans;
  std::string text;

  void add(const std::string& characters, const std::string& scripts) {
    // No empty span is ever stored, so a missing part of a formula leaves no trace in the line.
    if (characters.empty()) return;
    text += characters;
    if (!spans.empty() && spans.back().scripts == scripts) {
      spans.back().text += characters;
    } else {
      spans.push_back({characters, scripts});
    }
  }
  void add(const FormulaLine& line) {
    // Going through the other overload lets the first added span merge with the last one here when
    // their scripts match.
    for (const FormulaSpan& span : line.spans) add(span.text, span.scripts);
  }
};

// Declared ahead because this function and appendGrouped call each other.
void appendFormulaLine(pugi::xml_node node, FormulaLine& out, const std::string& scripts,
                       int depth);

// The part in parentheses unless it reads as one term.
void appendGrouped(pugi::xml_node part, FormulaLine& out, const std::string& scripts, int depth) {
  // The part is built in a line of its own first, because the opening parenthesis depends on text
  // known only afterwards. A numerator "a+b" over 2 holds a '+', so it comes out as "(a+b)/2",
  // while "x" over 2 stays "x/2".
  FormulaLine inner;
  appendFormulaLine(part, inner, scripts, depth + 1);
  const bool group = !readsAsOneTerm(part, inner.text);
  if (group) out.add("(", scripts);
  out.add(inner);
  if (group) out.add(")", scripts);
}

// A formula's line: its characters in order, each fraction as
// numerator/denominator, scripts raised or lowered after their base, each
// radical as "√" after its raised degree; a side, base or radicand of more
// than one term in parentheses. Nested deeper than 64, the characters alone:
// the walk stays shallow.
void appendFormulaLine(pugi::xml_node node, FormulaLine& out, const std::string& scripts,
                       int depth) {
  if (depth > 64) {
    // An iterative walk replaces the recursion here, so the call stack stops growing however deep
    // the XML nests. The scripts reached so far are kept for all the remaining characters.
    for (pugi::xml_node inner = node.first_child(); inner; inner = xml::nextInOrder(inner, node)) {
      if (std::string_view(inner.name()) == "m:t") out.add(inner.child_value(), scripts);
    }
    return;
  }
  // For x squared the base adds "x" with scripts "" and the exponent adds "2" with "^", giving the
  // text "x2" in two spans; only the spans tell that the 2 is raised.
  for (pugi::xml_node child : node.children()) {
    const std::string_view name = child.name();
    if (name == "m:t") {
      out.add(child.child_value(), scripts);
    } else if (name == "m:f") {
      appendGrouped(child.child("m:num"), out, scripts, depth);
      out.add("/", scripts);
      appendGrouped(child.child("m:den"), out, scripts, depth);
    } else if (name == "m:sSup" || name == "m:sSub" || name == "m:sSubSup") {
      appendGrouped(child.child("m:e"), out, scripts, depth);
      // The two negative tests let m:sSubSup take both branches, lower part first. A child that is
      // absent is a null node, which pugixml walks as empty.
      if (name != "m:sSup") appendFormulaLine(child.child("m:sub"), out, scripts + '_', depth + 1);
      if (name != "m:sSub") appendFormulaLine(child.child("m:sup"), out, scripts + '^', depth + 1);
    } else if (name == "m:rad") {
      appendFormulaLine(child.child("m:deg"), out, scripts + '^', depth + 1);
      out.add("\xE2\x88\x9A", scripts);
      appendGrouped(child.child("m:e"), out, scripts, depth);
    } else if (child.type() == pugi::node_element) {
      // Any other element, such as a math run, is passed through with its scripts unchanged, so
      // the m:t elements below it are still found.
      appendFormulaLine(child, out, scripts, depth + 1);
    }
  }
}

// Writes a Formula as Office Math elements under `parent`, one call per node of the formula tree.
// The names written for fractions, scripts and radicals are the ones appendFormulaLine reads back.
void appendFormulaXml(pugi::xml_node parent, const Formula& formula, int depth) {
  using Kind = Formula::Kind;
  // Static, because `part` returns a reference to it that must outlive the lambda call. An index
  // beyond the given parts yields this default formula instead of reading past the vector.
  static const Formula kMissing;
  auto part = [&formula](std::size_t index) -> const Formula& {
    return index < formula.parts.size() ? formula.parts[index] : kMissing;
  };
  auto holder = [&](pugi::xml_node into, const char* name, const Formula& inside) {
    // The holding element is appended before its content is written, so a fraction with one part
    // still gets both m:num and m:den.
    appendFormulaXml(into.append_child(name), inside, depth + 1);
  };
  switch (formula.kind) {
    case Kind::Text: {
      // Returning before the append avoids an m:r with nothing to show.
      if (formula.text.empty()) return;
      pugi::xml_node t = parent.append_child("m:r").append_child("m:t");
      // Without this attribute a reader may drop spaces at the ends of the text, such as those in
      // " + ".
      t.append_attribute("xml:space").set_value("preserve");
      t.text().set(xml::clean(formula.text).c_str());
      return;
    }
    case Kind::Row:
      for (const Formula& inner : formula.parts) appendFormulaXml(parent, inner, depth + 1);
      return;
    case Kind::Fraction: {
      pugi::xml_node fraction = parent.append_child("m:f");
      holder(fraction, "m:num", part(0));
      holder(fraction, "m:den", part(1));
      return;
    }
    case Kind::Superscript:
    case Kind::Subscript:
    case Kind::SubSuperscript: {
      pugi::xml_node script = parent.append_child(
          formula.kind == Kind::Superscript ? "m:sSup"
          : formula.kind == Kind::Subscript ? "m:sSub" : "m:sSubSup");
      // Part 0 is the base. Part 1 is the only script of the single forms; with both scripts, part
      // 1 is the lower and part 2 the upper one, written in that order after the base.
      holder(script, "m:e", part(0));
      if (formula.kind != Kind::Superscript) holder(script, "m:sub", part(1));
      if (formula.kind == Kind::Superscript) holder(script, "m:sup", part(1));
      if (formula.kind == Kind::SubSuperscript) holder(script, "m:sup", part(2));
      return;
    }
    case Kind::Radical: {
      pugi::xml_node radical = parent.append_child("m:rad");
      // A lone radicand means a plain square root, so the degree is marked hidden. The m:deg
      // element is still written below.
      if (formula.parts.size() < 2) {
        radical.append_child("m:radPr").append_child("m:degHide").append_attribute("m:val").set_value("1");
      }
      // The XML wants the degree before the radicand, the reverse of the order in `parts`: parts
      // {x, 3} give m:deg 3, then m:e x.
      holder(radical, "m:deg", part(1));
      holder(radical, "m:e", part(0));
      return;
    }
  }
}

}  // namespace

// Visits the shown text boxes below `root` in document order. With `nested` false a box found is
// not entered, so boxes inside it are left out. The walk continues from the box after `visit`
// returns, so the callback must leave it in the tree.
void forEachTextBox(pugi::xml_node root, bool nested,
                    const std::function<void(pugi::xml_node box)>& visit) {
  pugi::xml_node current = root.first_child();
  while (current) {
    const std::string_view name = current.name();
    bool descend = current.type() == pugi::node_element;
    if (name == "w:txbxContent") {
      visit(current);
      descend = nested;
    } else if (name == "mc:Fallback" || name == "w:rPr" || name == "w:del" ||
               name == "w:moveFrom") {
      descend = false;
    } else if (name == "mc:Choice") {
      // Only the first choice is shown; later ones are alternatives to it.
      for (pugi::xml_node before = current.previous_sibling(); before; before = before.previous_sibling()) {
        // The scan looks back over all earlier siblings. The first choice finds none before it and
        // keeps `descend` true.
        if (std::string_view(before.name()) == "mc:Choice") descend = false;
      }
    }
    current = xml::nextInOrder(current, root, descend);
  }
}

void forEachTextPiece(pugi::xml_node paragraph,
                      const std::function<void(pugi::xml_node piece, std::string_view text)>& visit) {
  // Fields nest; text is shown only outside every field's code.
  std::vector<bool> inCode;
  // True with an empty stack. A field inside another field's code gives {true, false} after its
  // own separator, so its result stays hidden along with the outer code.
  auto shown = [&] {
    return std::none_of(inCode.begin(), inCode.end(), [](bool code) { return code; });
  };
  pugi::xml_node current = paragraph.first_child();
  while (current) {
    bool descend = false;
    if (current.type() == pugi::node_element) {
      const std::string_view name = current.name();
      if (name == "w:fldChar") {
        const std::string_view type = current.attribute("w:fldCharType").value();
        if (type == "begin") {
          // A simple field takes the stack from {} to {true} at begin, {false} at separate and
          // back to {} at end, so only the result between separate and end is shown. The state
          // carries over from run to run, since these marks usually stand in different runs.
          inCode.push_back(true);
        } else if (type == "separate") {
          // A separator or end without a begin is ignored. This matters when the walk starts in
          // the middle of a field, as it can when asked for a single run.
          if (!inCode.empty()) inCode.back() = false;
        } else if (type == "end") {
          if (!inCode.empty()) inCode.pop_back();
        }
      } else if (name == "w:t") {
        // The view points into the tree, so it holds only as long as the callback leaves this
        // node's text alone.
        if (shown()) visit(current, current.child_value());
      } else if (name == "w:tab") {
        if (shown()) visit(current, "\t");
      } else if (name == "w:br" || name == "w:cr") {
        const std::string_view type = current.attribute("w:type").value();
        // Page and column breaks add no character to the text, and so take no part in the offsets
        // a Range counts. A w:cr has no type and reads as a newline.
        if (shown() && type != "page" && type != "column") visit(current, "\n");
      } else if (name == "w:noBreakHyphen") {
        if (shown()) visit(current, "-");
      } else if (!skipsContent(name) && name != "w:p") {
        descend = true;
      }
    }
    current = xml::nextInOrder(current, paragraph, descend);
  }
}

std::string visibleText(pugi::xml_node node) {
  std::string out;
  forEachTextPiece(node, [&](pugi::xml_node, std::string_view text) { out += text; });
  return out;
}

// Appends text to a run as w:t pieces with w:tab and w:br between them: "a\tb\n" becomes w:t "a",
// w:tab, w:t "b", w:br. A carriage return ends a piece but writes no element, so "\r\n" yields one
// break, not two.
void appendRunText(DocumentState& state, pugi::xml_node run, std::string_view rawText) {
  // Plain ASCII, the common text, goes in as it stands, without a copy.
  const bool plain = xml::isCleanAscii(rawText);
  const std::string cleaned = plain ? std::string() : xml::clean(rawText);
  // `text` is a view of either the caller's characters or `cleaned`, which therefore has to live
  // until the last flush.
  const std::string_view text = plain ? rawText : std::string_view(cleaned);
  std::size_t start = 0;
  auto flush = [&](std::size_t end) {
    // Skips the empty piece between two separators or at either end, so empty text leaves the run
    // as it was.
    if (end <= start) return;
    run.append_copy(state.stockText).text().set(text.data() + start, end - start);
  };
  // Most text is one piece; three quick searches tell.
  const bool onePiece = text.find('\n') == std::string_view::npos &&
                        text.find('\t') == std::string_view::npos &&
                        text.find('\r') == std::string_view::npos;
  for (std::size_t i = 0; !onePiece && i < text.size(); ++i) {
    if (text[i] == '\n' || text[i] == '\t' || text[i] == '\r') {
      flush(i);
      if (text[i] == '\n') run.append_child("w:br");
      if (text[i] == '\t') run.append_child("w:tab");
      start = i + 1;
    }
  }
  // Writes what follows the last separator, or the whole text when it is one piece, since `start`
  // is then still 0.
  flush(text.size());
}

// ---------------------------------------------------------------- Run

TextProperties Run::textProperties() const {
  // The wrapper is given the run's own node, not a w:rPr child, so asking for the properties adds
  // nothing to the run here.
  return DocumentAccess::wrap<TextProperties>(*this, node());
}
void Run::setBold(bool on) { textProperties().setBold(on); }
void Run::setItalic(bool on) { textProperties().setItalic(on); }
void Run::setUnderline(bool on) { textProperties().setUnderline(on); }
void Run::setFontSize(int halfPoints) { textProperties().setFontSize(halfPoints); }
void Run::setColor(int red, int green, int blue) { textProperties().setColor(red, green, blue); }
void Run::setFontFamily(const std::string& family) { textProperties().setFontFamily(family); }

void Run::addText(const std::string& text) {
  if (DocumentState* state = this->state()) appendRunText(*state, node_, text);
}

// Replaces the run's text, tabs and breaks other than page breaks. Properties, drawings and page
// breaks stay, and the new text is appended after them.
void Run::setText(const std::string& text) {
  DocumentState* state = this->state();
  if (!state) return;
  pugi::xml_node node = node_.first_child();
  while (node) {
    // Fetched before the removal, because a removed node no longer leads to its sibling.
    pugi::xml_node next = node.next_sibling();
    const std::string_view name = node.name();
    if (name == "w:t" || name == "w:tab" || name == "w:cr" ||
        (name == "w:br" && std::string_view(node.attribute("w:type").value()) != "page")) {
      node_.remove_child(node);
    }
    node = next;
  }
  appendRunText(*state, node_, text);
}

void Run::addLineBreak() {
  if (isAlive()) node_.append_child("w:br");
}
void Run::addTab() {
  if (isAlive()) node_.append_child("w:tab");
}
void Run::addPageBreak() {
  if (isAlive()) node_.append_child("w:br").append_attribute("w:type").set_value("page");
}

std::string Run::text() const {
  // The check covers the run's own field marks; a run of that kind reads as empty even if it holds
  // w:t as well.
  if (!isAlive() || isFieldCode()) return {};
  return visibleText(node_);
}

bool Run::isFieldCode() const {
  if (!isAlive()) return false;
  return node_.child("w:fldChar") || node_.child("w:instrText");
}

bool Run::hasPageBreak() const {
  if (!isAlive()) return false;
  for (pugi::xml_node br : node_.children("w:br")) {
    if (std::string_view(br.attribute("w:type").value()) == "page") return true;
  }
  return false;
}

std::vector<Image> Run::images() const {
  std::vector<Image> out;
  if (!isAlive()) return out;
  // Looks at direct children only. Drawings wrapped in mc:AlternateContent are not listed here;
  // pieces() handles those.
  for (pugi::xml_node drawing : node_.children("w:drawing")) {
    out.push_back(DocumentAccess::wrap<Image>(*this, drawing));
  }
  return out;
}

Paragraph Run::paragraph() const {
  if (!isAlive()) return {};
  // Climbs past hyperlinks, fields and content controls to the nearest paragraph. For a run in a
  // text box that is the paragraph inside the box, not the one that anchors it.
  for (pugi::xml_node up = node_.parent(); up; up = up.parent()) {
    if (std::string_view(up.name()) == "w:p") return DocumentAccess::wrap<Paragraph>(*this, up);
  }
  return {};
}

std::vector<RunPiece> Run::pieces() const {
  std::vector<RunPiece> pieces;
  if (!isAlive()) return pieces;
  using Kind = RunPiece::Kind;
  // A Run can wrap a whole formula, because runsAndFormulas() hands out m:oMath nodes as runs.
  // Such a run gives exactly one piece, with the plain line and its spans.
  if (std::string_view(node_.name()) == "m:oMath") {
    FormulaLine line;
    appendFormulaLine(node_, line, "", 0);
    pieces.push_back({Kind::Formula, std::move(line.text), {}, std::move(line.spans)});
    return pieces;
  }
  for (pugi::xml_node child : node_.children()) {
    const std::string_view name = child.name();
    if (name == "w:t") {
      pieces.push_back({Kind::Text, child.text().get()});
    } else if (name == "w:tab" || name == "w:ptab") {
      pieces.push_back({Kind::Tab, {}});
    } else if (name == "w:br" || name == "w:cr") {
      const bool page = std::string_view(child.attribute("w:type").value()) == "page";
      // A column break counts as a line break here, whereas text() leaves it out. Lengths of
      // pieces and of text() therefore need not agree.
      pieces.push_back({page ? Kind::PageBreak : Kind::LineBreak, {}});
    } else if (name == "w:footnoteReference" || name == "w:endnoteReference") {
      // For notes the text slot of the piece carries the note's id, not characters to show.
      pieces.push_back({name == "w:footnoteReference" ? Kind::FootnoteReference
                                                      : Kind::EndnoteReference,
                        child.attribute("w:id").value()});
    } else if (name == "w:noBreakHyphen") {
      pieces.push_back({Kind::NoBreakHyphen, {}});
    } else if (name == "w:softHyphen") {
      pieces.push_back({Kind::SoftHyphen, {}});
    } else if (name == "w:drawing" || name == "w:pict" || name == "w:object" ||
               name == "mc:AlternateContent") {
      pieces.push_back({Kind::Picture, {}, shownPictures(*this, child)});
    }
  }
  return pieces;
}

// Looks outward from the run to the nearest link or simple field that yields a target; one without
// a target is passed over in favour of what encloses it. The search ends at the paragraph, so a
// run in a text box does not take the link around the box.
std::string Run::hyperlinkTarget() const {
  DocumentState* state = this->state();
  if (!state) return {};
  for (pugi::xml_node up = node_.parent(); up; up = up.parent()) {
    const std::string_view name = up.name();
    if (name == "w:p") break;
    if (name == "w:fldSimple") {
      std::string target = Hyperlink::fieldTarget(up.attribute("w:instr").value());
      if (!target.empty()) return target;
      continue;
    }
    if (name != "w:hyperlink") continue;
    Hyperlink link = DocumentAccess::wrap<Hyperlink>(*this, up);
    std::string target = link.url();
    const std::string anchor = link.anchor();
    // An anchor alone gives a target such as "#intro", the form addHyperlink also accepts.
    if (!anchor.empty()) target.append("#").append(anchor);
    if (!target.empty()) return target;
  }
  return {};
}

std::string Run::fieldCharType() const {
  if (!isAlive()) return {};
  return node_.child("w:fldChar").attribute("w:fldCharType").value();
}

std::string Run::fieldInstruction() const {
  std::string instruction;
  if (!isAlive()) return instruction;
  // Joins only the pieces held by this run. An instruction may be spread over several runs, and a
  // caller then has to join their results.
  for (pugi::xml_node code : node_.children("w:instrText")) instruction += code.text().get();
  return instruction;
}

std::vector<Content> Run::textBoxes() const {
  std::vector<Content> boxes;
  if (!isAlive()) return boxes;
  // Boxes within a found box are not listed, because `nested` is false.
  forEachTextBox(node_, false, [&](pugi::xml_node box) {
    boxes.push_back(DocumentAccess::wrap<Content>(*this, box));
  });
  return boxes;
}

Status Run::wrapInMailMergeField() {
  DocumentState* state = this->state();
  if (!state) return Status::failure(StatusCode::InvalidArgument, "the run is not available");
  if (!paragraph()) return Status::failure(StatusCode::InvalidArgument, "the run is not in a paragraph");
  // The field's name comes from the shown text, so it has to be read before setText replaces it. A
  // run showing " City " gives the name "City" and ends up showing "City" between guillemets.
  std::string name = text();
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
  if (name.empty()) return Status::failure(StatusCode::InvalidArgument, "a merge field needs a name");
  // The parent's kept children are dropped once all checks have passed and before the tree around
  // the run changes.
  state->forgetChildrenOf(node_.parent());
  wrapRunInField(node_, mergeFieldInstruction(name));
  // The escaped bytes are the UTF-8 form of the two guillemets. setText keeps the run's
  // properties, so the placeholder looks like the text it replaces.
  setText("\xC2\xAB" + name + "\xC2\xBB");
  return Status::ok();
}

// ---------------------------------------------------------------- Hyperlink

std::string Hyperlink::url() const {
  DocumentState* state = this->state();
  if (!state) return {};
  const std::string id = node_.attribute("r:id").value();
  if (id.empty()) return {};
  // Links made by addHyperlink are registered through addPending, so their ids are looked up here
  // before the package is asked.
  auto pending = state->pending.find(id);
  if (pending != state->pending.end()) return pending->second.target;
  // Relationship ids are unique only within one part, so the part that holds this link has to be
  // named along with the id.
  return state->package.relationship(state->partOf(node_), id).target;

}

std::string Hyperlink::anchor() const {
  return isAlive() ? node_.attribute("w:anchor").value() : std::string();
}

Status Hyperlink::addElement(const Run& run) {
  if (!isAlive()) return Status::failure(StatusCode::InvalidArgument, "the hyperlink is not available");
  if (!run.isAlive() || run.documentId() != documentId()) {
    return Status::failure(StatusCode::InvalidArgument, "the run belongs to no open document of this hyperlink");
  }
  forgetBeforeAppending(*this, run.node());
  // The run is moved, not copied, and leaves its old place. pugixml refuses to move a node into
  // its own subtree and returns a null node, which becomes a failure here.
  if (!node_.append_move(run.node())) {
    return Status::failure(StatusCode::InvalidArgument, "the run cannot be placed here");
  }
  return Status::ok();
}

std::vector<Run> Hyperlink::runs() const {
  std::vector<Run> out;
  if (!isAlive()) return out;
  for (pugi::xml_node run : node_.children("w:r")) out.push_back(DocumentAccess::wrap<Run>(*this, run));
  return out;
}

std::string Hyperlink::text() const { return isAlive() ? visibleText(node_) : std::string(); }

// Extracts the target of a HYPERLINK instruction as url, "#" and anchor. For HYPERLINK
// "notes.docx" \l "part2" the words are HYPERLINK, notes.docx, \l and part2, and the result is
// "notes.docx#part2". Any other field gives an empty string.
std::string Hyperlink::fieldTarget(const std::string& instruction) {
  // Words of the instruction, quoted ones whole; a backslash escapes inside quotes.
  std::vector<std::string> words;
  for (std::size_t at = 0; at < instruction.size();) {
    const char c = instruction[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
      continue;
    }
    std::string word;
    if (c == '"') {
      for (++at; at < instruction.size() && instruction[at] != '"'; ++at) {
        // Only a backslash right before a quote is dropped; elsewhere it stays, so the separators
        // of a quoted Windows path survive.
        if (instruction[at] == '\\' && at + 1 < instruction.size() && instruction[at + 1] == '"') ++at;
        word += instruction[at];
      }
      // Steps over the closing quote. If the quote is missing, `at` ends one past the size, and
      // the outer loop's comparison still stops.
      ++at;
    } else {
      for (; at < instruction.size() && instruction[at] != ' ' && instruction[at] != '\t'; ++at) {
        word += instruction[at];
      }
    }
    words.push_back(std::move(word));
  }
  if (words.empty() || lowerAscii(words[0]) != "hyperlink") return {};
  std::string url, anchor;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string switchName = lowerAscii(words[i]);
    if (switchName == "\\l" && i + 1 < words.size()) {
      anchor = words[++i];
    } else if ((switchName == "\\o" || switchName == "\\t") && i + 1 < words.size()) {
      // The argument of these switches is consumed, otherwise it could be taken for the url when
      // none has been seen yet.
      ++i;
    } else if (!switchName.empty() && switchName[0] == '\\') {
      // Other switches are dropped without an argument, and so is one of the three above when it
      // is the last word.
      continue;
    } else if (url.empty()) {
      // The first plain word wins; later ones are ignored.
      url = words[i];
    }
  }
  if (!anchor.empty()) url.append("#").append(anchor);
  return url;
}


// ---------------------------------------------------------------- Paragraph

ParagraphProperties Paragraph::paragraphProperties() const {
  // Like a run's properties, these wrap the paragraph node itself, not its w:pPr.
  return DocumentAccess::wrap<ParagraphProperties>(*this, node());
}
bool Paragraph::setJc(const std::string& alignment) { return paragraphProperties().setJc(alignment); }
void Paragraph::setSpacingBefore(int twips) { paragraphProperties().setSpacingBefore(twips); }
void Paragraph::setSpacingAfter(int twips) { paragraphProperties().setSpacingAfter(twips); }
void Paragraph::setIndLeft(int twips) { paragraphProperties().setIndLeft(twips); }
void Paragraph::setIndRight(int twips) { paragraphProperties().setIndRight(twips); }

void Paragraph::setStyle(const Style& style) {
  if (!style.isAlive() || style.documentId() != documentId()) {
    // A dead style or one of another document clears the paragraph's style instead of leaving the
    // former one in place.
    setStyleId("");
    return;
  }
  setStyleId(style.styleId());
}

void Paragraph::setStyleId(const std::string& styleId) {
  if (!isAlive()) return;
  if (styleId.empty()) {
    // Uses child, not ensureFirstChild, so clearing a style does not create a w:pPr.
    xml::removeChildren(xml::child(node_, "w:pPr"), "w:pStyle");
    return;
  }
  // The schema wants w:pPr ahead of all other content of the paragraph, and its children in a
  // fixed order, which the next call is given.
  pugi::xml_node ppr = xml::ensureFirstChild(node_, "w:pPr");
  pugi::xml_node style = xml::ensureChild(ppr, "w:pStyle", xml::paragraphPropertiesOrder());
  xml::setAttribute(style, "w:val", styleId);
}

std::string Paragraph::styleId() const {
  if (!isAlive()) return {};
  return xml::childValue(xml::child(node_, "w:pPr"), "w:pStyle");
}

Style Paragraph::style() const {
  DocumentState* state = this->state();
  if (!state) return {};
  const std::string id = styleId();
  // A paragraph without a w:pStyle gives an empty Style; the document's default style is not
  // filled in.
  if (id.empty()) return {};
  return DocumentAccess::wrap<Style>(*this, state->styleWithId(id));
}

Status Paragraph::setNumbering(const NumberingLevel& level) {
  if (!isAlive()) return Status::failure(StatusCode::InvalidArgument, "the paragraph is not available");
  // An invalid level is the way to take numbering off, and it succeeds even when there was none.
  if (!level.isValid()) {
    xml::removeChildren(xml::child(node_, "w:pPr"), "w:numPr");
    return Status::ok();
  }
  if (level.documentId() != documentId()) {
    return Status::failure(StatusCode::InvalidArgument, "the numbering belongs to another document");
  }
  pugi::xml_node ppr = xml::ensureFirstChild(node_, "w:pPr");
  pugi::xml_node numPr = xml::ensureChild(ppr, "w:numPr", xml::paragraphPropertiesOrder());
  // Old children go first, so a second call leaves one w:ilvl and one w:numId, in the order the
  // schema asks for.
  numPr.remove_children();
  numPr.append_child("w:ilvl").append_attribute("w:val").set_value(std::to_string(level.level()).c_str());
  numPr.append_child("w:numId").append_attribute("w:val").set_value(std::to_string(level.numId()).c_str());
  return Status::ok();
}

NumberingLevel Paragraph::numbering() const {
  if (!isAlive()) return {};
  pugi::xml_node numPr = xml::child(xml::child(node_, "w:pPr"), "w:numPr");
  if (!numPr) return {};
  const int numId = static_cast<int>(xml::intAttribute(numPr.child("w:numId"), "w:val", 0));
  const int level = static_cast<int>(xml::intAttribute(numPr.child("w:ilvl"), "w:val", 0));
  // A number id of 0 is how the format switches off numbering inherited from a style, so it reads
  // as no numbering, as does a missing id.
  if (numId <= 0) return {};
  // The format has nine levels, 0 to 8; a stored level of 12 is read as 8.
  return NumberingLevel(documentId(), numId, std::clamp(level, 0, 8));
}

// Moves an inline element to the end of this paragraph. Only the names listed below are accepted,
// so block content such as a table or another paragraph is refused before anything changes.
Status Paragraph::addElement(const Element& element) {
  if (!isAlive()) return Status::failure(StatusCode::InvalidArgument, "the paragraph is not available");
  if (!element.isAlive() || element.documentId() != documentId()) {
    return Status::failure(StatusCode::InvalidArgument, "the element belongs to no open document of this paragraph");
  }
  const std::string_view name = element.node().name();
  if (name != "w:r" && name != "w:hyperlink" && name != "w:fldSimple" && name != "w:ins" &&
      name != "w:bookmarkStart" && name != "w:bookmarkEnd" && name != "w:sdt") {
    return Status::failure(StatusCode::InvalidArgument, "only runs can be added to a paragraph");
  }
  // A content control may come from block content, or from around rows.
  forgetBeforeAppending(*this, element.node());
  // The move fails when the element encloses this paragraph, as a content control around it would.
  if (!node_.append_move(element.node())) {
    return Status::failure(StatusCode::InvalidArgument, "the element cannot be placed here");
  }
  return Status::ok();
}

Run Paragraph::addText(const std::string& text) {
  DocumentState* state = this->state();
  if (!state) return {};
  // The empty node says that nothing is moved from elsewhere; only this paragraph's kept children
  // are forgotten.
  forgetBeforeAppending(*this, {});
  pugi::xml_node run = node_.append_copy(state->stockRun);
  appendRunText(*state, run, text);
  return DocumentAccess::wrap<Run>(*this, run);
}

Run Paragraph::addLineBreak() {
  if (!isAlive()) return {};
  forgetBeforeAppending(*this, {});
  pugi::xml_node run = node_.append_child("w:r");
  run.append_child("w:br");
  return DocumentAccess::wrap<Run>(*this, run);
}

Run Paragraph::addTabStop() {
  if (!isAlive()) return {};
  forgetBeforeAppending(*this, {});
  pugi::xml_node run = node_.append_child("w:r");
  run.append_child("w:tab");
  return DocumentAccess::wrap<Run>(*this, run);
}

void Paragraph::addFormula(const Formula& formula) {
  if (!isAlive()) return;
  forgetBeforeAppending(*this, {});
  // The formula goes in as a sibling of the runs, so runs() passes it by and runsAndFormulas()
  // returns it.
  appendFormulaXml(node_.append_child("m:oMath"), formula, 0);
}

// A url starting with '#' points into the document: "#intro" is stored as the anchor "intro" and
// needs no relationship. Anything else is registered in the state, and the link keeps only the id,
// which url() resolves again.
Hyperlink Paragraph::addHyperlink(const std::string& url, const std::string& text) {
  DocumentState* state = this->state();
  if (!state) return {};
  forgetBeforeAppending(*this, {});
  pugi::xml_node link = node_.append_child("w:hyperlink");
  if (!url.empty() && url.front() == '#') {
    link.append_attribute("w:anchor").set_value(xml::clean(url.substr(1)).c_str());
  } else {
    link.append_attribute("r:id").set_value(state->addPending(reltype::kHyperlink, url, true).c_str());
  }
  link.append_attribute("w:history").set_value("1");
  pugi::xml_node run = link.append_child("w:r");
  // The character style is referenced only if the document has it, so no reference to an absent
  // style is written.
  if (state->styleWithId("Hyperlink")) {
    run.append_child("w:rPr").append_child("w:rStyle").append_attribute("w:val").set_value("Hyperlink");
  }
  appendRunText(*state, run, text);
  return DocumentAccess::wrap<Hyperlink>(*this, link);
}

Run Paragraph::addPageNumber() {
  DocumentState* state = this->state();
  if (!state) return {};
  forgetBeforeAppending(*this, {});
  pugi::xml_node result = appendField(*state, node_, " PAGE \\* MERGEFORMAT ", "1");
  // The result run is recorded with its kind, which marks the "1" as the result of a page field.
  // The same run is returned to the caller.
  state->trackedFields.push_back({TrackedField::Kind::Page, result, {}});
  return DocumentAccess::wrap<Run>(*this, result);
}

Run Paragraph::addPagesCount() {
  DocumentState* state = this->state();
  if (!state) return {};
  forgetBeforeAppending(*this, {});
  pugi::xml_node result = appendField(*state, node_, " NUMPAGES \\* MERGEFORMAT ", "1");
  state->trackedFields.push_back({TrackedField::Kind::NumPages, result, {}});
  return DocumentAccess::wrap<Run>(*this, result);
}

// Appends a REF or PAGEREF field for a bookmark. All checks come before the first change, so a
// failure leaves the paragraph as it was. For "paraNum", bookmark "b1" and both flags set, the
// instruction is " REF b1 \r \h \p ".
Status Paragraph::addBookmarkCrossRef(const std::string& refType, const std::string& bookmark,
                                      bool link, bool aboveBelow) {
  DocumentState* state = this->state();
  if (!state) return Status::failure(StatusCode::InvalidArgument, "the paragraph is not available");
  if (state->isDetached(node_)) {
    return Status::failure(StatusCode::InvalidArgument, "a cross-reference needs a paragraph in the document");
  }
  TrackedField::Kind kind;
  std::string instruction;
  if (refType == "text") {
    kind = TrackedField::Kind::RefText;
    instruction = " REF " + bookmark;
  } else if (refType == "pageNum") {
    kind = TrackedField::Kind::PageRef;
    instruction = " PAGEREF " + bookmark;
  } else if (refType == "paraNum") {
    kind = TrackedField::Kind::ParaNum;
    instruction = " REF " + bookmark + " \\r";
  } else {
    return Status::failure(StatusCode::InvalidArgument, "unknown cross-reference type \"" + refType + "\"");
  }
  // The bookmark must exist already, because the shown result is worked out from it now, not
  // later.
  if (!findBookmarkStart(*state, bookmark)) {
    return Status::failure(StatusCode::NotFound, "no bookmark named \"" + bookmark + "\"");
  }
  if (link) instruction += " \\h";
  if (aboveBelow) instruction += " \\p";
  instruction += " ";
  // Computed before the field is appended, so the paragraph's text does not yet hold the new
  // field.
  const std::string shown = fieldResult(*state, kind, bookmark, node_);
  forgetBeforeAppending(*this, {});
  pugi::xml_node result = appendField(*state, node_, instruction, shown);
  state->trackedFields.push_back({kind, result, bookmark});
  return Status::ok();
}

std::string Paragraph::text() const { return isAlive() ? visibleText(node_) : std::string(); }

namespace {

// The run (with `formulas`, or formula) after `after` (the first one when
// `after` is empty) in the walk of a paragraph's shown content.
pugi::xml_node nextRunIn(pugi::xml_node paragraph, pugi::xml_node after, bool formulas) {
  // Going on from `after` without descending keeps the walk out of a run already returned, so runs
  // in a text box inside it are not listed as this paragraph's.
  pugi::xml_node current = after ? xml::nextInOrder(after, paragraph, false) : paragraph.first_child();
  while (current) {
    const std::string_view name = current.name();
    // Runs are found at any depth the walk enters, such as in hyperlinks or insertions, while
    // those in deleted text are passed over.
    if (name == "w:r" || (formulas && name == "m:oMath")) return current;
    current = xml::nextInOrder(current, paragraph,
                               current.type() == pugi::node_element && !skipsContent(name));
  }
  return {};
}

// These two wrappers fix the flag, giving functions of the shape that shownChildList and its
// companions take.
pugi::xml_node nextRun(pugi::xml_node paragraph, pugi::xml_node after) {
  return nextRunIn(paragraph, after, false);
}

pugi::xml_node nextRunOrFormula(pugi::xml_node paragraph, pugi::xml_node after) {
  return nextRunIn(paragraph, after, true);
}

}  // namespace

std::vector<Run> Paragraph::runs() const { return shownChildList<Run>(*this, nextRun); }

int Paragraph::runCount() const { return shownChildCount(*this, nextRun); }

Run Paragraph::run(int index) const {
  return shownChild<Run>(*this, index, nextRun);
}

std::vector<Run> Paragraph::runsAndFormulas() const {
  // Formulas come back as Run objects on m:oMath nodes; pieces() recognises them by name.
  return shownChildList<Run>(*this, nextRunOrFormula);
}

std::vector<Element> Paragraph::inlineElements() const {
  std::vector<Element> out;
  if (!isAlive()) return out;
  for (pugi::xml_node node : node_.children()) {
    // Direct children only: a hyperlink is one entry, and its runs are not listed. Text nodes and
    // comments are left out too.
    if (node.type() != pugi::node_element || std::string_view(node.name()) == "w:pPr") continue;
    out.push_back(DocumentAccess::wrap<Element>(*this, node));
  }
  return out;
}

std::string Paragraph::sectionBreakType() const {
  if (!isAlive()) return {};
  pugi::xml_node section = xml::child(xml::child(node_, "w:pPr"), "w:sectPr");
  if (!section) return {};
  std::string type = xml::childValue(section, "w:type");
  // A section without a w:type starts on the next page by the format's default, so an empty result
  // means only that no section ends here.
  return type.empty() ? "nextPage" : type;
}

std::vector<std::string> Paragraph::bookmarkNames() const {
  std::vector<std::string> out;
  if (!isAlive()) return out;
  // A walk, not an XPath query: this is asked of every paragraph written.
  for (pugi::xml_node node = node_.first_child(); node; node = xml::nextInOrder(node, node_)) {
    if (std::string_view(node.name()) == "w:bookmarkStart") out.push_back(node.attribute("w:name").value());
  }
  return out;
}


void Paragraph::remove() {
  DocumentState* state = this->state();
  // A paragraph already out of the document is left alone, so a second call has no effect.
  if (!state || state->isDetached(node_)) return;
  // The node is handed to the state instead of being deleted here.
  state->retire(node_);
}

bool Paragraph::isDetached() const {
  DocumentState* state = this->state();
  // A paragraph whose document is gone counts as detached too.
  return !state || state->isDetached(node_);
}

// ---------------------------------------------------------------- Range

bool Range::isValid() const { return paragraph_.isAlive() && start_ <= end_; }

// Offsets count UTF-16 units, while the text is UTF-8, so both ends are converted. If the text is
// "a", a two-byte letter, a four-byte emoji and "b", the range 1 to 4 covers bytes 1 to 7: the
// letter and the emoji. The text is read anew on each call, so later edits change what the range
// covers.
std::string Range::text() const {
  if (!isValid()) return {};
  const std::string all = paragraph_.text();
  const std::size_t from = byteOffsetOfUtf16(all, static_cast<std::size_t>(start_));
  const std::size_t to = byteOffsetOfUtf16(all, static_cast<std::size_t>(end_));
  return all.substr(from, to - from);
}

Status Range::addBookmark(const std::string& name) {
  if (!isValid()) return Status::failure(StatusCode::InvalidArgument, "the range is not available");
  DocumentState* state = DocumentAccess::state(paragraph_);
  if (name.empty()) return Status::failure(StatusCode::InvalidArgument, "a bookmark needs a name");
  // Names must be unique, since cross-references find a bookmark by its name alone.
  if (findBookmarkStart(*state, name)) {
    return Status::failure(StatusCode::InvalidArgument, "a bookmark named \"" + name + "\" exists already");
  }
  pugi::xml_node paragraph = paragraph_.node();
  // The end boundary first: splitting at the start cannot move it.
  const pugi::xml_node endBefore = splitParagraphAt(paragraph, end_);
  // Each split yields the node that follows the boundary, or a null node when nothing does; the
  // mark is then appended to the paragraph.
  const pugi::xml_node startBefore = splitParagraphAt(paragraph, start_);
  // The shared id is what pairs the start mark with its end mark.
  const std::string id = std::to_string(state->nextBookmarkId++);
  // Inserted through the node's own parent, because the boundary may lie inside a hyperlink
  // instead of directly in the paragraph.
  pugi::xml_node start = startBefore ? startBefore.parent().insert_child_before("w:bookmarkStart", startBefore)
                                     : paragraph.append_child("w:bookmarkStart");
  start.append_attribute("w:id").set_value(id.c_str());
  start.append_attribute("w:name").set_value(xml::clean(name).c_str());
  // If both boundaries have the same node after them, the start mark is already in front of it, so
  // this one lands between the two and the order stays right.
  pugi::xml_node end = endBefore ? endBefore.parent().insert_child_before("w:bookmarkEnd", endBefore)
                                 : paragraph.append_child("w:bookmarkEnd");
  end.append_attribute("w:id").set_value(id.c_str());
  // The marks can have different parents, so both are forgotten.
  state->forgetChildrenOf(start.parent());
  state->forgetChildrenOf(end.parent());
  return Status::ok();
}

// Out-of-range offsets are clamped, not refused. With a length of 5, the offsets -2 and 99 become
// 0 and 5, while 3 and 1 become the empty range 3 to 3. A dead paragraph or one of another
// document gives a default Range.
Range Document::createRange(const Paragraph& paragraph, int start, int end) const {
  Range range;
  if (!state_ || !paragraph.isAlive() || paragraph.documentId() != id()) return range;
  const int length = static_cast<int>(utf16Length(paragraph.text()));
  start = std::clamp(start, 0, length);
  // The lower limit is the start already clamped, which keeps start <= end, as isValid() requires.
  end = std::clamp(end, start, length);
  range.paragraph_ = paragraph;
  range.start_ = start;
  range.end_ = end;
  return range;
}

std::vector<std::string> Document::bookmarkNames() const {
  std::vector<std::string> out;
  if (!state_) return out;
  // Searches the body at any depth, tables and text boxes included.
  for (pugi::xpath_node hit : state_->body().select_nodes(".//w:bookmarkStart")) {
    out.push_back(hit.node().attribute("w:name").value());
  }
  return out;
}

}  // namespace inkvane::model
