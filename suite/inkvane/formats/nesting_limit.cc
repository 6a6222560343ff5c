#include "nesting_limit.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace inkvane::formats {
namespace {

// How far below the top the open elements are searched for the one an end
// tag or an implied end closes. Bounded, so that a page of stray end tags
// stays linear; tags written as in real pages close within a few levels.
constexpr std::size_t kSearchDepth = 64;

struct OpenElement {
  std::string name;
  bool kept;
};

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool isVoid(std::string_view name) {
  return isOneOf(name, {"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr",
                        "image", "img", "input", "keygen", "link", "meta", "param", "source",
                        "track", "wbr"});
}

// Elements whose content the parser takes as text up to their end tag.
bool isRawText(std::string_view name) {
  return isOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                        "noframes"});
}

// Start tags that close an open <p> (the parser's "close a p element").
bool closesParagraph(std::string_view name) {
  return isOneOf(name, {"address", "article", "aside", "blockquote", "center", "details",
                        "dialog", "dir", "div", "dl", "fieldset", "figcaption", "figure",
                        "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header",
                        "hgroup", "hr", "listing", "main", "menu", "nav", "ol", "p", "pre",
                        "section", "summary", "table", "ul", "li", "dd", "dt"});
}

// The elements the parser reopens after a misnested end tag closed them.
bool isFormatting(std::string_view name) {
  return isOneOf(name, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                        "strong", "tt", "u"});
}

// The elements of the parser's "special" category that can stay open: a
// formatting end tag with one of them inside moves it out and reopens the
// formatting element within it, closing nothing.
bool isSpecial(std::string_view name) {
  return isOneOf(name, {"address", "applet", "article", "aside", "blockquote", "button",
                        "caption", "center", "colgroup", "dd", "details", "dir", "div", "dl",
                        "dt", "fieldset", "figcaption", "figure", "footer", "form", "frameset",
                        "h1", "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "li", "listing",
                        "main", "marquee", "menu", "nav", "object", "ol", "p", "pre", "section",
                        "select", "summary", "table", "tbody", "td", "template", "tfoot", "th",
                        "thead", "tr", "ul", "foreignobject", "desc", "mi", "mo", "mn", "ms",
                        "mtext", "annotation-xml"});
}

bool isHeading(std::string_view name) {
  return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

class NestingLimiter {
 public:
  NestingLimiter(const std::string& page, std::size_t maxDepth) : page_(page), maxDepth_(maxDepth) {
    out_.reserve(page.size());
  }

  std::string run() {
    std::size_t position = 0;
    while (position < page_.size()) {
      std::size_t open = page_.find('<', position);
      if (open == std::string::npos) break;
      copy(position, open);
      position = tag(open);
    }
    copy(position, page_.size());
    return std::move(out_);
  }

 private:
  void copy(std::size_t from, std::size_t to) { out_.append(page_, from, to - from); }

  // Handles the markup at `open` (a '<'); returns where the text goes on.
  std::size_t tag(std::size_t open) {
    std::string_view rest(page_.data() + open, page_.size() - open);
    if (rest.substr(0, 4) == "<!--") {
      std::size_t end = page_.find("-->", open + 2);
      return copyThrough(open, end == std::string::npos ? end : end + 3);
    }
    if (rest.size() >= 2 && (rest[1] == '!' || rest[1] == '?')) {
      std::size_t end = page_.find('>', open);
      return copyThrough(open, end == std::string::npos ? end : end + 1);
    }
    bool closing = rest.size() >= 2 && rest[1] == '/';
    std::size_t nameStart = open + (closing ? 2 : 1);
    if (nameStart >= page_.size() || !isAsciiLetter(page_[nameStart])) {
      out_ += '<';
      return open + 1;
    }
    std::size_t nameEnd = nameStart;
    while (nameEnd < page_.size() && !isTagSpace(page_[nameEnd]) && page_[nameEnd] != '/' &&
           page_[nameEnd] != '>') {
      ++nameEnd;
    }
    std::string name = page_.substr(nameStart, nameEnd - nameStart);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    bool selfClosing = false;
    std::size_t end = tagEnd(nameEnd, selfClosing);
    // A tag cut off by the end of the page is dropped by the parser too.
    if (end == std::string::npos) return copyThrough(open, end);
    if (closing) {
      endTag(name, open, end);
      return end;
    }
    return startTag(name, open, end, selfClosing);
  }

  std::size_t copyThrough(std::size_t from, std::size_t to) {
    if (to == std::string::npos) to = page_.size();
    copy(from, to);
    return to;
  }

  // Just past the '>' of the tag whose attributes start at `position`,
  // quoted values skipped whole; npos when the page ends first.
  std::size_t tagEnd(std::size_t position, bool& selfClosing) const {
    const std::size_t size = page_.size();
    while (position < size) {
      char c = page_[position];
      if (c == '>') return position + 1;
      if (isTagSpace(c)) {
        ++position;
        continue;
      }
      if (c == '/') {
        selfClosing = position + 1 < size && page_[position + 1] == '>';
        ++position;
        continue;
      }
      selfClosing = false;
      ++position;
      while (position < size && !isTagSpace(page_[position]) && page_[position] != '/' &&
             page_[position] != '>' && page_[position] != '=') {
        ++position;
      }
      while (position < size && isTagSpace(page_[position])) ++position;
      if (position < size && page_[position] == '=') {
        ++position;
        while (position < size && isTagSpace(page_[position])) ++position;
        if (position < size && (page_[position] == '"' || page_[position] == '\'')) {
          std::size_t close = page_.find(page_[position], position + 1);
          if (close == std::string::npos) return close;
          position = close + 1;
        } else {
          while (position < size && !isTagSpace(page_[position]) && page_[position] != '>') {
            ++position;
          }
        }
      }
    }
    return std::string::npos;
  }

  bool roomForOneMore() const { return keptDepth_ < maxDepth_; }

  std::size_t startTag(const std::string& name, std::size_t open, std::size_t end,
                       bool selfClosing) {
    if (name == "html" || name == "head" || name == "body") {
      copy(open, end);
      return end;
    }
    if (name == "plaintext") return copyThrough(open, std::string::npos);
    impliedEnds(name);
    bool kept = roomForOneMore();
    if (isRawText(name)) {
      std::size_t close = rawTextEnd(name, end);
      if (kept) copy(open, close);
      return close;
    }
    if (kept) copy(open, end);
    if (isVoid(name) || (selfClosing && foreignDepth_ > 0)) return end;
    stack_.push_back({name, kept});
    if (kept) ++keptDepth_;
    if (name == "svg" || name == "math") ++foreignDepth_;
    return end;
  }

  void endTag(const std::string& name, std::size_t open, std::size_t end) {
    if (name == "html" || name == "head" || name == "body") {
      copy(open, end);
      return;
    }
    std::size_t found = findOpen({name}, {});
    if (found == std::string::npos) {
      // Stray end tags deeper than the limit go with the tags around them.
      if (roomForOneMore()) copy(open, end);
      return;
    }
    if (stack_[found].kept) copy(open, end);
    if (isFormatting(name)) {
      // The parser keeps the formatting elements opened inside it, and any
      // block, open: it closes them with it and opens them again right
      // after, so a page of misnested ones (<i><b>x</i>, <a><div>x</a> over
      // and over) nests ever deeper.
      closeFormatting(found);
    } else {
      popFrom(found);
    }
  }

  // The start tags that close open elements without an end tag.
  void impliedEnds(const std::string& name) {
    std::size_t found = std::string::npos;
    if (name == "li") {
      found = findOpen({"li"}, {"ul", "ol", "menu", "table"});
    } else if (name == "dt" || name == "dd") {
      found = findOpen({"dt", "dd"}, {"dl", "table"});
    } else if (name == "tr") {
      found = findOpen({"tr"}, {"table"});
    } else if (name == "td" || name == "th") {
      found = findOpen({"td", "th"}, {"tr", "table"});
    } else if (name == "thead" || name == "tbody" || name == "tfoot") {
      found = findOpen({"thead", "tbody", "tfoot"}, {"table"});
    } else if (name == "option" || name == "optgroup") {
      if (!stack_.empty() && (stack_.back().name == "option" ||
                              (name == "optgroup" && stack_.back().name == "optgroup"))) {
        found = stack_.size() - 1;
      }
    } else if (isHeading(name) && !stack_.empty() && isHeading(stack_.back().name)) {
      found = stack_.size() - 1;
    }
    if (found != std::string::npos) popFrom(found);
    if (closesParagraph(name)) {
      std::size_t paragraph = findOpen({"p"}, {"button", "table", "td", "th"});
      if (paragraph != std::string::npos) popFrom(paragraph);
    }
  }

  // The highest open element named one of `names` within the searched
  // depth, not below one named one of `boundaries`; npos when there is none.
  std::size_t findOpen(std::initializer_list<std::string_view> names,
                       std::initializer_list<std::string_view> boundaries) const {
    std::size_t searched = 0;
    for (std::size_t index = stack_.size(); index > 0 && searched < kSearchDepth; --index, ++searched) {
      const std::string& open = stack_[index - 1].name;
      if (isOneOf(open, names)) return index - 1;
      if (isOneOf(open, boundaries)) return std::string::npos;
    }
    return std::string::npos;
  }

  void closeFormatting(std::size_t index) {
    std::vector<OpenElement> reopened;
    for (std::size_t above = index + 1; above < stack_.size(); ++above) {
      if (isSpecial(stack_[above].name)) return;
      if (isFormatting(stack_[above].name)) reopened.push_back(stack_[above]);
    }
    popFrom(index);
    for (OpenElement& element : reopened) {
      if (element.kept) ++keptDepth_;
      stack_.push_back(std::move(element));
    }
  }

  void popFrom(std::size_t index) {
    while (stack_.size() > index) {
      if (stack_.back().kept) --keptDepth_;
      if (stack_.back().name == "svg" || stack_.back().name == "math") --foreignDepth_;
      stack_.pop_back();
    }
  }

  // Just past the end tag that closes the raw-text element `name` whose
  // content starts at `position`, or the end of the page.
  std::size_t rawTextEnd(const std::string& name, std::size_t position) const {
    while (true) {
      std::size_t candidate = page_.find("</", position);
      if (candidate == std::string::npos) return page_.size();
      std::size_t after = candidate + 2 + name.size();
      bool matches = after <= page_.size();
      for (std::size_t i = 0; matches && i < name.size(); ++i) {
        char c = page_[candidate + 2 + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        matches = c == name[i];
      }
      if (matches && (after == page_.size() || isTagSpace(page_[after]) || page_[after] == '/' ||
                      page_[after] == '>')) {
        bool ignored = false;
        std::size_t end = tagEnd(after, ignored);
        return end == std::string::npos ? page_.size() : end;
      }
      position = candidate + 2;
    }
  }

  const std::string& page_;
  const std::size_t maxDepth_;
  std::string out_;
  std::vector<OpenElement> stack_;
  std::size_t keptDepth_ = 0;
  std::size_t foreignDepth_ = 0;
};

}  // namespace

std::string limitHtmlNesting(const std::string& page, std::size_t maxDepth) {
  return NestingLimiter(page, maxDepth).run();
}

}  // namespace inkvane::formats
