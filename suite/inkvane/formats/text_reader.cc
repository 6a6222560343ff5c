/*
 * Decodes the bytes, then feeds the text line by line to a FlowBuilder over the emptied body of a
 * new document. The caller's document is replaced only once everything is built, so a failed
 * creation leaves it unchanged.
 */
#include "text_reader.h"

#include "flow_builder.h"
#include "text_encoding.h"

namespace inkvane::formats {

Status readPlainText(const std::string& bytes, model::Document& out) {
  std::string text = decodePlainText(bytes);
  model::Document document;
  Status created = model::Document::create(document);
  if (!created) return created;
  model::Content body = document.body();
  body.removeAll();
  {
    FlowBuilder builder(document, body);
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find_first_of("\r\n", start);
      std::string line = text.substr(start, end == std::string::npos ? std::string::npos
                                                                      : end - start);
      builder.startParagraph(ParagraphFormat());
      size_t pageBreak;
      // Text around each form feed stays in one paragraph: "a\fb" adds "a", a page break, then
      // "b".
      while ((pageBreak = line.find('\f')) != std::string::npos) {
        builder.addText(line.substr(0, pageBreak), TextFormat());
        builder.addPageBreak();
        line.erase(0, pageBreak + 1);
      }
      builder.addText(line, TextFormat());
      builder.endParagraph();
      if (end == std::string::npos) break;
      start = end + 1;
      // CR LF is one line end; without this step it would add an empty paragraph.
      if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    builder.finish();
  }
  out = std::move(document);
  return Status::ok();
}

}  // namespace inkvane::formats
