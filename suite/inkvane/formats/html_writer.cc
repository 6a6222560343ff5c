/*
 * Turns a document into one HTML page string. page() writes header, body, notes and footer into
 * out_ first and builds the head afterwards, because the style rules and the fallback title are
 * gathered while paragraphs are written. blocks() passes elements to paragraph(), table() or
 * other(), and runs() writes the inside of a paragraph, collecting text boxes and note references
 * for later output. lists_ and fields_ describe what is still open across paragraphs, so content
 * placed inside a paragraph goes through nestedContent(), which sets them aside. Formatting is
 * layered from base style to direct properties, with later layers winning.
 */
#include "html_writer.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "ascii.h"
#include "html_pictures.h"
#include "markup.h"

namespace inkvane::formats {
namespace {

// Inline as well as in the page's style sheet, so that a reader of the page
// that ignores style sheets still finds the break.
const char kPageBreak[] =
    "<div class=\"page-break\" style=\"break-before:page;page-break-before:always\"></div>\n";

// Colours go into CSS unquoted, so exactly six hex digits are accepted and values such as "auto"
// are dropped. The cast is needed because isxdigit is undefined for negative char values.
bool isHex6(const std::string& s) {
  if (s.size() != 6) return false;
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Four significant digits without trailing zeros: 11.0 gives "11" and 10.5 gives "10.5". From
// 10000 up the result is in exponent form, which CSS numbers allow.
std::string points(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.4g", value);
  return buffer;
}

// Links that a browser would run or that reach into the reader's machine
// are not carried over; everything else keeps its target.
bool isSafeLink(const std::string& target) {
  // Browsers ignore tabs and line ends inside a URL, so the scheme is judged on the target with
  // spaces and control bytes taken out.
  std::string cleaned;
  for (char c : target) {
    if (static_cast<unsigned char>(c) > 0x20) cleaned += c;
  }
  if (cleaned.empty()) return false;
  if (cleaned[0] == '#') return true;
  size_t colon = cleaned.find(':');
  size_t stop = cleaned.find_first_of("/?#");
  // A colon behind a slash, "?" or "#" belongs to a path, query or fragment, not to a scheme: in
  // "notes/a:b" the slash at 5 comes before the colon at 7, so the link is relative and kept.
  if (colon == std::string::npos || (stop != std::string::npos && stop < colon)) return true;
  // Schemes ignore case, so "HTTPS" must match too. A drive path such as "C:\page.htm" yields the
  // scheme "c" and is refused by the list.
  std::string scheme = lowerAscii(cleaned.substr(0, colon));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "ftp" ||
         scheme == "tel";
}

// A refused target still opens an <a>, without href, so callers can write the closing tag without
// knowing the outcome.
std::string linkStart(const std::string& target) {
  return isSafeLink(target) ? "<a href=\"" + escapedMarkup(target) + "\">" : std::string("<a>");
}

// Font names go into a quoted CSS string: only characters that cannot end it.
std::string cssFontName(const std::string& name) {
  // Bytes from 0x80 up pass, so names in UTF-8 stay whole, while quotes, backslashes and angle
  // brackets are left out. The result may be empty, which TextLook::css() checks for.
  std::string out;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == ' ' || c == '-' || c == '_' || c == '.' || u >= 0x80) out += c;
  }
  return out;
}

// Replaces byte for byte, so the length stays the same: "Heading 1" becomes "Heading_1".
std::string cssIdent(const std::string& id) {
  std::string out;
  for (char c : id) {
    out += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' ? c : '_';
  }
  return out;
}

// Each span raised or lowered as it stands, the elements of the scripts it
// shares with the span before it kept open.
void appendFormula(std::string& out, const std::vector<model::FormulaSpan>& spans) {
  // Mirrors the elements now open, outermost first, with '^' for <sup> and anything else for
  // <sub>.
  std::string open;
  // Closes from the innermost element outwards until keep of them are left.
  auto close = [&out, &open](std::size_t keep) {
    while (open.size() > keep) {
      out += open.back() == '^' ? "</sup>" : "</sub>";
      open.pop_back();
    }
  };
  for (const model::FormulaSpan& span : spans) {
    // Counts the leading scripts both spans have in common. For x with "", n with "^" and i with
    // "^_", the output is x<sup>n<sub>i</sub></sup>: the <sup> is shared and stays open for i.
    std::size_t shared = 0;
    while (shared < open.size() && shared < span.scripts.size() &&
           open[shared] == span.scripts[shared]) {
      ++shared;
    }
    // What is not shared has to be closed before new elements open, or the tags would overlap.
    close(shared);
    for (std::size_t level = shared; level < span.scripts.size(); ++level) {
      out += span.scripts[level] == '^' ? "<sup>" : "<sub>";
    }
    open = span.scripts;
    appendEscapedMarkup(out, span.text);
  }
  close(0);
}

std::string highlightColor(const std::string& name) {
  static const std::map<std::string, std::string> colors = {
      {"yellow", "FFFF00"},    {"green", "00FF00"},     {"cyan", "00FFFF"},
      {"magenta", "FF00FF"},   {"blue", "0000FF"},      {"red", "FF0000"},
      {"darkBlue", "000080"},  {"darkCyan", "008080"},  {"darkGreen", "008000"},
      {"darkMagenta", "800080"}, {"darkRed", "800000"}, {"darkYellow", "808000"},
      {"darkGray", "808080"},  {"lightGray", "C0C0C0"}, {"black", "000000"},
      {"white", "FFFFFF"}};
  // The lookup is case-sensitive. An empty or unknown name gives an empty string, which overlay()
  // takes as no highlight.
  auto found = colors.find(name);
  return found == colors.end() ? std::string() : found->second;
}

// Text formatting with every property optional, so that layers (style,
// character style, direct) can be stacked.
struct TextLook {
  // Unset and false differ: unset leaves the inherited look alone, while false writes an explicit
  // "normal" that undoes it.
  std::optional<bool> bold, italic, underline, strike;
  std::optional<int> halfPoints;
  // For these strings, empty means unset.
  std::string color, font, background, verticalAlign;

  // Call it from the most general layer to the most specific; a property the layer lacks, or holds
  // in an unusable form, keeps the value from below.
  void overlay(const model::TextProperties& p) {
    if (p.isEmpty()) return;
    if (auto v = p.bold()) bold = v;
    if (auto v = p.italic()) italic = v;
    if (auto v = p.underline()) underline = v;
    if (auto v = p.strike()) strike = v;
    if (auto v = p.fontSize(); v && *v > 0) halfPoints = v;
    if (auto v = p.color(); v && isHex6(*v)) color = *v;
    std::string family = p.fontFamily();
    if (!family.empty()) font = family;
    std::string highlight = highlightColor(p.highlight());
    if (!highlight.empty()) background = highlight;
    // Read after the highlight, so a layer that has both ends up with the shading fill as its
    // background.
    std::string fill = p.shadingFill();
    if (isHex6(fill)) background = fill;
    std::string vertical = p.verticalAlign();
    // "baseline" clears an inherited superscript or subscript, whereas a missing value leaves it
    // in place.
    if (!vertical.empty()) verticalAlign = vertical == "baseline" ? std::string() : vertical;
  }

  // verticalAlign has no declaration here; runs() turns it into <sup> or <sub> elements.
  std::string css() const {
    std::string out;
    if (bold) out += *bold ? "font-weight:bold;" : "font-weight:normal;";
    if (italic) out += *italic ? "font-style:italic;" : "font-style:normal;";
    // Underline and strike share one CSS property, so they must be written together: both on gives
    // "underline line-through". If neither is on but at least one is explicitly off, "none" is
    // written.
    if (underline || strike) {
      std::string lines;
      if (underline.value_or(false)) lines += " underline";
      if (strike.value_or(false)) lines += " line-through";
      out += "text-decoration:" + (lines.empty() ? std::string("none") : lines.substr(1)) + ";";
    }
    // Dividing by 2.0 keeps the half: 21 half-points are 10.5pt.
    if (halfPoints) out += "font-size:" + points(*halfPoints / 2.0) + "pt;";
    if (!color.empty()) out += "color:#" + color + ";";
    if (!font.empty()) {
      std::string name = cssFontName(font);
      if (!name.empty()) out += "font-family:'" + name + "';";
    }
    if (!background.empty()) out += "background-color:#" + background + ";";
    return out;
  }
};

struct ParagraphLook {
  std::string alignment;
  // Lengths are in twentieths of a point; unset ones produce no CSS.
  std::optional<int> before, after, indentLeft, indentRight, firstLine;
  bool pageBreakBefore = false;
  std::optional<int> outlineLevel;
  int numId = -1;  // -1 unset, 0 explicitly none
  int numLevel = 0;

  void overlay(const model::ParagraphProperties& p) {
    if (p.isEmpty()) return;

    std::string jc = p.jc();
    if (!jc.empty()) alignment = jc;
    if (auto v = p.spacingBefore()) before = v;
    if (auto v = p.spacingAfter()) after = v;
    if (auto v = p.indLeft()) indentLeft = v;
    if (auto v = p.indRight()) indentRight = v;
    if (auto v = p.indFirstLine()) firstLine = v;
    if (auto v = p.outlineLevel()) outlineLevel = v;
    if (p.pageBreakBefore()) pageBreakBefore = true;
    // An id of 0 is stored as well, so a paragraph can step out of the list its style puts it in.
    if (auto v = p.numberingId()) numId = *v;
    if (auto v = p.numberingLevel()) numLevel = *v;
  }

  std::string css() const {
    std::string out;
    // Several names for an alignment lead to the same CSS value; an unknown name writes nothing.
    if (alignment == "center") out += "text-align:center;";
    else if (alignment == "right" || alignment == "end") out += "text-align:right;";
    else if (alignment == "both" || alignment == "distribute" || alignment == "justify")
      out += "text-align:justify;";
    else if (alignment == "left" || alignment == "start") out += "text-align:left;";
    // 240 twentieths come out as 12pt.
    if (before) out += "margin-top:" + points(*before / 20.0) + "pt;";
    if (after) out += "margin-bottom:" + points(*after / 20.0) + "pt;";
    if (indentLeft) out += "margin-left:" + points(*indentLeft / 20.0) + "pt;";
    if (indentRight) out += "margin-right:" + points(*indentRight / 20.0) + "pt;";
    // The value may be negative, which gives a hanging first line.
    if (firstLine) out += "text-indent:" + points(*firstLine / 20.0) + "pt;";
    return out;
  }
};

// The outcome for one paragraph style with its chain of base styles, cached in styles_ under the
// style's id.
struct ResolvedStyle {
  std::string className;  // empty when the style adds nothing
  std::string css;
  // 0 for body text, otherwise 1 to 6 for h1 to h6.
  int headingLevel = 0;
  ParagraphLook paragraph;
};

// How the paragraph being written is opened and closed, so that a page
// break inside it can close it and open it again.
struct ParagraphFrame {
  std::string open;
  std::string close;
  bool listItem = false;
  bool brokenOut = false;  // a list item left its list at a page break
};

// A list element written but not yet closed. lists_ holds them outermost first with strictly
// rising levels, which listItem() relies on when it compares just the last entry. The <li> stays
// open after its text so that a deeper list can be written inside it.
struct OpenList {
  int numId;
  int level;
  std::string tag;
  bool itemOpen;
};

// Made for one call of page(): output, counters and note numbers add up and are not reset. The
// document is held by reference and must outlive the writer.
class HtmlWriter {
 public:
  explicit HtmlWriter(const model::Document& document) : document_(document) {}

  std::string page();

 private:
  void content(const model::Content& content, int depth);
  // Content inside a paragraph or list item (a text box, a note): written
  // with lists of its own, leaving the surrounding ones open.
  void nestedContent(const model::Content& content, int depth);
  void blocks(const model::Content& content, int depth);
  void textBoxes();
  void paragraph(const model::Paragraph& paragraph);
  void table(const model::Table& table, int depth);
  void other(const model::Element& element);
  void runs(const model::Paragraph& paragraph, ParagraphFrame& frame);
  const ResolvedStyle& paragraphStyle(const std::string& styleId);
  TextLook characterStyle(const std::string& styleId);
  void closeLists(int toSize);
  void listItem(int numId, int level, const std::string& attributes);

  const model::Document& document_;
  std::string out_;
  // References to map entries stay valid as others are added, so the style returned by
  // paragraphStyle() survives the text boxes of the same paragraph adding styles of their own.
  std::map<std::string, ResolvedStyle> styles_;
  std::map<std::string, TextLook> characterStyles_;
  std::string defaultParagraphStyleId_;
  bool defaultStyleLooked_ = false;
  std::vector<OpenList> lists_;
  // Counters of each list's nine levels.
  std::map<int, std::array<int, 9>> listCounters_;
  std::string firstHeading_;
  // Nesting depth of the content being written; textBoxes() reads it to decide how far to go down.
  int depth_ = 0;
  // Text boxes of the paragraph being written, shown after it.
  std::vector<model::Content> textBoxes_;

  // Complex fields open at the run being written (they may span
  // paragraphs), each with its instruction and, once its result begins, the
  // link it makes.
  struct OpenField {
    std::string instruction;
    bool inResult = false;
    std::string target;
  };
  void field(const model::Run& run);
  // Works as a stack with the innermost field last.
  std::vector<OpenField> fields_;

  // Footnotes and endnotes, numbered in the order they are referred to and
  // listed at the end of the page.
  void noteReference(bool footnote, const std::string& id);
  void notes();
  bool notesLoaded_ = false;
  std::map<std::string, model::Content> footnotes_, endnotes_;
  // The note at index i carries the number i + 1.
  std::vector<model::Content> referencedNotes_;
  // The number of each note referred to, so that a second reference (or a
  // note referring to itself) links to the same note.
  std::map<std::pair<bool, std::string>, size_t> noteNumbers_;
};

const ResolvedStyle& HtmlWriter::paragraphStyle(const std::string& requestedId) {
  // A separate flag records the search, since a document without a default paragraph style leaves
  // the id empty and would otherwise be searched again for each paragraph.
  if (!defaultStyleLooked_) {
    defaultStyleLooked_ = true;
    for (const model::Style& style : document_.styles()) {
      if (style.type() == "paragraph" && style.isDefault()) {
        defaultParagraphStyleId_ = style.styleId();
        break;
      }
    }
  }
  const std::string& styleId = requestedId.empty() ? defaultParagraphStyleId_ : requestedId;
  auto found = styles_.find(styleId);
  if (found != styles_.end()) return found->second;

  ResolvedStyle resolved;
  std::vector<model::Style> chain;
  // Without an id the style is null and the chain stays empty, so the result is a plain paragraph
  // with no class.
  model::Style style = styleId.empty() ? model::Style() : document_.styleById(styleId);
  // The bound of 32 ends the walk when styles are based on each other in a circle.
  for (int guard = 0; style && guard < 32; ++guard) {
    chain.push_back(style);
    style = style.basedOn();
  }
  TextLook text;
  // The chain runs from the style to its bases; going backwards lets the derived style override
  // them.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    text.overlay(it->textProperties());
    resolved.paragraph.overlay(it->paragraphProperties());
  }
  if (!chain.empty()) {
    // Just the style's own name is looked at. A style based on a heading can still become one
    // through the outline level it inherits.
    std::string name = chain.front().name();
    std::string lowered = lowerAscii(name);
    if (lowered.compare(0, 8, "heading ") == 0) {
      // atoi gives 0 when no number follows, and the style is then not a heading by name. Levels
      // beyond 6 are held at 6, the last that HTML has.
      int level = std::atoi(lowered.c_str() + 8);
      if (level >= 1) resolved.headingLevel = level > 6 ? 6 : level;
    } else if (lowered == "title") {
      resolved.headingLevel = 1;
    }
  }
  if (resolved.headingLevel == 0 && resolved.paragraph.outlineLevel &&
      *resolved.paragraph.outlineLevel >= 0 && *resolved.paragraph.outlineLevel < 9) {
    // Outline levels count from 0: level 0 becomes h1, 5 becomes h6, and 6 to 8 are held at h6.
    resolved.headingLevel = *resolved.paragraph.outlineLevel > 5 ? 6 : *resolved.paragraph.outlineLevel + 1;
  }
  resolved.css = resolved.paragraph.css() + text.css();
  // The "s-" prefix keeps the class name valid when the id starts with a digit.
  if (!resolved.css.empty()) resolved.className = "s-" + cssIdent(styleId);
  return styles_.emplace(styleId, std::move(resolved)).first->second;
}

// Returns a copy, because the caller lays the run's direct formatting over it. An id with no style
// behind it gives an empty look, which is cached as well.
TextLook HtmlWriter::characterStyle(const std::string& styleId) {
  auto found = characterStyles_.find(styleId);
  if (found != characterStyles_.end()) return found->second;
  std::vector<model::Style> chain;
  model::Style style = document_.styleById(styleId);
  for (int guard = 0; style && guard < 32; ++guard) {
    chain.push_back(style);
    style = style.basedOn();
  }
  TextLook look;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) look.overlay(it->textProperties());
  return characterStyles_.emplace(styleId, look).first->second;
}

// toSize is the number of lists to leave open; 0 ends them all.
void HtmlWriter::closeLists(int toSize) {
  while (static_cast<int>(lists_.size()) > toSize) {
    // No white space inside lists: items keep white space as written, so
    // a line end there would show as an empty line.
    if (lists_.back().itemOpen) out_ += "</li>";
    out_ += "</" + lists_.back().tag + ">";
    // Once the outermost list is closed, a line end is outside the items and does no harm.
    if (lists_.size() == 1) out_ += "\n";
    lists_.pop_back();
  }
}

// level must be 0 to 8, as it indexes the counters; paragraph() clamps it. On return the new <li>
// is open and waits for the item's text.
void HtmlWriter::listItem(int numId, int level, const std::string& attributes) {
  model::ListLevelInfo info = document_.listLevel(numId, level);
  std::string tag = info.format == "bullet" || info.format == "none" || info.format.empty()
                        ? "ul" : "ol";
  while (!lists_.empty() && lists_.back().level > level) closeLists(lists_.size() - 1);
  // A different numbering or element kind at the same level is a new list, so the one open there
  // is ended.
  if (!lists_.empty() && lists_.back().level == level &&
      (lists_.back().numId != numId || lists_.back().tag != tag)) {
    closeLists(lists_.size() - 1);
  }
  // Numbering runs on across interruptions, as a word processor counts it;
  // deeper levels start over under each new item.
  std::array<int, 9>& counters = listCounters_.try_emplace(numId).first->second;
  int& counter = counters[level];
  ++counter;
  // Under a new item 2, for example, a nested list begins at its first number again.
  for (int deeper = level + 1; deeper < 9; ++deeper) counters[deeper] = 0;

  if (!lists_.empty() && lists_.back().level == level) {
    if (lists_.back().itemOpen) out_ += "</li>";
  } else {
    // Reached when no list is open at this level. One element is opened even if levels are
    // skipped, as from 0 to 2.
    std::string open = "<" + tag;
    if (tag == "ol") {
      const char* type = nullptr;
      if (info.format == "lowerLetter") type = "lower-alpha";
      else if (info.format == "upperLetter") type = "upper-alpha";
      else if (info.format == "lowerRoman") type = "lower-roman";
      else if (info.format == "upperRoman") type = "upper-roman";
      if (type) open += std::string(" style=\"list-style-type:") + type + "\"";
      // Wide: a file's start value may be the largest int.
      long long start = static_cast<long long>(info.start) + counter - 1;
      if (start != 1) open += " start=\"" + std::to_string(start) + "\"";
    } else if (info.format == "none") {
      open += " style=\"list-style-type:none\"";
    }
    out_ += open + ">";
    lists_.push_back({numId, level, tag, false});
  }
  out_ += "<li" + attributes + ">";
  lists_.back().itemOpen = true;
}

void HtmlWriter::runs(const model::Paragraph& paragraph, ParagraphFrame& frame) {
  std::string link;  // the open <a>'s target; empty when none is open
  for (const model::Run& run : paragraph.runsAndFormulas()) {
    // Field codes steer the field stack and show no text. Skipping the link check below leaves an
    // open <a> open across them.
    if (run.isFieldCode()) {
      field(run);
      continue;
    }

    std::string target = run.hyperlinkTarget();
    // The run's own hyperlink comes first; otherwise the innermost field that has reached its
    // result and has a target supplies it.
    for (auto open = fields_.rbegin(); target.empty() && open != fields_.rend(); ++open) {
      if (open->inResult) target = open->target;
    }
    // Closing comes before opening, because <a> elements cannot nest. Neighbouring runs with the
    // same target share one element.
    if (!link.empty() && target != link) {
      out_ += "</a>";
      link.clear();
    }
    if (!target.empty() && link.empty()) {
      out_ += linkStart(target);
      link = target;
    }

    model::TextProperties properties = run.textProperties();
    TextLook look;
    std::string characterStyleId = properties.runStyleId();
    // The character style is the lower layer and the run's own properties go on top. The paragraph
    // style is not repeated here, as the paragraph's class carries it.
    if (!characterStyleId.empty()) look = characterStyle(characterStyleId);
    look.overlay(properties);
    std::string css = look.css();
    std::string spanOpen, spanClose;
    if (look.verticalAlign == "superscript") {
      spanOpen = "<sup>";
      spanClose = "</sup>";
    } else if (look.verticalAlign == "subscript") {
      spanOpen = "<sub>";
      spanClose = "</sub>";
    }
    if (!css.empty()) {
      // The span goes outside and the <sup> or <sub> inside; spanClose is built in the reverse
      // order.
      spanOpen = "<span style=\"" + css + "\">" + spanOpen;
      spanClose += "</span>";
    }

    out_ += spanOpen;
    using Kind = model::RunPiece::Kind;
    for (const model::RunPiece& piece : run.pieces()) {
      switch (piece.kind) {
        case Kind::Text:
          appendEscapedMarkup(out_, piece.text);
          break;
        case Kind::Tab:
          // A span keeps the gap where white space is collapsed.
          out_ += "<span class=\"tab\">\t</span>";
          break;
        case Kind::LineBreak:
          out_ += "<br>";
          break;
        case Kind::PageBreak:
          // A page break cannot stand inside a paragraph element: the
          // paragraph is closed around it and opened again after it.
          out_ += spanClose;
          // Elements close from the inside out (span, link, paragraph) and open again in the
          // opposite order, so the text after the break keeps its look and link.
          if (!link.empty()) out_ += "</a>";
          // Closing the lists also closes this item. The frame is then switched to a plain <p>, so
          // a second break in the same item takes the other branch.
          if (frame.listItem && !frame.brokenOut) {
            closeLists(0);
            frame.open = "<p>";
            frame.close = "</p>\n";
            frame.brokenOut = true;
          } else {
            out_ += frame.close;
          }
          out_ += kPageBreak;
          out_ += frame.open;
          if (!link.empty()) out_ += linkStart(link);
          out_ += spanOpen;
          break;
        case Kind::FootnoteReference:
        case Kind::EndnoteReference:
          // For note references the piece's text is the note's id.
          noteReference(piece.kind == Kind::FootnoteReference, piece.text);
          break;
        case Kind::NoBreakHyphen:
          // The UTF-8 bytes of U+2011, the non-breaking hyphen.
          out_ += "\xE2\x80\x91";
          break;
        case Kind::SoftHyphen:
          out_ += "&shy;";
          break;
        case Kind::Picture:
          for (const model::Picture& picture : piece.pictures) appendPicture(out_, picture);
          break;
        case Kind::Formula:
          out_ += "<span class=\"formula\">";
          appendFormula(out_, piece.formula);
          out_ += "</span>";
          break;
      }
    }
    out_ += spanClose;
    // A <div> may not stand inside a <p>, so the boxes wait until the caller has dealt with the
    // paragraph's end.
    for (model::Content& box : run.textBoxes()) textBoxes_.push_back(std::move(box));
  }
  if (!link.empty()) out_ += "</a>";
}

// A field passes through as begin, one or more pieces of instruction, separate, result, end. begin
// pushes an entry and end pops it, so a field inside another's instruction or result gets an entry
// of its own.
void HtmlWriter::field(const model::Run& run) {
  std::string type = run.fieldCharType();
  if (type == "begin") fields_.push_back({});
  // A separate or end mark with no field open is ignored.
  if (fields_.empty()) return;
  // The instruction may be split over several runs, so the pieces are joined.
  fields_.back().instruction += run.fieldInstruction();
  if (type == "separate") {
    fields_.back().inResult = true;
    // Worked out at the separator, when the instruction is complete.
    fields_.back().target = model::Hyperlink::fieldTarget(fields_.back().instruction);
  } else if (type == "end") {
    fields_.pop_back();
  }
}

void HtmlWriter::textBoxes() {
  std::vector<model::Content> boxes;
  // The boxes' own paragraphs call this method again, so the member has to be empty by then:
  // otherwise the same boxes would be written twice and the vector would change during the loop.
  boxes.swap(textBoxes_);
  for (const model::Content& box : boxes) {
    out_ += "<div class=\"text-box\">";
    if (depth_ < 64) {
      nestedContent(box, depth_ + 1);
    } else {
      // From depth 64 on, boxes give their text alone, which bounds the recursion.
      for (const std::string& text : box.paragraphTexts()) {
        out_ += "<p>" + escapedMarkup(text) + "</p>";
      }
    }
    out_ += "</div>";
  }
}

void HtmlWriter::paragraph(const model::Paragraph& paragraph) {
  const ResolvedStyle& style = paragraphStyle(paragraph.styleId());
  ParagraphLook direct;
  direct.overlay(paragraph.paragraphProperties());
  // Direct numbering wins over the style's, including an explicit 0 for none, and the level is
  // taken from the same source as the id.
  int numId = direct.numId >= 0 ? direct.numId : style.paragraph.numId;
  int numLevel = direct.numId >= 0 ? direct.numLevel : style.paragraph.numLevel;
  // Keeps the level within the nine counters that listItem() indexes.
  if (numLevel < 0) numLevel = 0;
  if (numLevel > 8) numLevel = 8;
  // A numbered heading stays a heading (its number is not shown).
  bool listed = numId > 0 && style.headingLevel == 0 &&
                !document_.listLevel(numId, numLevel).format.empty();

  if (direct.pageBreakBefore || style.paragraph.pageBreakBefore) {
    // The break stands between blocks, so open lists have to end before it.
    closeLists(0);
    out_ += kPageBreak;
  }

  std::string attributes;
  if (!style.className.empty()) attributes += " class=\"" + style.className + "\"";
  ParagraphLook own = direct;
  own.pageBreakBefore = false;
  // Direct formatting goes inline and so overrides the class, which carries the style's part.
  std::string css = own.css();
  if (!css.empty()) attributes += " style=\"" + css + "\"";
  // The first bookmark names the paragraph; others get empty anchors.
  std::string anchors;
  for (const std::string& bookmark : paragraph.bookmarkNames()) {
    // Word's own marker for the last editing position, not a link target.
    if (bookmark == "_GoBack") continue;
    if (attributes.find(" id=\"") == std::string::npos) {
      attributes += " id=\"" + escapedMarkup(bookmark) + "\"";
    } else {
      anchors += "<a id=\"" + escapedMarkup(bookmark) + "\"></a>";
    }
  }

  std::string tag = "p";
  if (style.headingLevel > 0) tag = "h" + std::to_string(style.headingLevel);
  ParagraphFrame frame;
  if (listed) {
    // The item is the paragraph and stays open for a nested list; a page
    // break inside it ends the list, and the rest is a plain paragraph.
    listItem(numId, numLevel, attributes);
    frame.listItem = true;
    out_ += anchors;
    runs(paragraph, frame);
    // An unbroken item is left open for the next one or a nested list; after a page break the rest
    // is a <p>, which nothing else would close.
    if (frame.brokenOut) out_ += frame.close;
    textBoxes();
  } else {
    closeLists(0);
    frame.open = "<" + tag + attributes + ">";
    frame.close = "</" + tag + ">\n";
    out_ += frame.open;
    out_ += anchors;
    runs(paragraph, frame);
    out_ += frame.close;
    // Kept as the page title in case the document has none.
    if (tag[0] == 'h' && firstHeading_.empty()) firstHeading_ = paragraph.text();
    textBoxes();
  }


  std::string sectionBreak = paragraph.sectionBreakType();
  // The break belongs to the end of this paragraph, and a continuous one starts no new page.
  if (!sectionBreak.empty() && sectionBreak != "continuous") {
    closeLists(0);
    out_ += kPageBreak;
  }
}

void HtmlWriter::table(const model::Table& table, int depth) {
  closeLists(0);
  std::vector<model::TableRow> rows = table.rows();
  // Grid positions of each cell, to turn vertical merges into row spans.
  // Positions are wide: a file's skipped columns and spans may each be as
  // large as an int.
  struct Cell {
    model::TableCell cell;
    long long column;
    int span;
    std::string merge;
  };
  std::vector<std::vector<Cell>> grid(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    // Columns the row skips at its start count as well, or its cells would not line up with the
    // rows above.
    long long column = rows[r].gridBefore();
    for (const model::TableCell& cell : rows[r].cells()) {
      int span = cell.gridSpan();
      grid[r].push_back({cell, column, span, cell.verticalMerge()});
      column += span;
    }
  }
  out_ += "<table>\n";
  for (size_t r = 0; r < rows.size(); ++r) {
    bool header = rows[r].isHeader();
    out_ += "<tr>";
    for (const Cell& cell : grid[r]) {
      // Already covered by the rowspan of the cell that began the merge.
      if (cell.merge == "continue") continue;
      int rowSpan = 1;
      if (cell.merge == "restart") {
        // Counts the unbroken rows below with a continuation starting in the same column. A
        // restart followed by two continuations gives rowspan 3; a row without one ends the count,
        // even if a later row has another.
        for (size_t below = r + 1; below < rows.size(); ++below) {
          bool continues = false;
          for (const Cell& next : grid[below]) {
            if (next.column == cell.column && next.merge == "continue") continues = true;
          }
          if (!continues) break;
          ++rowSpan;
        }
      }
      std::string tag = header ? "th" : "td";
      out_ += "<" + tag;
      if (cell.span > 1) out_ += " colspan=\"" + std::to_string(cell.span) + "\"";
      if (rowSpan > 1) out_ += " rowspan=\"" + std::to_string(rowSpan) + "\"";
      std::string fill = cell.cell.backgroundColor();
      if (isHex6(fill)) out_ += " style=\"background-color:#" + fill + "\"";
      out_ += ">";
      content(cell.cell.content(), depth + 1);
      closeLists(0);
      out_ += "</" + tag + ">";
    }
    out_ += "</tr>\n";
  }
  out_ += "</table>\n";
}

void HtmlWriter::other(const model::Element& element) {
  // Structured tags and the like: their paragraphs' text, plainly.
  closeLists(0);
  // Formatting, links and pictures are not carried over on this path.
  for (const std::string& text : element.paragraphTexts()) {
    out_ += "<p>" + escapedMarkup(text) + "</p>\n";
  }
}

void HtmlWriter::noteReference(bool footnote, const std::string& id) {
  // The notes are fetched at the first reference, so a document without any skips the work.
  if (!notesLoaded_) {
    notesLoaded_ = true;
    footnotes_ = document_.noteContents(true);
    endnotes_ = document_.noteContents(false);
  }
  const auto& notes = footnote ? footnotes_ : endnotes_;
  auto note = notes.find(id);
  // A reference to an unknown note writes nothing and uses up no number.
  if (note == notes.end()) return;
  // The flag is part of the key because a footnote and an endnote may have the same id. The number
  // offered is the next free one and takes effect just when the key is new; the push below keeps
  // number and index in step.
  auto [known, added] = noteNumbers_.try_emplace({footnote, id}, referencedNotes_.size() + 1);
  if (added) referencedNotes_.push_back(note->second);
  std::string number = std::to_string(known->second);
  // The first reference is the one the note links back to.
  out_ += "<a class=\"note-ref\" href=\"#note-" + number + "\"" +
          (added ? " id=\"note-ref-" + number + "\"" : std::string()) + ">" + number + "</a>";
}

void HtmlWriter::notes() {
  if (referencedNotes_.empty()) return;
  out_ += "<section class=\"notes\">\n<ol>\n";
  // Notes may refer to further notes, which are listed after them.
  for (size_t i = 0; i < referencedNotes_.size(); ++i) {
    std::string number = std::to_string(i + 1);
    out_ += "<li id=\"note-" + number + "\">";
    // Copied because writing the note can add further notes to the vector, which may move its
    // elements. The loop reads the size afresh each time and so reaches those too.
    model::Content note = referencedNotes_[i];
    nestedContent(note, 1);
    // The way back ends the note's last paragraph, when it ends in one.
    std::string back = " <a class=\"note-back\" href=\"#note-ref-" + number + "\">\u21A9</a>";
    const std::string_view paragraphEnd = "</p>\n";
    if (std::string_view(out_).ends_with(paragraphEnd)) {
      // Inserted before the closing tag, the arrow stands on the note's last line. A note that
      // ends in a table or list gets it after that.
      out_.insert(out_.size() - paragraphEnd.size(), back);
    } else {
      out_ += back;
    }
    out_ += "</li>\n";

  }
  out_ += "</ol>\n</section>\n";
}

// Keeps the inner content from closing the surrounding lists or taking its links from an outer
// field. Whatever fields the inner content leaves open are dropped when the outer state is put
// back.
void HtmlWriter::nestedContent(const model::Content& content, int depth) {
  std::vector<OpenList> outer;
  outer.swap(lists_);
  std::vector<OpenField> outerFields;
  outerFields.swap(fields_);
  this->content(content, depth);
  lists_.swap(outer);
  fields_.swap(outerFields);
}

// Ends the lists the content opened, unlike blocks(), which leaves them open for what follows.
void HtmlWriter::content(const model::Content& content, int depth) {
  blocks(content, depth);
  closeLists(0);
}

void HtmlWriter::blocks(const model::Content& content, int depth) {
  // Restored at the end, so text boxes met after nested content are measured from the right depth.
  int outerDepth = depth_;
  depth_ = depth;
  for (const model::Element& element : content.elements()) {
    switch (element.kind()) {
      case model::ElementKind::Paragraph:
        paragraph(element.asParagraph());
        break;
      case model::ElementKind::Table:
        // Tables nested deeper than a page can show give their text plainly.
        if (depth < 64) {
          table(element.asTable(), depth);
        } else {
          other(element);
        }
        break;
      default:
        // A content control's blocks are the document's own: lists run
        // on through it.
        if (model::Content inner = element.blockContent(); inner && depth < 64) {
          // Calling blocks() rather than content() is what keeps an open list going across the
          // control's borders.
          blocks(inner, depth + 1);
        } else {
          other(element);
        }
        break;
    }
  }
  depth_ = outerDepth;
}


std::string HtmlWriter::page() {
  std::string body;
  // One page shows one header and footer: those of most pages (the default
  // ones), or the first page's when the section has only those.
  model::Section section = document_.finalSection();
  bool firstPage = section.titlePage();
  model::HeaderFooter header = section.header("default", false);
  if (!header && firstPage) header = section.header("first", false);
  model::HeaderFooter footer = section.footer("default", false);
  if (!footer && firstPage) footer = section.footer("first", false);

  if (header) {
    out_ += "<header class=\"page-header\">\n";
    content(header, 0);
    out_ += "</header>\n";
  }
  out_ += "<main>\n";
  content(document_.body(), 0);
  // Must come after the body, whose references decide which notes are listed and in what order.
  notes();
  out_ += "</main>\n";
  if (footer) {
    out_ += "<footer class=\"page-footer\">\n";
    content(footer, 0);
    out_ += "</footer>\n";
  }
  // Leaves the written content in body, so the head built below can go in front of it.
  body.swap(out_);

  TextLook base;
  base.overlay(document_.defaultTextProperties());
  // Without a usable default size, 22 half-points give 11pt.
  std::string baseCss = "font-family:" +
                        (base.font.empty() ? std::string() : "'" + cssFontName(base.font) + "',") +
                        "sans-serif;font-size:" +
                        points(base.halfPoints.value_or(22) / 2.0) + "pt;";
  std::string pageCss;
  int width = section.pageWidth();
  int height = section.pageHeight();
  if (width > 0 && height > 0) {
    // Page sizes are in twentieths of a point: 12240 by 15840 becomes 612pt by 792pt.
    pageCss = "@page{size:" + points(width / 20.0) + "pt " + points(height / 20.0) + "pt;}\n";
    // The line width on screen follows the printed text area: 12240 less two margins of 1440
    // leaves 9360, or 468pt. Margins that leave an inch (1440) or less set no limit.
    int textWidth = width - section.leftMargin() - section.rightMargin();
    if (textWidth > 1440) baseCss += "max-width:" + points(textWidth / 20.0) + "pt;";
  }

  // The page's title: the document's own, else its first heading.
  std::string title = document_.title();
  // A title of nothing but white space counts as missing.
  if (title.find_first_not_of(" \t\r\n") == std::string::npos) title = firstHeading_;
  if (title.empty()) title = "Document";
  std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  appendEscapedMarkup(page, title);
  page += "</title>\n<style>\n";
  page += pageCss;
  page += "body{" + baseCss + "margin:1em auto;padding:0 1em;}\n";
  // pre-wrap keeps the document's own spaces and is the reason closeLists() writes no line ends
  // inside lists. "li[class]" outranks a single class selector, so the left margin and first-line
  // indent of a paragraph style do not add to the list's own indent; inline styles still apply.
  page +=
      "p,h1,h2,h3,h4,h5,h6,li{white-space:pre-wrap;}\n"
      "p{margin:0 0 0.5em 0;}\n"
      "p:empty{min-height:1.15em;}\n"
      "li[class],li{margin-left:0;text-indent:0;}\n"
      "table{border-collapse:collapse;margin:0.5em 0;}\n"
      "td,th{border:1px solid #808080;padding:2pt 5pt;vertical-align:top;text-align:left;}\n"
      "td p,th p{margin:0;}\n"
      ".page-break{break-before:page;page-break-before:always;height:0;}\n"
      "section.notes{border-top:1px solid #c0c0c0;margin-top:1em;font-size:90%;}\n"
      "a.note-ref,a.note-back{text-decoration:none;}\n"
      "span.tab{display:inline-block;min-width:2em;white-space:pre;}\n"
      "div.text-box{border:1px solid #c0c0c0;padding:2pt 5pt;margin:0.5em 0;}\n"

      "header.page-header{border-bottom:1px solid #c0c0c0;margin-bottom:1em;color:#404040;}\n"
      "footer.page-footer{border-top:1px solid #c0c0c0;margin-top:1em;color:#404040;}\n";
  // styles_ is complete here because the body has been written; styles that add nothing have no
  // class and get no rule.
  for (const auto& [id, style] : styles_) {
    if (!style.className.empty()) page += "." + style.className + "{" + style.css + "}\n";
  }
  page += "</style>\n</head>\n<body>\n";
  page += body;
  page += "</body>\n</html>\n";
  return page;
}

}  // namespace

// A document that is not open gives a complete page with an empty body instead of an error.
std::string writeHtml(const model::Document& document) {
  if (!document.isOpen()) {
    return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Document</title>\n"
           "</head>\n<body>\n</body>\n</html>\n";
  }
  HtmlWriter writer(document);
  return writer.page();
}

}  // namespace inkvane::formats
