"""The converter's HTML of a .docx with content controls (block, cell,
inline), a text box with alternate content, a contents line with a tab,
notes and links of every kind, read back as a browser reads it (headless
Chromium's DOM) and with Python's HTML parser."""
import os
import subprocess
import unittest
import zipfile
from html.parser import HTMLParser

from harness import ScratchTestCase, make_png
from test_convert_formats import write_odt
from test_html_page import Page, chromium, data_uri_bytes, run_chromium, shown_pictures

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
DECLARATIONS = ('xmlns:w="%s" xmlns:r="%s" '
                'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
                'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
                'xmlns:v="urn:schemas-microsoft-com:vml"' % (W, R))


def run(text, bold=False):
    properties = "<w:rPr><w:b/></w:rPr>" if bold else ""
    return '<w:r>%s<w:t xml:space="preserve">%s</w:t></w:r>' % (properties, text)


def cell(content):
    return "<w:tc><w:p>%s</w:p></w:tc>" % content


BODY = "".join([
    # A table of contents line: a link to the heading's bookmark, a tab, the page.
    '<w:p><w:hyperlink w:anchor="_Toc1">%s<w:r><w:tab/></w:r>%s</w:hyperlink></w:p>'
    % (run("Heading 1"), run("3")),
    # A block-level control holding a table with bold text and a link.
    '<w:sdt><w:sdtPr><w:alias w:val="Facts"/></w:sdtPr><w:sdtContent><w:tbl><w:tr>'
    + cell(run("Name", bold=True)) + cell('<w:hyperlink r:id="rIdSite">%s</w:hyperlink>' % run("Site"))
    + '</w:tr></w:tbl></w:sdtContent></w:sdt>',
    # A row whose middle cell is wrapped in a control.
    '<w:tbl><w:tr>' + cell(run("A")) + '<w:sdt><w:sdtContent>' + cell(run("B"))
    + '</w:sdtContent></w:sdt>' + cell(run("C")) + '</w:tr></w:tbl>',
    # An inline control.
    '<w:p>%s<w:sdt><w:sdtContent>%s</w:sdtContent></w:sdt>%s</w:p>'
    % (run("Dear "), run("Reader", bold=True), run(",")),
    # A text box: the choice and its fallback say the same.
    '<w:p>%s<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wps:wsp><wps:txbx>'
    '<w:txbxContent><w:p>%s</w:p></w:txbxContent></wps:txbx></wps:wsp></w:drawing></mc:Choice>'
    '<mc:Fallback><w:pict><v:shape><v:textbox><w:txbxContent><w:p>%s</w:p></w:txbxContent>'
    '</v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>'
    % (run("Cover"), run("This is the Author"), run("This is the Author")),
    # A note, a link with a fragment, and links written as fields.
    '<w:p>%s<w:r><w:footnoteReference w:id="1"/></w:r></w:p>' % run("Thanks"),
    '<w:p><w:hyperlink r:id="rIdManual" w:anchor="synopsis">%s</w:hyperlink></w:p>' % run("synopsis"),
    '<w:p><w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve">'
    ' HYPERLINK "https://example.com/field.html" </w:instrText></w:r>'
    '<w:r><w:fldChar w:fldCharType="separate"/></w:r>%s<w:r><w:fldChar w:fldCharType="end"/>'
    '</w:r></w:p>' % run("field link"),
    '<w:p><w:fldSimple w:instr=" HYPERLINK \\l &quot;_Toc1&quot; ">%s</w:fldSimple></w:p>'
    % run("to the heading"),
    '<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:bookmarkStart w:id="0" w:name="_Toc1"/>%s'
    '<w:bookmarkEnd w:id="0"/></w:p>' % run("Heading 1"),
])

FOOTNOTES = ('<w:footnote w:id="1"><w:p>%s%s%s%s<w:hyperlink r:id="rIdNote">%s</w:hyperlink></w:p>'
             '<w:tbl><w:tr>%s</w:tr></w:tbl></w:footnote>'
             % (run("suggestions of"), run(" "), run("David"), run(" "), run("Wheeler", bold=True),
                cell(run("note cell"))))

STYLES = ('<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/></w:style>')


def write_docx(path, body=BODY, extra_parts=None, extra_relationships="", section="<w:sectPr/>"):
    link = '<Relationship Id="%s" Type="%s/hyperlink" Target="%s" TargetMode="External"/>'
    parts = {
        "[Content_Types].xml":
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/word/document.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
        "_rels/.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="word/document.xml"/>'
            '</Relationships>' % R,
        "word/_rels/document.xml.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rIdNotes" Type="%s/footnotes" Target="footnotes.xml"/>'
            '<Relationship Id="rIdStyles" Type="%s/styles" Target="styles.xml"/>%s%s%s</Relationships>'
            % (R, R, link % ("rIdSite", R, "https://example.com/"),
               link % ("rIdManual", R, "https://example.com/README.html"), extra_relationships),
        "word/_rels/footnotes.xml.rels":
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s'
            '</Relationships>' % (link % ("rIdNote", R, "https://example.com/wheeler")),
        "word/document.xml": '<w:document %s><w:body>%s%s</w:body></w:document>'
                             % (DECLARATIONS, body, section),
        "word/footnotes.xml": '<w:footnotes %s>%s</w:footnotes>' % (DECLARATIONS, FOOTNOTES),
        "word/styles.xml": '<w:styles %s>%s</w:styles>' % (DECLARATIONS, STYLES),
    }
    parts.update(extra_parts or {})
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for name, text in parts.items():
            package.writestr(name, text)


def damage_entry(path, name):
    """Flips bytes in the middle of one entry's compressed data."""
    with zipfile.ZipFile(path) as package:
        info = package.getinfo(name)
    with open(path, "r+b") as f:
        f.seek(info.header_offset + 26)
        name_length = int.from_bytes(f.read(2), "little")
        extra_length = int.from_bytes(f.read(2), "little")
        f.seek(info.header_offset + 30 + name_length + extra_length + info.compress_size // 2)
        f.write(b"\xa5" * 4)


def converted_page(test, source):
    """The converter's page of the document, beside it: its path and HTML."""
    page_path = os.path.splitext(source)[0] + ".html"
    morphex = os.path.join(test.scratch.suite_dir, "converter", "morphex")
    result = subprocess.run([morphex, source, page_path], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    test.assertEqual(result.returncode, 0, result.stderr)
    with open(page_path, encoding="utf-8") as f:
        return page_path, f.read()


class Links(HTMLParser):
    """Every link's target and text, and every element id."""

    def __init__(self, html):
        super().__init__()
        self.links, self.ids, self._open = [], set(), []
        self.feed(html)

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if attrs.get("id"):
            self.ids.add(attrs["id"])
        if tag == "a":
            self._open.append([attrs.get("href"), ""])

    def handle_endtag(self, tag):
        if tag == "a" and self._open:
            self.links.append(tuple(self._open.pop()))

    def handle_data(self, data):
        for link in self._open:
            link[1] += data


class HtmlStructureTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        self.source = self.scratch.path("structure.docx")
        write_docx(self.source)
        self.page_path = self.scratch.path("structure.html")
        morphex = os.path.join(self.scratch.suite_dir, "converter", "morphex")
        result = subprocess.run([morphex, self.source, self.page_path], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")

    def check(self, html):
        page = Page(html)
        links = Links(html)
        texts = [t for t in page.texts() if t]
        # Controls: the table is a table with its bold and link; no cell is lost.
        self.assertIn([["Name", "Site"]], page.tables)
        self.assertIn([["A", "B", "C"]], page.tables)
        self.assertRegex(html, r'font-weight:\s*bold;?">Name<')
        self.assertIn(("https://example.com/", "Site"), links.links)
        self.assertIn("Dear Reader,", texts)
        self.assertNotIn("Facts", html)
        # The text box once; the contents line keeps its tab.
        self.assertEqual(html.count("This is the Author"), 1)
        self.assertIn("Heading 1\t3", texts)
        # Links: fragments, fields, bookmarks.
        self.assertIn(("https://example.com/README.html#synopsis", "synopsis"), links.links)
        self.assertIn(("https://example.com/field.html", "field link"), links.links)
        self.assertIn(("#_Toc1", "to the heading"), links.links)
        self.assertIn(("#_Toc1", "Heading 1\t3"), links.links)
        self.assertIn("_Toc1", links.ids)
        self.assertNotIn("HYPERLINK", html)
        # The note: its spaces, link, bold and table, linked both ways.
        note = [t for t in texts if t.startswith("suggestions of")]
        self.assertEqual(len(note), 1, texts)
        self.assertTrue(note[0].startswith("suggestions of David Wheeler"), note)
        self.assertIn(("https://example.com/wheeler", "Wheeler"), links.links)
        self.assertIn([["note cell"]], page.tables)
        references = [href for href, _ in links.links if href and href.startswith("#note-")]
        backs = [href for href, _ in links.links if href and href.startswith("#note-ref-")]
        self.assertTrue(references and backs, links.links)
        for href in references + backs:
            self.assertIn(href[1:], links.ids)

    def test_the_page_shows_what_the_document_shows(self):
        with open(self.page_path, encoding="utf-8") as f:
            self.check(f.read())

    def test_a_browser_reads_the_same_page(self):
        if not chromium():
            self.skipTest("chromium is not installed")
        dom = run_chromium(["--dump-dom", "file://" + self.page_path])
        self.assertEqual(dom.returncode, 0, dom.stderr[-2000:])
        self.check(dom.stdout.decode("utf-8"))


class DamagedPartTest(ScratchTestCase):
    def test_parts_the_page_does_without_are_left_out_with_a_warning_each(self):
        source = self.scratch.path("damaged.docx")
        header_relationship = '<Relationship Id="rIdHeader" Type="%s/header" Target="header1.xml"/>' % R
        theme_relationship = '<Relationship Id="rIdTheme" Type="%s/theme" Target="theme/theme1.xml"/>' % R
        write_docx(source,
                   body='<w:p>%s</w:p>' % run("The body stays"),
                   section='<w:sectPr><w:headerReference w:type="default" r:id="rIdHeader"/></w:sectPr>',
                   extra_parts={"word/header1.xml": '<w:hdr %s><w:p><w:r><w:t>head</w:t></w:hdr>'
                                                     % DECLARATIONS,
                                "word/theme/theme1.xml": '<a:theme xmlns:a="urn:a">%s</a:theme>'
                                                          % ("<!-- theme -->" * 300)},
                   extra_relationships=header_relationship + theme_relationship)
        damage_entry(source, "word/theme/theme1.xml")
        page_path = self.scratch.path("damaged.html")
        morphex = os.path.join(self.scratch.suite_dir, "converter", "morphex")
        result = subprocess.run([morphex, source, page_path], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        warnings = result.stderr.decode("utf-8").splitlines()
        self.assertEqual(len(warnings), 2, warnings)
        self.assertTrue(warnings[0].startswith("morphex: warning: %s: zip entry word/theme/theme1.xml"
                                               " is damaged" % source), warnings)
        self.assertTrue(warnings[1].startswith("morphex: warning: %s: XML error in word/header1.xml"
                                               % source), warnings)
        with open(page_path, encoding="utf-8") as f:
            page = Page(f.read())
        self.assertIn("The body stays", page.texts())
        # A part the conversion needs is still a damaged document.
        write_docx(source)
        damage_entry(source, "word/document.xml")
        result = subprocess.run([morphex, source, page_path], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"zip entry word/document.xml is damaged", result.stderr)


class OpenDocumentHtmlTest(ScratchTestCase):
    def test_notes_list_headers_and_frames_of_an_odt_show(self):
        source = self.scratch.path("notes.odt")
        write_odt(source,
                  '<text:p>Body<text:note text:note-class="footnote"><text:note-citation>1'
                  '</text:note-citation><text:note-body><text:p>See <text:a xlink:type="simple" '
                  'xlink:href="https://example.com/odt">the site</text:a> for more</text:p>'
                  '</text:note-body></text:note> text</text:p>'
                  '<text:list><text:list-header><text:p>Header of the list</text:p></text:list-header>'
                  '<text:list-item><text:p>First item</text:p></text:list-item></text:list>'
                  '<text:p>Frame: <draw:frame draw:name="f" svg:width="3cm"><draw:text-box>'
                  '<text:p>Boxed words</text:p></draw:text-box></draw:frame></text:p>')
        _, html = converted_page(self, source)
        page, links = Page(html), Links(html)
        texts = [t for t in page.texts() if t]
        self.assertIn(("https://example.com/odt", "the site"),
                      [(href, text.strip()) for href, text in links.links])
        self.assertTrue(any(t.startswith("See the site for more") for t in texts), texts)
        self.assertIn(("#note-1", "1"), links.links)
        self.assertIn("note-1", links.ids)
        self.assertIn("note-ref-1", links.ids)
        self.assertIn("Header of the list", html)
        self.assertIn("First item", texts)
        self.assertEqual(html.count("Boxed words"), 1)

    def test_a_formula_shows_its_text_in_the_page_and_not_in_the_text(self):
        # Laid out as LibreOffice stores a formula: an object part with its
        # MathML and StarMath annotation, and a replacement picture.
        source = self.scratch.path("formula.odt")
        write_odt(source,
                  '<text:p>Energy <draw:frame xmlns:draw="%s" xmlns:xlink="%s" draw:name="Object1" '
                  'svg:width="2cm" svg:height="1cm" xmlns:svg="%s"><draw:object '
                  'xlink:href="./Object 1" xlink:type="simple" xlink:show="embed"/><draw:image '
                  'xlink:href="./ObjectReplacements/Object 1"/></draw:frame> is mass.</text:p>'
                  % ("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
                     "http://www.w3.org/1999/xlink",
                     "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"))
        with zipfile.ZipFile(source, "a") as odt:
            odt.writestr("Object 1/content.xml",
                         '<?xml version="1.0" encoding="UTF-8"?>'
                         '<math xmlns="http://www.w3.org/1998/Math/MathML" display="block">'
                         "<semantics><mrow><mi>E</mi><mo>=</mo><mi>m</mi><msup><mi>c</mi>"
                         "<mn>2</mn></msup><mi>qzxw</mi></mrow><annotation encoding=\"StarMath 5.0\">"
                         "E = m c^2 qzxw</annotation></semantics></math>")
            odt.writestr("ObjectReplacements/Object 1", b"VCLMTF not a picture a browser shows")
        morphex = os.path.join(self.scratch.suite_dir, "converter", "morphex")
        page_path, text_path = self.scratch.path("formula.html"), self.scratch.path("formula.txt")
        for target in (page_path, text_path):
            result = subprocess.run([morphex, source, target], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(result.returncode, 0, result.stderr)
        with open(page_path, encoding="utf-8") as f:
            html = f.read()
        self.assertIn("Energy E = m c^2 qzxw is mass.", Page(html).texts())
        self.assertIn('<span class="formula">E = m c^2 qzxw</span>', html)
        self.assertNotIn("picture-placeholder", html)
        with open(text_path, encoding="utf-8") as f:
            self.assertEqual(f.read(), "Energy  is mass.\n")
        if chromium():
            result = run_chromium(["--dump-dom", "file://" + page_path])
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(b'<span class="formula">E = m c^2 qzxw</span>', result.stdout)


DRAWING_NAMESPACES = (
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"')
DRAWINGML = "http://schemas.openxmlformats.org/drawingml/2006/"


def inline_drawing(properties, graphic_uri, inside):
    return ('<w:r><w:drawing><wp:inline %s><wp:extent cx="381000" cy="190500"/>'
            '<wp:docPr id="1" %s/><a:graphic><a:graphicData uri="%s">%s</a:graphicData>'
            '</a:graphic></wp:inline></w:drawing></w:r>'
            % (DRAWING_NAMESPACES, properties, graphic_uri, inside))


class ObjectsWithoutAPictureHtmlTest(ScratchTestCase):
    """Charts, diagrams, an SVG drawing with its PNG stand-in, a VML picture
    sized without units, and an .odt metafile: each shows in the page."""

    def test_every_object_shows_as_a_picture_or_a_placeholder(self):
        svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">'
               '<rect width="40" height="20" fill="#00f"/></svg>')
        chart = ('<c:chart xmlns:c="%schart" r:id="rIdChart"/>' % DRAWINGML)
        diagram = ('<dgm:relIds xmlns:dgm="%sdiagram" r:dm="rIdD" r:lo="rIdL" r:qs="rIdQ" '
                   'r:cs="rIdS"/>' % DRAWINGML)
        picture = ('<pic:pic><pic:blipFill><a:blip r:embed="rIdPng"><a:extLst><a:ext '
                   'uri="{96DAC541-7B7A-43D3-8B79-37D633B846F1}"><asvg:svgBlip xmlns:asvg='
                   '"http://schemas.microsoft.com/office/drawing/2016/SVG/main" r:embed="rIdSvg"/>'
                   '</a:ext></a:extLst></a:blip></pic:blipFill></pic:pic>')
        body = (
            "<w:p>%s%s%s</w:p>" % (
                inline_drawing('name="Chart 1" descr="Revenue chart"', DRAWINGML + "chart", chart),
                inline_drawing('name="Diagram 2"', DRAWINGML + "diagram", diagram),
                inline_drawing('name="Picture 3" descr="drawn in SVG"', DRAWINGML + "picture",
                               picture))
            + '<w:p><w:r><w:pict><v:shape style="width:30;height:15" alt="sized in pixels">'
              '<v:imagedata r:id="rIdPng"/></v:shape></w:pict></w:r></w:p>')
        image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"
        relationships = "".join(
            '<Relationship Id="%s" Type="%s" Target="media/%s"/>' % (rid, image, name)
            for rid, name in (("rIdPng", "stand-in.png"), ("rIdSvg", "drawing.svg")))
        source = self.scratch.path("objects.docx")
        write_docx(source, body=body, extra_relationships=relationships,
                   extra_parts={"word/media/stand-in.png": make_png(4, 2, (255, 0, 0)),
                                "word/media/drawing.svg": svg})
        page_path, html = converted_page(self, source)
        page = Page(html)
        self.assertIn("[Revenue chart][Diagram 2]", page.texts()[0])
        self.assertEqual([src.split(";")[0] for src in page.images],
                         ["data:image/svg+xml", "data:image/png"])
        self.assertEqual(data_uri_bytes(page.images[0]), svg.encode())
        self.assertIn('width="30" height="15" alt="sized in pixels"', html)
        if chromium():
            result, shown = shown_pictures(page_path)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(shown, 2)
            dom = result.stdout.decode("utf-8")
            self.assertIn('aria-label="Revenue chart">[Revenue chart]</span>', dom)
            self.assertIn('aria-label="Diagram 2">[Diagram 2]</span>', dom)

    def test_an_odt_metafile_shows_as_a_placeholder_with_its_description(self):
        source = self.scratch.path("metafile.odt")
        write_odt(source,
                  '<text:p>Logo: <draw:frame xmlns:draw="%s" xmlns:xlink="%s" xmlns:svg="%s" '
                  'svg:width="2cm" svg:height="1cm"><draw:image xlink:href="Pictures/logo.wmf"/>'
                  '<svg:desc>Company logo</svg:desc></draw:frame></text:p>'
                  % ("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
                     "http://www.w3.org/1999/xlink",
                     "urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"))
        with zipfile.ZipFile(source, "a") as odt:
            odt.writestr("Pictures/logo.wmf", b"\xd7\xcd\xc6\x9a" + bytes(40))
        _, html = converted_page(self, source)
        self.assertIn("Logo: [Company logo]", Page(html).texts())
        self.assertNotIn("<img", html)


if __name__ == "__main__":
    unittest.main()
