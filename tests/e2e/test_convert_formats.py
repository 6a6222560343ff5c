"""loomrun -conv with the built converter: every input format to the output
formats, read back by independent readers (python3-docx, the standard HTML
parser), and the failures that must leave no output behind."""
import os
import re
import shutil
import struct
import subprocess
import unittest
import zipfile

from harness import ScratchTestCase, make_png
from test_corpus import SOFFICE, run_soffice
from test_html_page import Page, data_uri_bytes, docx_texts

ODT_NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"')


def write_odt(path, body, automatic_styles=""):
    with zipfile.ZipFile(path, "w") as odt:
        odt.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        odt.writestr("content.xml",
                     '<?xml version="1.0" encoding="UTF-8"?><office:document-content %s>'
                     '<office:automatic-styles>%s</office:automatic-styles>'
                     '<office:body><office:text>%s</office:text></office:body>'
                     '</office:document-content>' % (ODT_NAMESPACES, automatic_styles, body))


def make_wmf(right, bottom, units_per_inch):
    """A placeable WMF of one rectangle filling its bounds."""
    words = [0xCDD7, 0x9AC6, 0, 0, 0, right, bottom, units_per_inch, 0, 0]
    checksum = 0
    for word in words:
        checksum ^= word
    placeable = struct.pack("<10HH", *words, checksum)
    records = (struct.pack("<IH2h", 5, 0x20B, 0, 0) + struct.pack("<IH2h", 5, 0x20C, bottom, right)
               + struct.pack("<IH4h", 7, 0x41B, bottom, right, 0, 0) + struct.pack("<IH", 3, 0))
    header = struct.pack("<3HIHIH", 1, 9, 0x300, 9 + len(records) // 2, 0, 7, 0)
    return placeable + header + records


def make_emf(right, bottom):
    """An EMF of one rectangle, its frame right x bottom hundredths of a
    millimetre."""
    pixels = (right * 96 // 2540, bottom * 96 // 2540)
    records = struct.pack("<2I4i", 43, 24, 0, 0, *pixels) + struct.pack("<5I", 14, 20, 0, 16, 20)
    header = struct.pack("<2I4i4i4I2H3I4i", 1, 88, 0, 0, *pixels, 0, 0, right, bottom,
                         0x464D4520, 0x10000, 88 + len(records), 3, 1, 0, 0, 0, 0,
                         1920, 1080, 508, 286)
    return header + records


class ConvertFormatsTest(ScratchTestCase):
    def convert(self, source, target):
        return self.scratch.run("-conv", "-i", source, "-o", target)

    def converted(self, source, target):
        result = self.convert(source, target)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        return target

    def read_text(self, path):
        with open(path, "rb") as f:
            return f.read().decode("utf-8")

    def test_docx_to_html(self):
        import docx
        document = docx.Document()
        document.core_properties.title = "Kept <title>"
        document.add_heading("Title <1> & co", 1)
        paragraph = document.add_paragraph("plain ")
        paragraph.add_run("bold").bold = True
        paragraph.add_run(" italic").italic = True
        document.add_paragraph("first point", style="List Bullet")
        document.add_paragraph("second point", style="List Bullet")
        document.add_paragraph("step one", style="List Number")
        table = document.add_table(rows=1, cols=2)
        table.cell(0, 0).text = "left"
        table.cell(0, 1).text = "right"
        document.add_picture(self.scratch.write("dot.png", make_png(4, 2, (0, 0, 255))))
        source = self.scratch.path("in.docx")
        document.save(source)

        page_path = self.converted(source, self.scratch.path("Out.HTML"))
        html = self.read_text(page_path)
        page = Page(html)
        self.assertEqual(page.title, "Kept <title>")
        self.assertEqual(page.tagged("h1"), ["Title <1> & co"])
        self.assertIn("Title &lt;1&gt; &amp; co", html)
        self.assertIn('<span style="font-weight:bold;">bold</span>', html)
        self.assertIn('<span style="font-style:italic;"> italic</span>', html)
        self.assertIn("<ul><li", html)
        self.assertIn("<ol><li", html)
        self.assertEqual(page.tagged("li"), ["first point", "second point", "step one"])
        self.assertEqual(page.tables, [[["left", "right"]]])
        self.assertEqual(data_uri_bytes(page.images[0]), make_png(4, 2, (0, 0, 255)))
        self.assertEqual([t for t in page.texts() if t], [t for t in docx_texts(source) if t])

    def test_docx_written_by_pandoc_to_html(self):
        markdown = self.scratch.write("rich.md", (
            "# Title One\n\nSome *emphasis* and a [link](https://example.com/a?b=1&c=2) and"
            " [bad](javascript:alert(1)).\n\n"
            "1. First\n2. Second\n   - nested bullet\n3. Third\n\n"
            "```\ncode block\n  indented\n```\n\nFootnote here[^1].\n\n[^1]: The note.\n"))
        source = self.scratch.path("rich.docx")
        made = subprocess.run(["pandoc", markdown, "-o", source], stderr=subprocess.PIPE)
        self.assertEqual(made.returncode, 0, made.stderr)
        html = self.read_text(self.converted(source, self.scratch.path("rich.html")))
        page = Page(html)
        self.assertEqual(page.tagged("h1"), ["Title One"])
        self.assertIn('<a href="https://example.com/a?b=1&amp;c=2">', html)
        self.assertNotIn("javascript", html)
        self.assertEqual(page.tagged("li")[:4], ["First", "Second", "nested bullet", "Third"])
        self.assertIn("<ol><li", html)
        self.assertIn("<ul><li", html)
        self.assertIn("code block\n  indented", [t for t in page.texts()])
        # The footnote is numbered where it is referred to and listed at the end.
        self.assertIn('href="#note-1"', html)
        self.assertIn("The note.", page.texts()[-1])

    def test_html_and_htm_to_docx(self):
        import docx
        source = self.scratch.write("page.htm", (
            "<html><head><meta charset='windows-1251'><title>t</title>"
            "<script>var x = '<p>not text</p>';</script><style>p{}</style></head><body>"
            "<h1>Cafe &amp; bar</h1><p>Some <b>strong</b> words&nbsp;here.</p>"
            "<h2>\u041f\u0440\u0438\u0432\u0435\u0442</h2>"
            "<ol><li>one</li><li>two</li></ol>"
            "<table><tr><th>k</th><th>v</th></tr><tr><td>a</td><td>1</td></tr></table>"
            "</body></html>").encode("cp1251"))
        target = self.converted(source, self.scratch.path("page.docx"))
        document = docx.Document(target)
        paragraphs = [(p.style.name, p.text) for p in document.paragraphs]
        self.assertEqual(paragraphs, [
            ("Heading 1", "Cafe & bar"),
            ("Normal", "Some strong words\u00a0here."),
            ("Heading 2", "\u041f\u0440\u0438\u0432\u0435\u0442"),
            ("List Paragraph", "one"),
            ("List Paragraph", "two"),
        ])
        bold = [run.text for run in document.paragraphs[1].runs if run.bold]
        self.assertEqual(bold, [" strong"])
        self.assertEqual([[c.text for c in row.cells] for row in document.tables[0].rows],
                         [["k", "v"], ["a", "1"]])
        numbering = document.paragraphs[3]._p.pPr.numPr
        self.assertIsNotNone(numbering)

    def test_odt_to_txt(self):
        source = self.scratch.path("notes.odt")
        write_odt(source, (
            '<text:h text:outline-level="1">Heading</text:h>'
            '<text:p text:style-name="P1">Para <text:span>with</text:span><text:s text:c="2"/>'
            'page <text:page-number>3</text:page-number></text:p>'
            '<text:list><text:list-item><text:p>listed</text:p></text:list-item></text:list>'
            '<table:table><table:table-row><table:table-cell><text:p>c1</text:p>'
            '</table:table-cell><table:table-cell><text:p>c2</text:p></table:table-cell>'
            '</table:table-row></table:table>'),
            '<style:style style:name="P1" style:family="paragraph">'
            '<style:paragraph-properties fo:text-align="center"/></style:style>')
        target = self.converted(source, self.scratch.path("notes.txt"))
        self.assertEqual(self.read_text(target), "Heading\nPara with  page 3\nlisted\nc1\nc2\n")

    def test_odt_written_by_pandoc_to_docx(self):
        markdown = self.scratch.write("in.md", (
            "# Report\n\nOpening *paragraph* here.\n\n- alpha\n- beta\n\n"
            "| Name | Value |\n|------|-------|\n| x    | 1     |\n"))
        source = self.scratch.path("pandoc.odt")
        made = subprocess.run(["pandoc", markdown, "-o", source], stderr=subprocess.PIPE)
        if made.returncode != 0:
            self.skipTest("pandoc cannot write odt: %s" % made.stderr.decode(errors="replace"))
        target = self.converted(source, self.scratch.path("pandoc.docx"))
        texts = [t for t in docx_texts(target) if t]
        self.assertEqual(texts, ["Report", "Opening paragraph here.", "alpha", "beta",
                                 "Name", "Value", "x", "1"])
        import docx
        paragraphs = {p.text: p for p in docx.Document(target).paragraphs}
        self.assertEqual(paragraphs["Report"].style.name, "Heading 1")
        def numbered(text):
            properties = paragraphs[text]._p.pPr
            return properties is not None and properties.numPr is not None
        self.assertTrue(numbered("alpha"))
        self.assertTrue(numbered("beta"))
        self.assertFalse(numbered("Opening paragraph here."))

    def test_odt_metafiles_are_kept_in_the_docx(self):
        frame = ('<draw:frame xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
                 'xmlns:xlink="http://www.w3.org/1999/xlink" '
                 'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"%s>'
                 '<draw:image xlink:href="Pictures/%s"/><svg:desc>%s</svg:desc></draw:frame>')
        source = self.scratch.path("metafiles.odt")
        write_odt(source, "<text:p>Logo %s and chart %s</text:p>" % (
            frame % (' svg:width="2cm" svg:height="1cm"', "logo.wmf", "Logo"),
            frame % ("", "chart.emf", "Chart")))
        wmf = make_wmf(1440, 720, 1440)
        emf = make_emf(5080, 2540)
        with zipfile.ZipFile(source, "a") as odt:
            odt.writestr("Pictures/logo.wmf", wmf)
            odt.writestr("Pictures/chart.emf", emf)
        target = self.converted(source, self.scratch.path("metafiles.docx"))
        with zipfile.ZipFile(target) as package:
            self.assertEqual(package.read("word/media/image1.wmf"), wmf)
            self.assertEqual(package.read("word/media/image2.emf"), emf)
            types = package.read("[Content_Types].xml").decode()
            self.assertIn('<Default Extension="wmf" ContentType="image/x-wmf"/>', types)
            self.assertIn('<Default Extension="emf" ContentType="image/x-emf"/>', types)
            main = package.read("word/document.xml").decode()
        # The frame's size, else the EMF's own frame of 2 by 1 inches.
        self.assertEqual(re.findall(r'<wp:extent cx="(\d+)" cy="(\d+)"/>', main),
                         [("720000", "360000"), ("1828800", "914400")])
        import docx
        document = docx.Document(target)
        shapes = document.inline_shapes
        self.assertEqual([(shape.width, shape.height) for shape in shapes],
                         [(720000, 360000), (1828800, 914400)])
        parts = document.part.related_parts
        self.assertEqual([(parts[shape._inline.graphic.graphicData.pic.blipFill.blip.embed]
                           .content_type) for shape in shapes], ["image/x-wmf", "image/x-emf"])
        if SOFFICE is not None:
            run_soffice("odt", self.scratch.path("read"), [target], self.scratch.path("profile"),
                        self.scratch.path("home"))
            with zipfile.ZipFile(self.scratch.path("read", "metafiles.odt")) as odt:
                content = odt.read("content.xml").decode()
                pictures = [odt.read(name) for name in re.findall(
                    r'<draw:image xlink:href="([^"]+)"', content)]
            # Each metafile as it was, with a PNG drawn from it beside it.
            self.assertEqual([p for p in pictures if not p.startswith(b"\x89PNG")], [wmf, emf])
            self.assertEqual(len(pictures), 4)

    def test_html_picture_descriptions_reach_the_docx_and_a_page_written_back(self):
        import base64
        import docx
        wmf = make_wmf(1440, 720, 1440)
        png = make_png(2, 1, (200, 0, 0))
        source = self.scratch.write("described.html", (
            '<p>Logo: <img alt="Company &amp; logo" title="Ours" src="data:image/x-wmf;base64,%s">'
            '</p><p><img title="Sales chart" src="data:image/png;base64,%s"></p>'
            '<p><img src="data:image/png;base64,%s"></p>'
            % (base64.b64encode(wmf).decode(), base64.b64encode(png).decode(),
               base64.b64encode(png).decode())))
        target = self.converted(source, self.scratch.path("described.docx"))
        frames = [shape._inline.docPr for shape in docx.Document(target).inline_shapes]
        self.assertEqual([frame.get("descr") for frame in frames],
                         ["Company & logo", "Sales chart", None])
        page = self.read_text(self.converted(target, self.scratch.path("back.html")))
        # The metafile shows no picture in a browser: its description stands in.
        self.assertIn('aria-label="Company &amp; logo">[Company &amp; logo]</span>', page)
        self.assertIn("[Company & logo]", Page(page).texts()[0])
        self.assertEqual(re.findall(r'<img [^>]*alt="([^"]*)"', page), ["Sales chart", ""])

    def test_txt_to_docx(self):
        import docx
        text = "first line\r\nzweite Zeile \u00e4\u00f6\u00fc\r\n\r\n\u0442\u0440\u0435\u0442\u044c\u044f\r\n"
        source = self.scratch.write("in.txt", b"\xff\xfe" + text.encode("utf-16-le"))
        target = self.converted(source, self.scratch.path("from text.docx"))
        self.assertEqual([p.text for p in docx.Document(target).paragraphs],
                         ["first line", "zweite Zeile \u00e4\u00f6\u00fc", "",
                          "\u0442\u0440\u0435\u0442\u044c\u044f"])

    def test_the_copy_in_the_exe_directory_needs_no_suite(self):
        source = self.scratch.write("in.txt", "alone\n")
        self.converted(source, self.scratch.path("first.html"))
        copy = os.path.join(self.scratch.exe_dir, "morphex")
        self.assertTrue(os.access(copy, os.X_OK))
        shutil.rmtree(self.scratch.suite_dir)
        env = dict(os.environ)
        env.pop("LD_LIBRARY_PATH", None)
        result = subprocess.run([copy, source, "second.html"], cwd=self.scratch.exe_dir, env=env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 0, result.stderr)
        # A relative output lands in the converter's current directory.
        page = Page(self.read_text(os.path.join(self.scratch.exe_dir, "second.html")))
        self.assertEqual(page.texts(), ["alone"])

    def test_failures_leave_no_output(self):
        source = self.scratch.write("in.txt", "text\n")
        keep = self.scratch.write("keep.html", "old page")
        cases = [
            (source, self.scratch.path("out.pdf"), b"cannot write .pdf"),
            (self.scratch.write("in.rtf", "{\\rtf1}"), self.scratch.path("out.html"),
             b"cannot read .rtf"),
            (self.scratch.path("missing.txt"), self.scratch.path("missing.html"), b"missing.txt"),
            (self.scratch.write("old.doc", b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"), keep,
             b"(.doc) is not supported"),
            (self.scratch.path("missing.docx"), keep, b"missing.docx"),
        ]
        for source_path, target, message in cases:
            with self.subTest(source=os.path.basename(source_path), target=os.path.basename(target)):
                result = self.convert(source_path, target)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                if target != keep:
                    self.assertFalse(os.path.exists(target))
        self.assertEqual(self.read_text(keep), "old page")
        # Nothing but the inputs and the kept page: no temporary files.
        self.assertEqual(sorted(os.listdir(self.scratch.root)),
                         sorted(["exe", "suite", "work", "in.txt", "keep.html", "in.rtf", "old.doc"]))


if __name__ == "__main__":
    unittest.main()
