/*
 * Builds WordprocessingML complex fields as sequences of runs, splits a paragraph at a text
 * offset, and works out the text a tracked field should show. Field results come from walking the
 * document tree, not from layout: page numbers count explicit breaks, and paragraph numbers replay
 * the list counters from the start of the body. Bookmark-based results first look up the bookmark
 * start by name, then read or count from that node. The builders edit the tree in place, while the
 * calculating functions read it afresh on each call and keep no counters between calls.
 */
#include "fields.h"

#include <map>
#include <vector>

#include "xml.h"

namespace inkvane::model {

namespace {

// An empty `before` appends at the end of the parent; otherwise the run lands directly in front of
// it. Repeated calls with the same `before` therefore come out in call order, which wrapRunInField
// relies on.
pugi::xml_node makeFieldCharRun(pugi::xml_node parent, pugi::xml_node before, const char* type) {
  pugi::xml_node run = before ? parent.insert_child_before("w:r", before) : parent.append_child("w:r");
  run.append_child("w:fldChar").append_attribute("w:fldCharType").set_value(type);
  return run;
}

pugi::xml_node makeInstructionRun(pugi::xml_node parent, pugi::xml_node before,
                                  const std::string& instruction) {
  pugi::xml_node run = before ? parent.insert_child_before("w:r", before) : parent.append_child("w:r");
  pugi::xml_node text = run.append_child("w:instrText");
  // Instructions can begin and end with spaces, as those from mergeFieldInstruction do; without
  // this attribute a reader may trim them.
  text.append_attribute("xml:space").set_value("preserve");
  text.text().set(xml::clean(instruction).c_str());
  return run;
}

// Explicit page breaks met in the body before `target` (all of them when
// target is empty).
int pageBreaksBefore(pugi::xml_node body, pugi::xml_node target) {
  int breaks = 0;
  for (pugi::xml_node node = body.first_child(); node; node = xml::nextInOrder(node, body, true)) {
    // The walk is in document order, so stopping here leaves out everything from the target on. An
    // empty target never equals a live node, so the loop then runs to the end of the body.
    if (node == target) break;
    if (node.type() != pugi::node_element) continue;
    const std::string_view name = node.name();
    if (name == "w:br") {
      if (std::string_view(node.attribute("w:type").value()) == "page") ++breaks;
    } else if (name == "w:pageBreakBefore") {
      if (xml::isTrue(node.attribute("w:val").value())) ++breaks;
    } else if (name == "w:p" && node.parent() == body) {
      // Section properties inside a paragraph close the section at that paragraph, so the break is
      // counted on reaching the next body-level paragraph. A continuous section starts no new page
      // and is left out.
      pugi::xml_node previous = node.previous_sibling("w:p");
      pugi::xml_node section = previous.child("w:pPr").child("w:sectPr");
      if (section && xml::childValue(section, "w:type") != "continuous") ++breaks;
    }
  }
  return breaks;
}

// Collects the text from the bookmark start up to the end mark with the same id, across runs and
// paragraphs. The climb to the enclosing body, header or footer sets the limit of the walk, so a
// bookmark with no end mark yields the text up to the end of that root.
std::string bookmarkText(pugi::xml_node start) {
  const std::string id = start.attribute("w:id").value();
  pugi::xml_node root = start;
  while (root.parent() && std::string_view(root.name()) != "w:body" &&
         std::string_view(root.name()) != "w:hdr" && std::string_view(root.name()) != "w:ftr") {
    root = root.parent();
  }
  std::string out;
  for (pugi::xml_node node = xml::nextInOrder(start, root, false); node;) {
    const std::string_view name = node.name();
    if (name == "w:bookmarkEnd" && id == node.attribute("w:id").value()) break;
    // Skipping these subtrees keeps out deleted text, the fallback copy of alternate content, and
    // field codes, none of which belong to the shown text.
    bool descend = node.type() == pugi::node_element && name != "w:del" && name != "mc:Fallback" &&
                   name != "w:instrText";
    if (name == "w:t") {
      out += node.child_value();
      descend = false;
    } else if (name == "w:tab") {
      out += '\t';
    }
    node = xml::nextInOrder(node, root, descend);
  }
  return out;
}

// Greedy conversion from the largest amount down; the subtractive pairs sit in the table, so 1994
// gives m, cm, xc, iv, or "mcmxciv". The length check bounds the output for huge values, and
// whatever remains of the value is then dropped.
std::string toRoman(int value, bool upper) {
  static const std::pair<int, const char*> table[] = {
      {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
      {50, "l"}, {40, "xl"}, {10, "x"}, {9, "ix"}, {5, "v"}, {4, "iv"}, {1, "i"}};
  std::string out;
  for (const auto& [amount, letters] : table) {
    while (value >= amount && out.size() < 64) {
      out += letters;
      value -= amount;
    }
  }
  if (upper) {
    for (char& c : out) c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string formatNumber(int value, const std::string& format) {
  // Letters and Roman numerals have no form for zero or below, so such values stay decimal in
  // every format.
  if (value <= 0) return std::to_string(value);
  if (format == "lowerLetter" || format == "upperLetter") {
    // a..z, then aa..zz, as word processors count.
    const char base = format == "lowerLetter" ? 'a' : 'A';
    // The letter repeats once more for each full round of 26: 28 gives (27 / 26) + 1 = 2 copies of
    // the letter at 27 % 26 = 1, so "bb".
    return std::string(static_cast<std::size_t>((value - 1) / 26 + 1),
                       static_cast<char>(base + (value - 1) % 26));
  }
  if (format == "lowerRoman") return toRoman(value, false);
  if (format == "upperRoman") return toRoman(value, true);
  if (format == "decimalZero" && value < 10) return "0" + std::to_string(value);
  return std::to_string(value);
}

// The defaults apply to list levels the numbering part does not declare. An empty text produces an
// empty number.
struct LevelDefinition {
  std::string format = "decimal";
  std::string text;
  int start = 1;
};

// Replays the numbering of the body's paragraphs until the target is reached, then expands that
// level's pattern. Returns an empty string when the target is not in the body, has no usable
// numbering of its own, or is a bullet.
std::string paragraphNumber(DocumentState& state, pugi::xml_node target) {
  pugi::xml_node numbering = state.numberingRoot(false);
  std::map<long long, long long> abstractOf;
  for (pugi::xml_node num : numbering.children("w:num")) {
    abstractOf[xml::intAttribute(num, "w:numId", -1)] =
        xml::intAttribute(num.child("w:abstractNumId"), "w:val", -1);
  }
  std::map<long long, std::vector<LevelDefinition>> levels;
  for (pugi::xml_node abstract : numbering.children("w:abstractNum")) {
    std::vector<LevelDefinition>& list = levels[xml::intAttribute(abstract, "w:abstractNumId", -1)];
    // Nine entries match both the clamped paragraph level and the pattern digits 1 to 9, so later
    // indexing stays in range.
    list.resize(9);
    for (pugi::xml_node lvl : abstract.children("w:lvl")) {
      const long long index = xml::intAttribute(lvl, "w:ilvl", -1);
      if (index < 0 || index > 8) continue;
      LevelDefinition& definition = list[static_cast<std::size_t>(index)];
      definition.format = xml::childValue(lvl, "w:numFmt");
      if (definition.format.empty()) definition.format = "decimal";
      definition.text = xml::childValue(lvl, "w:lvlText");
      definition.start = static_cast<int>(xml::intAttribute(lvl.child("w:start"), "w:val", 1));
    }
  }
  // Keyed by abstract numbering, so separate w:num entries that share one definition continue a
  // single count.
  std::map<long long, std::vector<int>> counters;
  pugi::xml_node body = state.body();
  for (pugi::xpath_node hit : body.select_nodes(".//w:p")) {
    pugi::xml_node paragraph = hit.node();
    pugi::xml_node numPr = paragraph.child("w:pPr").child("w:numPr");
    if (!numPr) {
      if (paragraph == target) return {};
      continue;
    }
    const long long numId = xml::intAttribute(numPr.child("w:numId"), "w:val", 0);
    const int level = static_cast<int>(
        std::clamp<long long>(xml::intAttribute(numPr.child("w:ilvl"), "w:val", 0), 0, 8));
    auto abstract = abstractOf.find(numId);
    if (numId <= 0 || abstract == abstractOf.end() || !levels.count(abstract->second)) {
      if (paragraph == target) return {};
      continue;
    }
    const std::vector<LevelDefinition>& definition = levels[abstract->second];
    std::vector<int>& count = counters[abstract->second];
    if (count.empty()) {
      // Each counter begins one below its start value, because the increment comes before the
      // number is read.
      for (const LevelDefinition& level : definition) count.push_back(level.start - 1);
    }
    ++count[static_cast<std::size_t>(level)];
    // A paragraph restarts the levels beneath it. With all starts at 1, two level 0 paragraphs and
    // then one at level 1 leave counts of 2 and 1, so the pattern "%1.%2" gives "2.1".
    for (std::size_t deeper = static_cast<std::size_t>(level) + 1; deeper < count.size(); ++deeper) {
      count[deeper] = definition[deeper].start - 1;
    }
    if (paragraph != target) continue;
    const LevelDefinition& own = definition[static_cast<std::size_t>(level)];
    if (own.format == "bullet" || own.format == "none") return {};
    std::string out;
    const std::string& pattern = own.text;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
        const std::size_t referenced = static_cast<std::size_t>(pattern[i + 1] - '1');
        // Each referenced level is written in its own format, not in that of the target's level.
        out += formatNumber(count[referenced], definition[referenced].format);
        ++i;
      } else {
        out += pattern[i];
      }
    }
    return out;
  }
  return {};
}

}  // namespace

// Appends the whole field in its required order, begin, instruction, separate, result, end, and
// returns the run holding the shown text.
pugi::xml_node appendField(DocumentState& state, pugi::xml_node paragraph,
                           const std::string& instruction, const std::string& shown) {
  makeFieldCharRun(paragraph, {}, "begin");
  makeInstructionRun(paragraph, {}, instruction);
  makeFieldCharRun(paragraph, {}, "separate");
  pugi::xml_node result = paragraph.append_child("w:r");
  appendRunText(state, result, shown);
  makeFieldCharRun(paragraph, {}, "end");
  return result;
}

void wrapRunInField(pugi::xml_node run, const std::string& instruction) {
  pugi::xml_node parent = run.parent();
  makeFieldCharRun(parent, run, "begin");
  makeInstructionRun(parent, run, instruction);
  makeFieldCharRun(parent, run, "separate");
  // When the run is the last child this is empty, and the end mark is then appended to the parent.
  pugi::xml_node after = run.next_sibling();
  makeFieldCharRun(parent, after, "end");
}

// A name with a space or backslash is quoted to stay one argument: First Name becomes MERGEFIELD
// "First Name".
std::string mergeFieldInstruction(const std::string& name) {
  std::string quoted;
  bool needsQuotes = false;
  for (char c : name) {
    if (c == '"') continue;  // a quote cannot stand inside the quoted name
    if (c == ' ' || c == '\\') needsQuotes = true;
    quoted += c;
  }
  if (needsQuotes) quoted = "\"" + quoted + "\"";
  return " MERGEFIELD " + quoted + " \\* MERGEFORMAT ";
}

pugi::xml_node findBookmarkStart(DocumentState& state, const std::string& name) {
  // A missing w:name attribute reads as an empty string, so an empty name would otherwise match an
  // unnamed bookmark.
  if (name.empty()) return {};
  for (pugi::xpath_node hit : state.body().select_nodes(".//w:bookmarkStart")) {
    if (name == hit.node().attribute("w:name").value()) return hit.node();
  }
  return {};
}

// Makes the given offset, in UTF-16 units and not negative, a node boundary and returns the node
// that starts there. Splitting a run "Hello" at 2 leaves "He" and returns a new run with "llo". An
// offset at or past the end of the text changes nothing and returns an empty handle.
pugi::xml_node splitParagraphAt(pugi::xml_node paragraph, int offset) {
  pugi::xml_node foundPiece;
  std::size_t byteOffset = 0;
  int position = 0;
  forEachTextPiece(paragraph, [&](pugi::xml_node piece, std::string_view text) {
    if (foundPiece) return;
    const int length = static_cast<int>(utf16Length(text));
    // The strict comparison gives a boundary offset to the following piece: with "Hello" and "
    // world", offset 5 finds the second piece at byte 0, so no text is cut.
    if (offset < position + length) {
      foundPiece = piece;
      byteOffset = byteOffsetOfUtf16(text, static_cast<std::size_t>(offset - position));
    }
    position += length;
  });
  if (!foundPiece) return {};
  pugi::xml_node run = foundPiece.parent();
  if (std::string_view(run.name()) != "w:r") return foundPiece;
  // Nothing shown before the piece in its run: the run itself is the boundary.
  bool contentBefore = false;
  for (pugi::xml_node node = run.first_child(); node != foundPiece; node = node.next_sibling()) {
    if (std::string_view(node.name()) != "w:rPr") contentBefore = true;
  }
  if (byteOffset == 0 && !contentBefore) return run;

  // A new run after this one takes the formatting and, moved so that any
  // handles to them stay valid, everything from the boundary on.
  pugi::xml_node second = run.parent().insert_child_after("w:r", run);
  if (pugi::xml_node properties = run.child("w:rPr")) second.append_copy(properties);
  pugi::xml_node moveFrom = foundPiece;
  if (byteOffset > 0) {
    // A copy is needed because setting the piece's text below overwrites the value that
    // child_value points to.
    const std::string text = foundPiece.child_value();
    foundPiece.text().set(text.substr(0, byteOffset).c_str());
    if (!foundPiece.attribute("xml:space")) {
      foundPiece.append_attribute("xml:space").set_value("preserve");
    }
    pugi::xml_node rest = second.append_child("w:t");
    rest.append_attribute("xml:space").set_value("preserve");
    rest.text().set(text.substr(byteOffset).c_str());
    moveFrom = foundPiece.next_sibling();
  }
  while (moveFrom) {
    // Read before the move, since afterwards the node's next sibling is looked up in the new run.
    pugi::xml_node next = moveFrom.next_sibling();
    second.append_move(moveFrom);
    moveFrom = next;
  }
  return second;
}

// Page results are one more than the explicit breaks before the node, so three breaks give page 4.
// A reference to a bookmark not found in the body gives the error text instead.
std::string fieldResult(DocumentState& state, TrackedField::Kind kind, const std::string& bookmark,
                        pugi::xml_node fieldNode) {
  pugi::xml_node body = state.body();
  switch (kind) {
    case TrackedField::Kind::Page: {
      // Breaks are counted in the body only, so a field in another part has no position there and
      // gets a fixed "1".
      if (state.partOf(fieldNode) != state.mainPart) return "1";
      return std::to_string(pageBreaksBefore(body, fieldNode) + 1);
    }
    case TrackedField::Kind::NumPages:
      return std::to_string(pageBreaksBefore(body, {}) + 1);
    case TrackedField::Kind::RefText: {
      pugi::xml_node start = findBookmarkStart(state, bookmark);
      return start ? bookmarkText(start) : std::string("Error! Reference source not found.");
    }
    case TrackedField::Kind::PageRef: {
      pugi::xml_node start = findBookmarkStart(state, bookmark);
      return start ? std::to_string(pageBreaksBefore(body, start) + 1)
                   : std::string("Error! Reference source not found.");
    }
    case TrackedField::Kind::ParaNum: {
      pugi::xml_node start = findBookmarkStart(state, bookmark);
      if (!start) return "Error! Reference source not found.";
      // The bookmark start usually sits inside a paragraph, so climb to it; a start placed between
      // paragraphs finds none and gives an empty result.
      pugi::xml_node paragraph = start;
      while (paragraph && std::string_view(paragraph.name()) != "w:p") paragraph = paragraph.parent();
      return paragraph ? paragraphNumber(state, paragraph) : std::string();
    }
  }
  return {};
}

}  // namespace inkvane::model
