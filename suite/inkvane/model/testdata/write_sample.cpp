// Writes documents for the independent readers' check:
//   inkvane_model_sample sample <out.docx> <picture.png>
//   inkvane_model_sample roundtrip <in.docx> <out.docx>
//   inkvane_model_sample text <in.docx> <out.txt>
#include <cstdio>
#include <string>

#include "document.h"

using namespace inkvane::model;
using inkvane::Status;

namespace {

// Hands back 1 so that callers can write "return fail(result)" and have the value become the exit
// code; main keeps 2 for wrong usage.
int fail(const Status& result) {
  std::fprintf(stderr, "%s\n", result.message.c_str());
  return 1;
}

// Builds a paragraph holding one run with the text. The caller still has to push it into a body,
// cell, header or footer.
Paragraph textParagraph(Document& document, const std::string& text) {
  Paragraph paragraph = document.createParagraph();
  inkvane::model::Run run = document.createRun();
  run.addText(text);
  paragraph.addElement(run);
  return paragraph;
}

// Builds the whole sample in memory and saves it at the end, so a failure in create or in the
// first createImage returns before anything is written to path.
int writeSample(const std::string& path, const std::string& picture) {
  Document document;
  if (Status result = Document::create(document); !result) return fail(result);
  Content body = document.body();
  // Clears what the new document starts with, so that the body holds just the blocks pushed below,
  // in the order of the pushes.
  body.removeAll();

  Paragraph heading = textParagraph(document, "Quarterly Report");
  heading.setStyle(document.style("Heading 1"));
  body.push(heading);

  // Two runs in one paragraph, each with its own formatting, check that run properties stay apart
  // from each other and from the paragraph's.
  Paragraph formatted = document.createParagraph();
  formatted.setJc("justify");
  formatted.setSpacingBefore(240);
  formatted.setSpacingAfter(60);
  formatted.setIndLeft(720);
  inkvane::model::Run bold = document.createRun();
  bold.addText("Bold red ");
  bold.setBold(true);
  bold.setColor(255, 0, 0);
  bold.setFontSize(28);
  formatted.addElement(bold);
  inkvane::model::Run italic = document.createRun();
  italic.addText("italic underlined");
  italic.setItalic(true);
  italic.setUnderline(true);
  formatted.addElement(italic);
  body.push(formatted);

  // The column count comes first: 3 columns and 2 rows, matching cells[2][3] and the loop bounds
  // below.
  Table table = document.createTable(3, 2);
  const char* cells[2][3] = {{"Name", "Qty", "Price"}, {"Widget", "4", "9.50"}};
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      Content content = table.row(row).cell(column).content();
      // Emptied first, so that the cell ends up with the one paragraph pushed next.
      content.removeAll();
      content.push(textParagraph(document, cells[row][column]));
    }
  }
  table.row(0).cell(0).setBackgroundColor(0xDD, 0xEE, 0xFF);
  body.push(table);

  // Both items take level 0 of this one numbering, which makes them entries of the same list.
  Numbering bullets = document.createNumbering("bullet");
  for (const char* item : {"Apples", "Pears"}) {
    Paragraph paragraph = textParagraph(document, item);
    paragraph.setNumbering(bullets.level(0));
    body.push(paragraph);
  }

  Image image;
  if (Status result = document.createImage(picture, 5 * 360000, 3 * 360000, image); !result) {
    return fail(result);
  }
  Paragraph pictureParagraph = document.createParagraph();
  inkvane::model::Run pictureRun = document.createRun();
  pictureRun.addDrawing(image);
  pictureParagraph.addElement(pictureRun);
  body.push(pictureParagraph);
  // The same picture again is stored once.
  Image again;
  document.createImage(picture, 360000, 360000, again);
  Paragraph secondPicture = document.createParagraph();
  inkvane::model::Run secondRun = document.createRun();
  secondRun.addDrawing(again);
  secondPicture.addElement(secondRun);
  body.push(secondPicture);

  // Characters XML cannot hold must not make the file unreadable.
  body.push(textParagraph(document, "Bell\x07Text"));

  // Unlike the paragraphs above, this one is changed after its push, so the code relies on the
  // handle still reaching the placed paragraph. The call to front() needs a run to exist, and
  // textParagraph has added one.
  Paragraph merge = textParagraph(document, "Customer");
  body.push(merge);
  merge.runs().front().wrapInMailMergeField();

  Section section = document.finalSection();
  HeaderFooter header = section.header("default", true);
  header.removeAll();
  header.push(textParagraph(document, "Company Header"));
  HeaderFooter footer = section.footer("default", true);
  footer.removeAll();
  // The order of the calls makes the line: text, page number, " of ", page count, as in "Page 2 of
  // 5".
  Paragraph pageLine = textParagraph(document, "Page ");
  pageLine.addPageNumber();
  pageLine.addText(" of ");
  pageLine.addPagesCount();
  footer.push(pageLine);

  HeaderFooter even = section.header("even", true);
  even.removeAll();
  even.push(textParagraph(document, "Even Header"));
  HeaderFooter first = section.header("first", true);
  first.removeAll();
  first.push(textParagraph(document, "First Header"));
  // In WordprocessingML the first-page header is shown only where the section asks for a different
  // title page.
  section.setTitlePage(true);

  if (Status result = document.save(path); !result) return fail(result);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s sample|roundtrip|text <in> <out>\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  // Handled before the open below because its arguments differ: here argv[2] is the file to write
  // and argv[3] the picture, while the other modes read argv[2] and write argv[3].
  if (mode == "sample") return writeSample(argv[2], argv[3]);
  Document document;
  if (Status result = Document::open(argv[2], document); !result) return fail(result);
  if (mode == "roundtrip") {
    if (Status result = document.save(argv[3]); !result) return fail(result);
    return 0;
  }
  if (Status result = document.savePlainText(argv[3]); !result) return fail(result);
  return 0;
}
