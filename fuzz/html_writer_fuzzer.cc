// The converter's html writer, on documents read from the input (html, or
// a docx or odt given as a list of parts) or built by a sequence of model
// operations decoded from it. The page must carry nothing a browser would
// run: no script-like elements, no event attributes, no link or picture
// source outside the allowed schemes, no CSS that fetches.
#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document.h"
#include "document_checks.h"
#include "html_reader.h"
#include "html_writer.h"
#include "odt_reader.h"

namespace {

namespace model = inkvane::model;

// Lets tags, schemes and CSS be compared without regard to case. The cast to unsigned char is
// needed because std::tolower is undefined for negative values, which a plain char holding a byte
// above 0x7F can have.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The scheme a browser would see: C0 controls and blanks trimmed at the
// ends, tabs and line ends removed anywhere.
std::string linkScheme(std::string_view target) {
  // Tabs and line ends go first, so that blanks hidden behind them are still at the front when the
  // trimming starts. "\t java\nscript:x" becomes " javascript:x", then "javascript:x", and yields
  // "javascript".
  std::string cleaned;
  for (char c : target) {
    if (c != '\t' && c != '\n' && c != '\r') cleaned += c;
  }
  // Trimming the front is enough for the result, which is only the part before the first colon.
  std::size_t first = 0;
  while (first < cleaned.size() && static_cast<unsigned char>(cleaned[first]) <= 0x20) ++first;
  cleaned.erase(0, first);
  std::size_t colon = cleaned.find(':');
  // An empty result means a target with no scheme of its own, such as "#top" or "/a:b"; checkNode
  // accepts it as a relative link.
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(cleaned[0]))) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    unsigned char c = static_cast<unsigned char>(cleaned[i]);
    // A character no scheme may hold puts the colon inside a path or query: "a/b:c" is relative.
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return lower(cleaned.substr(0, colon));
}

// CSS that could fetch or run something, outside quoted strings (a font
// name may hold any word).
bool fetchingCss(const std::string& css) {
  // Collects the lower-cased CSS that stands outside quotes, so that the search at the end sees
  // neither string contents nor letter case. For font-family:"url(x)" it holds just font-family:
  // and nothing is reported.
  std::string outside;
  char quote = 0;
  for (std::size_t i = 0; i < css.size(); ++i) {
    char c = css[i];
    if (quote != 0) {
      // Skips the escaped character, so that an escaped quote does not end the string early.
      if (c == '\\') {
        ++i;
      } else if (c == quote) {
        quote = 0;
      }
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    outside += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  // A backslash outside quotes counts as a finding too: a CSS escape can spell url without those
  // letters showing up in the search.
  return outside.find("url(") != std::string::npos || outside.find("expression(") != std::string::npos ||
         outside.find("@import") != std::string::npos || outside.find('\\') != std::string::npos;
}

// Checks an element's tag, then its attributes, then its children by recursion. It returns
// nothing: a broken rule aborts the run inside FUZZ_REQUIRE.
void checkNode(const GumboNode* node) {
  // The union member v.element may be read only for element nodes; text nodes are looked at by
  // their parent when that is a style element.
  if (node->type != GUMBO_NODE_ELEMENT) return;
  const GumboElement& element = node->v.element;
  switch (element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_OBJECT:
    case GUMBO_TAG_EMBED:
    case GUMBO_TAG_BASE:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_LINK:
    case GUMBO_TAG_SVG:
    case GUMBO_TAG_MATH:
      FUZZ_REQUIRE(false);
      break;
    default:
      break;
  }
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
    std::string name = lower(attribute->name);
    std::string value = attribute->value;
    // Event attributes share the prefix "on", as in onclick, so no list of them has to be kept up
    // to date. A one-letter name is compared as it is and passes.
    FUZZ_REQUIRE(name.compare(0, 2, "on") != 0);
    // srcdoc carries a whole page, formaction a submit target, and http-equiv can make a meta
    // element redirect.
    FUZZ_REQUIRE(name != "srcdoc" && name != "formaction" && name != "http-equiv");
    if (name == "href") {
      std::string scheme = linkScheme(value);
      FUZZ_REQUIRE(scheme.empty() || scheme == "http" || scheme == "https" || scheme == "mailto" ||
              scheme == "ftp" || scheme == "tel");
    } else if (name == "src") {
      // The 11 is the length of "data:image/". A shorter value, the empty one included, compares
      // unequal and is a finding.
      FUZZ_REQUIRE(lower(value).compare(0, 11, "data:image/") == 0);
    } else if (name == "style") {
      FUZZ_REQUIRE(!fetchingCss(value));
    }
  }
  // The parser keeps a style element's CSS as a text child, where the attribute loop does not
  // reach it.
  if (element.tag == GUMBO_TAG_STYLE) {
    for (unsigned i = 0; i < element.children.length; ++i) {
      const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
      if (child->type != GUMBO_NODE_TEXT) continue;
      FUZZ_REQUIRE(!fetchingCss(child->v.text.text));
    }
  }
  for (unsigned i = 0; i < element.children.length; ++i) {
    checkNode(static_cast<const GumboNode*>(element.children.data[i]));
  }
}

void checkPage(const std::string& page) {
  // For looking at a finding: the page on standard error.
  if (std::getenv("LOOMRUN_FUZZ_PRINT") != nullptr) std::fprintf(stderr, "%s\n", page.c_str());
  // The length is passed along, so a zero byte in the page does not cut the check short. Text in
  // the tree may point into the page, which therefore has to outlive the output.
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
  FUZZ_REQUIRE(output != nullptr);
  checkNode(output->root);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
}

// Reads operations one byte at a time; strings are a length byte and
// that many bytes.
class Operations {
 public:
  // Keeps a view, not a copy: the input must outlive this object.
  explicit Operations(std::string_view input) : input_(input) {}
  bool done() const { return at_ >= input_.size(); }
  // Gives 0 once the input is used up, so an operation cut off in the middle still gets all its
  // operands.
  unsigned byte() { return at_ < input_.size() ? static_cast<unsigned char>(input_[at_++]) : 0; }
  std::string text() {
    std::size_t wanted = byte();  // taken before what is left is measured
    // at_ never passes the input's size, so the subtraction cannot wrap. A length byte of 5 with 3
    // bytes left yields those 3.
    std::size_t length = std::min(wanted, input_.size() - at_);
    std::string value(input_.substr(at_, length));
    at_ += length;
    return value;
  }

 private:
  std::string_view input_;
  std::size_t at_ = 0;
};

// Decodes the input into edits around a cursor of three handles: the container that receives
// blocks, the paragraph that receives text, and the last run. An empty paragraph handle means that
// the next text step starts a new one. The run handle is not cleared when the container changes,
// so later formatting steps can still reach back to it.
void build(std::string_view input, model::Document& document) {
  if (!model::Document::create(document).isOk()) return;
  Operations operations(input);
  model::Content container = document.body();
  model::Paragraph paragraph;
  model::Run run;
  model::Numbering numbering = document.createNumbering("bullet");
  // Creates and attaches a paragraph only when one is needed. Steps that move the container reset
  // the handle, otherwise text would keep going to the paragraph in the old place.
  auto currentParagraph = [&]() -> model::Paragraph& {
    if (!paragraph) {
      paragraph = document.createParagraph();
      container.push(paragraph);
    }
    return paragraph;
  };
  // The cap bounds the size of the document, and so the time of one run, however long the input
  // is.
  for (int step = 0; step < 400 && !operations.done(); ++step) {
    switch (operations.byte() % 16) {
      case 0:
        paragraph = document.createParagraph();
        container.push(paragraph);
        break;
      case 1: {
        // Flags come before the text in the input; swapping the two reads would change what
        // existing inputs build.
        unsigned flags = operations.byte();
        run = currentParagraph().addText(operations.text());
        run.setBold(flags & 1);
        run.setItalic(flags & 2);
        run.setUnderline(flags & 4);
        run.textProperties().setStrike(flags & 8);
        // The whole flag byte serves as the size, so a set size is at least 16: 0x11 gives bold
        // text of size 17.
        if (flags & 16) run.setFontSize(static_cast<int>(flags));
        if (flags & 32) run.setColor(static_cast<int>(flags), 255 - static_cast<int>(flags), 7);
        break;
      }
      case 2: {
        // Read in a statement of its own: two text() calls among one call's arguments could run in
        // either order.
        std::string url = operations.text();
        run = model::Run();
        currentParagraph().addHyperlink(url, operations.text());
        break;
      }
      case 3: {
        unsigned shape = operations.byte();
        // One byte gives both dimensions, the row to enter and the shading. For 134 the arguments
        // are 134 % 4 + 1 = 3 and 33 % 4 + 1 = 2, the row is 8 % rowCount(), and bit 128 colours
        // the cell.
        model::Table table = document.createTable(static_cast<int>(shape % 4 + 1), static_cast<int>(shape / 4 % 4 + 1));
        if (container.push(table).isOk()) {
          model::TableCell cell = table.row(static_cast<int>(shape / 16 % table.rowCount()))
                                      .cell(0);
          if (shape & 128) cell.setBackgroundColor(static_cast<int>(shape), 0, 0);
          // Later blocks go into this cell, so another table step nests a table; step 4 leads back
          // to the body.
          container = cell.content();
          paragraph = model::Paragraph();
        }
        break;
      }
      case 4:
        container = document.body();
        paragraph = model::Paragraph();
        break;
      case 5: {
        // Values 0 to 2 pick a header and 3 to 5 a footer, with the remainder by 3 as the page
        // type: 4 is the "first" footer.
        unsigned which = operations.byte() % 6;
        const char* type = which % 3 == 0 ? "default" : which % 3 == 1 ? "first" : "even";
        model::Section section = document.finalSection();
        container = which < 3 ? model::Content(section.header(type, true)) : model::Content(section.footer(type, true));
        paragraph = model::Paragraph();
        break;
      }
      case 6:
        currentParagraph().setJc(operations.text());
        break;
      case 7:
        if (run) run.setFontFamily(operations.text());
        break;
      case 8:
        if (run) run.textProperties().setHighlight(operations.text());
        break;
      case 9: {
        model::Paragraph& target = currentParagraph();
        unsigned start = operations.byte();
        // The offsets are 0 to 7 and 0 to 31, unrelated to the paragraph's length or to each
        // other: 15 gives 7 and 1, an end before the start.
        model::Range range = document.createRange(target, static_cast<int>(start % 8), static_cast<int>(start / 8));
        range.addBookmark(operations.text());
        break;
      }
      case 10: {
        unsigned kind = operations.byte() % 4;
        if (kind == 0) currentParagraph().addLineBreak();
        if (kind == 1) currentParagraph().addTabStop();
        if (kind == 2 && run) run.addPageBreak();
        if (kind == 3) currentParagraph().addPageNumber();
        break;
      }
      case 11: {
        model::Image image;
        std::string picture = operations.text();
        if (document.createImageFromData(picture, 0, 0, image).isOk()) {
          // The picture needs a run to hang on, so an empty one is added, and only once the bytes
          // were accepted as an image.
          run = currentParagraph().addText("");
          run.addDrawing(image);
        }
        break;
      }
      case 12:
        currentParagraph().setStyleId(operations.text());
        break;
      case 13: {
        unsigned options = operations.byte();
        // The type and the two switches share one byte: 5 gives "paraNum" with the first switch on
        // and the second off.
        const char* refType = options % 3 == 0 ? "text" : options % 3 == 1 ? "pageNum" : "paraNum";
        currentParagraph().addBookmarkCrossRef(refType, operations.text(), options & 4, options & 8);
        break;
      }
      case 14:
        currentParagraph().setNumbering(numbering.level(static_cast<int>(operations.byte() % 10)));
        break;
      case 15:
        currentParagraph().setIndLeft(static_cast<int>(operations.byte()) * 100 - 4000);
        break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  model::Document document;
  // The first byte picks the source and the rest is its input. Read results are dropped on
  // purpose, since the writer is run on whatever the document holds, even after a failed read.
  switch (data[0] % 4) {
    case 0:
      (void)inkvane::formats::readHtml(std::string(input), "", document);
      break;
    case 1:
      (void)model::Document::openBytes(fuzzing::packageBytes(input), document);
      break;
    case 2:
      (void)inkvane::formats::readOdt(fuzzing::packageBytes(input), document);
      break;
    default:
      build(input, document);
      break;
  }
  checkPage(inkvane::formats::writeHtml(document));
  return 0;
}
