/*
 * Checks how pictures, charts and diagrams come out of the HTML writer, by building small packages
 * and searching the page for exact markup. The helpers at the top assemble drawing XML;
 * documentWith puts it into a real package, saves and reopens it, and writeHtml then gives the
 * page the tests search. An expected size is a length in EMU divided by 9525 and rounded, so the
 * common frame of 190500 by 95250 shows as 20 by 10 pixels. The last two tests leave the page
 * aside and ask the model's run pieces and pictureType directly.
 */
#include "html_pictures.h"

#include <gtest/gtest.h>

#include "data_uri.h"
#include "html_writer.h"
#include "test_picture.h"

namespace inkvane::formats {
namespace {

// Pasted straight after "<w:document", hence the space that starts each string. Test bodies may
// use these prefixes freely; any other, such as c, dgm, cx or asvg, has to be declared on the
// element that uses it.
const char kNamespaces[] =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:wpg=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\"";

std::string png() {
  std::string bytes;
  EXPECT_TRUE(decodeBase64(kPngBase64, bytes));
  return bytes;
}

// The extent is raw attribute text, such as cx="1" cy="1", and the id names a relationship made by
// documentWith. An id without one stands for a picture whose part is missing.
std::string picXml(const std::string& id, const std::string& descr, const std::string& extent) {
  return "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"p\" descr=\"" + descr +
         "\"/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + id +
         "\"/></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " + extent +
         "/></a:xfrm></pic:spPr></pic:pic>";
}

// The frame name goes into both the opening and the closing tag, so it has to be a bare element
// name such as "inline" or "anchor". The description belongs to the frame, apart from the one
// picXml gives the picture inside.
std::string drawing(const std::string& frame, const std::string& descr, const std::string& inside) {
  return "<w:r><w:drawing><wp:" + frame +
         "><wp:extent cx=\"190500\" cy=\"95250\"/><wp:docPr id=\"1\" name=\"d\" descr=\"" + descr +
         "\"/><a:graphic><a:graphicData>" + inside + "</a:graphicData></a:graphic></wp:" + frame +
         "></w:drawing></w:r>";
}

// A document whose body is the given paragraphs' XML, with media parts
// "word/media/<id>" each named by the relationship id <id>.
model::Document documentWith(const std::string& paragraphs,
                             const std::vector<std::pair<std::string, std::string>>& media) {
  // Starting from a saved new document leaves the rest of the package as the model makes it; just
  // the body, its relationships and the media are put in by hand.
  model::Document created;
  EXPECT_TRUE(model::Document::create(created).isOk());
  std::string bytes;
  EXPECT_TRUE(created.saveBytes(bytes).isOk());
  model::Package package;
  EXPECT_TRUE(model::Package::readZip(bytes, package).isOk());
  package.setPart("word/document.xml", std::string("<w:document") + kNamespaces + "><w:body>" +
                                           paragraphs + "</w:body></w:document>");
  // This part replaces the one the new document had, so a body can refer to the media ids and
  // "far" and to nothing else.
  std::string relationships =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  // Targets are relative to the word folder: the id "png" gives "media/png", which is the part
  // word/media/png. The names have no extension, so nothing in them tells a picture's type.
  for (const auto& [id, content] : media) {
    package.setPart("word/media/" + id, content);
    relationships += "<Relationship Id=\"" + id +
                     "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                     "image\" Target=\"media/" + id + "\"/>";
  }
  // An external target with no bytes in the package, for the case of a linked picture.
  relationships +=
      "<Relationship Id=\"far\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/image\" Target=\"http://example.com/far.png\" TargetMode=\"External\"/>"
      "</Relationships>";
  package.setPart("word/_rels/document.xml.rels", relationships);
  // The changed package is zipped and opened afresh, so the tests see what the model reads from
  // bytes and not the document created above.
  EXPECT_TRUE(package.writeZip(bytes).isOk());
  model::Document opened;
  EXPECT_TRUE(model::Document::openBytes(bytes, opened).isOk());
  return opened;
}

// Each search resumes one character after the last match, so overlapping matches count too: "aa"
// is found twice in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t found = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

// Covers the ways a picture can stand in a run, five of which give an image and four a
// placeholder, with the size and the alternative text each should take.
TEST(HtmlPicturesTest, EveryKindOfPictureShowsItsOwnTypeOrAPlaceholder) {
  // The explicit length keeps the zero bytes that would end a plain C string: six letters and four
  // size bytes make 10. The samples below with zeros inside their literals do the same, while the
  // JPEG's four bytes hold none.
  const std::string gif = std::string("GIF89a\x02\x00\x01\x00", 10) + std::string(20, '\0');
  const std::string jpeg = "\xFF\xD8\xFF\xE0" + std::string(20, '\0');
  const std::string svg = "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  // Four bytes of "RIFF", four of length, then "WEBP" and "VP8 " make the 16 given here.
  const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(8, '\0');
  const std::string emf = std::string("\x01\0\0\0\x6C\0\0\0", 8) + std::string(40, '\0');
  const std::string tiff = std::string("II*\0", 4) + std::string(8, '\0');
  // The inner extents of 1 by 1 would round to 0 pixels, so an expected 20 by 10 proves that the
  // frame's extent is used outside a group. Inside the group the pictures' own count: 95250 by
  // 190500 gives 10 by 20, and 285750 by 95250 gives 30 by 10. The VML shape of 15pt by 7.5pt is
  // 190500 by 95250 EMU at 12700 to the point, again 20 by 10.
  const std::string body =
      "<w:p>" + drawing("inline", "an inline one", picXml("png", "", "cx=\"1\" cy=\"1\"")) +
      drawing("anchor", "an anchored one", picXml("jpeg", "", "cx=\"1\" cy=\"1\"")) + "</w:p>"
      // A group in an alternate content: the choice's two pictures, sized
      // by their own extents; the fallback's VML copy is not shown again.
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wpg\"><w:drawing><wp:anchor>"
      "<wp:extent cx=\"952500\" cy=\"952500\"/><wp:docPr id=\"2\" name=\"g\" descr=\"group\"/>"
      "<a:graphic><a:graphicData><wpg:wgp>" +
      picXml("svg", "drawn", "cx=\"95250\" cy=\"190500\"") +
      "<wpg:grpSp>" + picXml("webp", "", "cx=\"285750\" cy=\"95250\"") +
      "</wpg:grpSp></wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>"
      "<mc:Fallback><w:pict><v:shape alt=\"fallback\"><v:imagedata r:id=\"svg\"/></v:shape>"
      "</w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>"
      // VML, an embedded object's preview, a linked and a missing picture.
      "<w:p><w:r><w:pict><v:shape alt=\"a VML one\" style=\"width:15pt;height:7.5pt\">"
      "<v:imagedata r:id=\"gif\" o:title=\"ignored\"/></v:shape></w:pict></w:r>"
      "<w:r><w:object><v:shape style=\"width:10pt;height:10pt\"><v:imagedata r:id=\"emf\" "
      "o:title=\"Equation &lt;1&gt;\"/></v:shape></w:object></w:r>" +
      drawing("inline", "a TIFF", picXml("tiff", "", "cx=\"1\" cy=\"1\"")) +
      "<w:r><w:drawing><wp:inline><wp:docPr id=\"3\" name=\"l\" title=\"linked\"/><a:graphic>"
      "<a:graphicData><pic:pic><pic:blipFill><a:blip r:link=\"far\"/></pic:blipFill></pic:pic>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>" +
      drawing("inline", "", picXml("gone", "", "cx=\"1\" cy=\"1\"")) + "</w:p>";
  // No part is given for the id "gone", which makes the last drawing of the body the missing
  // picture.
  model::Document document = documentWith(
      body, {{"png", png()}, {"jpeg", jpeg}, {"gif", gif}, {"svg", svg}, {"webp", webp},
             {"emf", emf}, {"tiff", tiff}});
  std::string main = writeHtml(document);

  struct Shown {
    const char* type;
    std::string bytes;
    const char* sizeAndAlternative;
  };
  // The WebP picture has an empty description of its own and takes the "group" of the frame around
  // it, while the SVG keeps its own "drawn". The GIF's shape has an alt text, which wins over its
  // o:title "ignored".
  const Shown shown[] = {
      {"image/png", png(), "width=\"20\" height=\"10\" alt=\"an inline one\""},
      {"image/jpeg", jpeg, "width=\"20\" height=\"10\" alt=\"an anchored one\""},
      {"image/svg+xml", svg, "width=\"10\" height=\"20\" alt=\"drawn\""},
      {"image/webp", webp, "width=\"30\" height=\"10\" alt=\"group\""},
      {"image/gif", gif, "width=\"20\" height=\"10\" alt=\"a VML one\""},
  };
  // The search string runs from "<img" to the closing bracket, so the order of the attributes
  // matters as well as their values.
  for (const Shown& picture : shown) {
    EXPECT_NE(std::string::npos, main.find(std::string("<img src=\"data:") + picture.type +
                                           ";base64," + encodeBase64(picture.bytes) + "\" " +
                                           picture.sizeAndAlternative + ">"))
        << picture.type << "\n" << main;
  }
  // The fallback's VML points at the same SVG part, so a second copy of these bytes would mean
  // that both the choice and the fallback were shown.
  EXPECT_EQ(1u, count(main, encodeBase64(svg))) << main;
  EXPECT_EQ(std::string::npos, main.find("fallback")) << main;
  EXPECT_EQ(5u, count(main, "<img ")) << main;
  // The EMF's shape has no alt text, so its o:title is the label, escaped both in the attribute
  // and in the visible text. The missing picture has empty descriptions and shows as "picture";
  // the names "d" and "p" in its XML are not used.
  for (const char* placeholder : {"Equation &lt;1&gt;", "a TIFF", "linked", "picture"}) {
    EXPECT_NE(std::string::npos,
              main.find(std::string("<span class=\"picture-placeholder\" role=\"img\" aria-label=\"") +
                        placeholder + "\">[" + placeholder + "]</span>"))
        << placeholder << "\n" << main;
  }
}

// The label goes in as given, so a caller passes it already escaped, as in "Steps &amp; stages".
std::string placeholder(const std::string& label) {
  return "<span class=\"picture-placeholder\" role=\"img\" aria-label=\"" + label + "\">[" +
         label + "]</span>";
}

std::string graphic(const std::string& uri, const std::string& inside) {
  return "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/" +
         uri + "\">" + inside + "</a:graphicData></a:graphic>";
}

// The relationship ids in this and the next constant are not among those documentWith creates, so
// the placeholders have to come from the drawing alone, without a chart or diagram part to read.
const char kChart[] =
    "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rIdC\"/>";
const char kDiagram[] =
    "<dgm:relIds xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\" "
    "r:dm=\"rIdD\" r:lo=\"rIdL\" r:qs=\"rIdQ\" r:cs=\"rIdS\"/>";

// A chart or diagram drawing in a run: its frame ("inline" or "anchor") and
// wp:docPr's attributes.
std::string chartDrawing(const std::string& frame, const std::string& properties,
                         const std::string& uri, const std::string& inside) {
  // The properties follow the id attribute directly, so a caller starts them with a space. An
  // empty string leaves the frame with neither name nor description.
  return "<w:r><w:drawing><wp:" + frame + "><wp:extent cx=\"190500\" cy=\"95250\"/><wp:docPr id=\"9\"" +
         properties + "/>" + graphic(uri, inside) + "</wp:" + frame + "></w:drawing></w:r>";
}

TEST(HtmlPicturesTest, ChartsAndDiagramsShowAsPlaceholdersWhereverPicturesShow) {
  // The first five drawings set out the order for a label: the description wins over the name
  // "Chart 1", the title over "Diagram 2", the name "Chart 3" serves when it is alone, and with
  // nothing given the kind itself, "diagram" or "chart", is shown.
  const std::string body =
      "<w:p>" + chartDrawing("inline", " name=\"Chart 1\" descr=\"Sales by region\"", "chart", kChart) +
      chartDrawing("anchor", " name=\"Diagram 2\" title=\"Steps &amp; stages\"", "diagram", kDiagram) +
      chartDrawing("inline", " name=\"Chart 3\"", "chart", kChart) +
      chartDrawing("inline", "", "diagram", kDiagram) + chartDrawing("inline", "", "chart", kChart) +
      "</w:p>"
      // In a group the chart's own description counts first.
      "<w:p><w:r><w:drawing><wp:anchor><wp:docPr id=\"4\" name=\"Group 4\"/><a:graphic>"
      "<a:graphicData uri=\"http://schemas.microsoft.com/office/word/2010/wordprocessingGroup\">"
      "<wpg:wgp><wpg:graphicFrame><wpg:cNvPr id=\"5\" name=\"Chart 5\" descr=\"grouped chart\"/>"
      "<wpg:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/></wpg:xfrm>" +
      graphic("chart", kChart) +
      "</wpg:graphicFrame></wpg:wgp></a:graphicData></a:graphic></wp:anchor></w:drawing></w:r></w:p>"
      // In a text box, and in an inline content control.
      "<w:p><w:r><w:drawing><wp:anchor><wp:docPr id=\"6\" name=\"t\"/><a:graphic><a:graphicData>"
      "<wps:wsp><wps:txbx><w:txbxContent><w:p>" +
      chartDrawing("inline", " descr=\"boxed diagram\"", "diagram", kDiagram) +
      "</w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
      "</w:drawing></w:r></w:p>"
      "<w:p><w:sdt><w:sdtContent>" + chartDrawing("inline", " descr=\"controlled\"", "chart", kChart) +
      "</w:sdtContent></w:sdt></w:p>"
      // An alternate content shows its choice, here a chart, and not the
      // fallback's picture of it.
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"c\"><w:drawing><wp:inline>"
      "<wp:docPr id=\"7\" name=\"Chart 7\" descr=\"chosen\"/>" + graphic("chart", kChart) +
      "</wp:inline></w:drawing></mc:Choice><mc:Fallback>" +
      drawing("inline", "fallback", picXml("png", "", "cx=\"1\" cy=\"1\"")) +
      "</mc:Fallback></mc:AlternateContent></w:r></w:p>"
      // A chart of the newer kinds, whose fallback is only a note that it
      // cannot be shown.
      "<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"cx1\"><w:drawing><wp:inline>"
      "<wp:docPr id=\"8\" name=\"Chart 8\" title=\"waterfall\"/><a:graphic><a:graphicData "
      "uri=\"http://schemas.microsoft.com/office/drawing/2014/chartex\"><cx:chart xmlns:cx=\""
      "http://schemas.microsoft.com/office/drawing/2014/chartex\" r:id=\"rIdX\"/></a:graphicData>"
      "</a:graphic></wp:inline></w:drawing></mc:Choice><mc:Fallback><w:t>fallback</w:t>"
      "</mc:Fallback></mc:AlternateContent></w:r></w:p>";
  model::Document document = documentWith(body, {{"png", png()}});
  const std::string page = writeHtml(document);
  // A label is matched together with the quotes and brackets around it, so "chart" does not also
  // count the placeholder for "grouped chart". A count of one shows that nothing is lost or drawn
  // twice.
  for (const char* label : {"Sales by region", "Steps &amp; stages", "Chart 3", "diagram", "chart",
                            "grouped chart", "controlled", "chosen", "waterfall"}) {
    EXPECT_EQ(1u, count(page, placeholder(label))) << label << "\n" << page;
  }
  // Checked with the markup around it, because the diagram must stand in the text box's own
  // paragraph and not merely somewhere on the page.
  EXPECT_NE(std::string::npos,
            page.find("<div class=\"text-box\"><p>" + placeholder("boxed diagram") + "</p>\n</div>"))
      << page;
  // The PNG is in the package but is referred to by a fallback alone, so an image here would mean
  // that the fallback was shown beside or instead of the chart.
  EXPECT_EQ(std::string::npos, page.find("<img")) << page;
  EXPECT_EQ(std::string::npos, page.find("fallback")) << page;
}

TEST(HtmlPicturesTest, AnSvgGivenBesideAPictureShowsInItsPlace) {
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"1\"/>";
  // As Word writes it: the SVG's relationship in an extension of the blip,
  // its namespace declared there (here under another prefix too).
  auto withSvg = [](const std::string& descr, const std::string& prefix, const std::string& id) {
    // The blip embeds the PNG in every case; the id names just the SVG part. An unrelated, empty
    // extension stands before the one with the SVG, so the reader has to look past the first
    // entry.
    return "<w:r><w:drawing><wp:inline><wp:extent cx=\"190500\" cy=\"95250\"/><wp:docPr id=\"1\" "
           "name=\"d\" descr=\"" + descr + "\"/><a:graphic><a:graphicData><pic:pic><pic:blipFill>"
           "<a:blip r:embed=\"png\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\"/>"
           "<a:ext uri=\"{96DAC541-7B7A-43D3-8B79-37D633B846F1}\"><" + prefix + ":svgBlip xmlns:" +
           prefix + "=\"http://schemas.microsoft.com/office/drawing/2016/SVG/main\" r:embed=\"" + id +
           "\"/></a:ext></a:extLst></a:blip></pic:blipFill></pic:pic></a:graphicData></a:graphic>"
           "</wp:inline></w:drawing></w:r>";
  };
  // The first two cases differ in the namespace prefix, which must not matter. The third names a
  // relationship that does not exist, and the fourth one whose bytes are HTML, so both have to
  // fall back to the PNG.
  const std::string body = "<w:p>" + withSvg("drawn", "asvg", "svg") +
                           withSvg("drawn again", "s", "svg") + withSvg("svg missing", "asvg", "gone") +
                           withSvg("no svg", "asvg", "notsvg") + "</w:p>";
  model::Document document =
      documentWith(body, {{"png", png()}, {"svg", svg}, {"notsvg", "<html>not a drawing</html>"}});
  const std::string page = writeHtml(document);
  const std::string svgUri = "<img src=\"data:image/svg+xml;base64," + encodeBase64(svg) + "\"";
  const std::string pngUri = "<img src=\"data:image/png;base64," + encodeBase64(png()) + "\"";
  // The SVG states a size of 2 by 1 itself, yet the frame's 20 by 10 is expected: the size comes
  // from the document and not from the drawing's bytes.
  for (const char* alternative : {"drawn", "drawn again"}) {
    EXPECT_NE(std::string::npos,
              page.find(svgUri + " width=\"20\" height=\"10\" alt=\"" + alternative + "\">"))
        << alternative << "\n" << page;
  }
  for (const char* alternative : {"svg missing", "no svg"}) {
    EXPECT_NE(std::string::npos,
              page.find(pngUri + " width=\"20\" height=\"10\" alt=\"" + alternative + "\">"))
        << alternative << "\n" << page;
  }
  // Four drawings give four images, so no SVG appears in addition to the PNG it replaces.
  EXPECT_EQ(4u, count(page, "<img ")) << page;
}

TEST(HtmlPicturesTest, AVmlSizeWithoutAUnitIsInPixelsOutsideAGroup) {
  // The height 50.4 without a unit rounds to 50 pixels. One pica is 12 points, or 152400 EMU,
  // which gives 16 pixels. The grouped shape's 1000 by 500 are units of the group's coordsize, so
  // reading them as pixels would make it far too large.
  const std::string body =
      "<w:p><w:r><w:pict><v:shape alt=\"plain\" style=\"width:100;height:50.4\">"
      "<v:imagedata r:id=\"png\"/></v:shape></w:pict></w:r>"
      "<w:r><w:pict><v:shape alt=\"picas\" style=\"width:1pc;height:2px\">"
      "<v:imagedata r:id=\"png\"/></v:shape></w:pict></w:r>"
      "<w:r><w:pict><v:group style=\"width:200pt;height:100pt\" coordsize=\"2000,1000\">"
      "<v:shape alt=\"grouped\" style=\"width:1000;height:500\"><v:imagedata r:id=\"png\"/>"
      "</v:shape></v:group></w:pict></w:r></w:p>";
  model::Document document = documentWith(body, {{"png", png()}});
  const std::string page = writeHtml(document);
  const std::string pngUri = "<img src=\"data:image/png;base64," + encodeBase64(png()) + "\"";
  // The last entry starts with the alt attribute and is joined directly to the data URI, so it
  // matches only when neither width nor height was written.
  for (const char* sizeAndAlternative : {" width=\"100\" height=\"50\" alt=\"plain\">",
                                         " width=\"16\" height=\"2\" alt=\"picas\">",
                                         " alt=\"grouped\">"}) {
    EXPECT_NE(std::string::npos, page.find(pngUri + sizeAndAlternative))
        << sizeAndAlternative << "\n" << page;
  }
}

// The outer run and the paragraph inside the box both enclose the same drawing in the XML. The
// model must count the picture for the inner one alone, or a walk over both would meet it twice.
TEST(HtmlPicturesTest, ATextBoxsPicturesAreItsParagraphsNotItsDrawings) {
  const std::string box =
      "<w:p><w:r><w:drawing><wp:anchor><wp:extent cx=\"1\" cy=\"1\"/><wp:docPr id=\"1\" "
      "name=\"t\"/><a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p>" +
      drawing("inline", "boxed", picXml("png", "", "cx=\"1\" cy=\"1\"")) +
      "</w:p></w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor>"
      "</w:drawing></w:r></w:p>";
  model::Document document = documentWith(box, {{"png", png()}});
  model::Run outer = document.body().element(0).asParagraph().runs().front();
  std::vector<model::RunPiece> pieces = outer.pieces();
  // An assertion that ends the test on failure, because the next lines index the first piece.
  ASSERT_EQ(1u, pieces.size());
  EXPECT_EQ(model::RunPiece::Kind::Picture, pieces[0].kind);
  // The piece is still of the Picture kind, since the run does hold a drawing, but its list is
  // empty.
  EXPECT_TRUE(pieces[0].pictures.empty());
}

TEST(HtmlPicturesTest, PictureTypesAreToldByTheirBytes) {
  // A byte order mark, spaces and a comment may all come before the root element.
  EXPECT_EQ("image/svg+xml", pictureType("\xEF\xBB\xBF  <!-- drawn -->\n<svg/>"));
  // The word "svg" in the text is not enough; the root element decides.
  EXPECT_EQ("", pictureType("<html><body>no svg here</body></html>"));
  EXPECT_EQ("", pictureType("RIFF\x10\0\0\0WAVE"));
  // Empty bytes have no type. appendPicture relies on this to pass from a picture without SVG data
  // to its own bytes, and from there to the placeholder when those are missing too.
  EXPECT_EQ("", pictureType(""));
}

}  // namespace
}  // namespace inkvane::formats
