"""JSON mode in normal mode on the stand-in suite: every row of the document
JSON format, checked in the XML of the produced .docx (document, header,
footer, numbering and style parts), the failure paths, and the bundled
example read back by python-docx and pandoc."""
import json
import os
import re
import shutil
import subprocess
import unittest
import xml.etree.ElementTree as ET
import zipfile

from harness import SOURCE_DIR, ScratchTestCase, make_png

try:
    import docx
except ImportError:  # Debian's python3-docx; without it, the reader test skips
    docx = None

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
R = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}"
WP = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}"
PACKAGE_RELS = "{http://schemas.openxmlformats.org/package/2006/relationships}"


class Docx:
    """The parts of a .docx that the checks read, parsed."""

    def __init__(self, path):
        with zipfile.ZipFile(path) as package:
            self.names = package.namelist()
            self.parts = {n: package.read(n) for n in self.names}
        self.document = ET.fromstring(self.parts["word/document.xml"])
        self.body = self.document.find(W + "body")
        rels = ET.fromstring(self.parts["word/_rels/document.xml.rels"])
        self.targets = {r.get("Id"): "word/" + r.get("Target") for r in rels.iter(PACKAGE_RELS + "Relationship")}

    def blocks(self):
        """Top-level paragraphs and tables of the body, sectPr left out."""
        return [e for e in self.body if e.tag in (W + "p", W + "tbl")]

    def paragraphs(self):
        return [e for e in self.body if e.tag == W + "p"]

    def tables(self):
        return [e for e in self.body if e.tag == W + "tbl"]

    def section(self):
        return self.body.find(W + "sectPr")

    def header_footer(self, kind, type_):
        """The root of the header ("header") or footer part of that type, or None."""
        for ref in self.section().findall(W + kind + "Reference"):
            if ref.get(W + "type") == type_:
                return ET.fromstring(self.parts[self.targets[ref.get(R + "id")]])
        return None

    def numbering(self):
        return ET.fromstring(self.parts["word/numbering.xml"])

    def style(self, style_id):
        styles = ET.fromstring(self.parts["word/styles.xml"])
        for s in styles.iter(W + "style"):
            if s.get(W + "styleId") == style_id:
                return s
        return None


def text(element):
    """The visible text: w:t inside runs, field results included."""
    return "".join(t.text or "" for t in element.iter(W + "t"))


def fields(element):
    """Field instructions, in order, stripped."""
    return [(i.text or "").strip() for i in element.iter(W + "instrText")] + \
        [s.get(W + "instr").strip() for s in element.iter(W + "fldSimple")]


def runs(paragraph):
    """(text, rPr element or None) of each run holding text."""
    out = []
    for r in paragraph.iter(W + "r"):
        t = "".join(x.text or "" for x in r.findall(W + "t"))
        if t:
            out.append((t, r.find(W + "rPr")))
    return out


def prop(parent, path, attribute="val"):
    """The w: attribute of a property element, or None when it is missing."""
    if parent is None:
        return None
    element = parent.find(path.replace("w:", W))
    if element is None:
        return None
    return element.get(W + attribute, "")


class JsonModeCase(ScratchTestCase):
    def generate(self, document, name="doc.json", output="out.docx", expect=0):
        s = self.scratch
        source = s.write("work/" + name, document if isinstance(document, (str, bytes))
                         else json.dumps(document))
        out = s.path("work", output)
        result = s.run("-i", source, "-o", out)
        self.assertEqual(result.returncode, expect,
                         (result.stdout + result.stderr).decode("utf-8", "replace"))
        return result, out

    def build(self, document, **kwargs):
        result, out = self.generate(document, **kwargs)
        return Docx(out)


def paragraph(text_="", **keys):
    keys.update(type="paragraph")
    if text_:
        keys["text"] = text_
    return keys


class ParagraphsAndRunsTest(JsonModeCase):
    def test_paragraph_keys(self):
        d = self.build({"content": [
            paragraph("plain"),
            paragraph("heading", style="Heading 1"),
            paragraph("unknown style", style="No Such Style"),
            paragraph("j", align="justify"), paragraph("c", align="center"),
            paragraph("r", align="right"), paragraph("l", align="left"),
            paragraph("shorthand", bold=True, italic=True, underline=True, fontSize=10.5, color="#1F4E79"),
            paragraph("falses", bold=False, italic=0, fontSize=0, color=""),
            paragraph("bad colours", color="#12345"),
            paragraph("double hash", color="##123456"),
            paragraph("no hash", color="A0B0C0"),
            paragraph("spacing", spacingBefore=240, spacingAfter=60),
            paragraph("zero spacing", spacingBefore=0, spacingAfter=0),
            paragraph("ignored", bold=True, runs=[{"text": "from runs"}]),
            paragraph("empty runs show the text", runs=[]),
            {"text": "no type"},
            {"type": "heading", "text": "unknown type"},
            {"type": "pageBreak"},
            paragraph("last"),
        ]})
        ps = d.paragraphs()
        self.assertEqual([text(p) for p in ps], [
            "plain", "heading", "unknown style", "j", "c", "r", "l", "shorthand", "falses",
            "bad colours", "double hash", "no hash", "spacing", "zero spacing", "from runs",
            "empty runs show the text", "", "last"])
        by_text = {text(p): p for p in ps}
        ppr = lambda t: by_text[t].find(W + "pPr")
        rpr = lambda t: runs(by_text[t])[0][1]
        self.assertEqual(prop(ppr("heading"), "w:pStyle"), "Heading1")
        self.assertIsNone(prop(ppr("unknown style"), "w:pStyle"))
        self.assertEqual([prop(ppr(t), "w:jc") for t in "jcrl"], ["both", "center", "right", "left"])
        shorthand = rpr("shorthand")
        self.assertIsNotNone(shorthand.find(W + "b"))
        self.assertIsNotNone(shorthand.find(W + "i"))
        self.assertEqual(prop(shorthand, "w:u"), "single")
        self.assertEqual(prop(shorthand, "w:sz"), "21")
        self.assertEqual(prop(shorthand, "w:color"), "1F4E79")
        for t in ("falses", "bad colours", "double hash", "plain"):
            self.assertIsNone(rpr(t), t)
        self.assertEqual(prop(rpr("no hash"), "w:color").upper(), "A0B0C0")
        self.assertEqual(prop(ppr("spacing"), "w:spacing", "before"), "240")
        self.assertEqual(prop(ppr("spacing"), "w:spacing", "after"), "60")
        self.assertIsNone(prop(ppr("zero spacing"), "w:spacing", "before"))
        self.assertIsNone(rpr("from runs"))
        breaks = [b for b in ps[16].iter(W + "br") if b.get(W + "type") == "page"]
        self.assertEqual(len(breaks), 1)

    def test_run_types(self):
        d = self.build({"content": [
            paragraph(bookmark="target", text="Target"),
            paragraph(runs=[
                {"type": "seq", "id": "Table"}, {"text": "/"}, {"type": "seq", "id": "Table", "bold": True},
                {"text": "/"}, {"type": "seq"}, {"text": "/"}, {"type": "seq", "id": "table"},
            ]),
            paragraph(runs=[{"type": "mergeField", "name": "Customer", "italic": True},
                            {"type": "mergeField"}]),
            paragraph(runs=[{"type": "pageNumber", "bold": True}, {"text": " of "},
                            {"type": "pagesCount", "fontSize": 8}]),
            paragraph(runs=[
                {"type": "ref", "bookmark": "target"},
                {"text": "before the references"},
                {"type": "ref", "bookmark": "target", "refType": "pageNum", "link": 0},
                {"type": "ref", "bookmark": "target", "refType": "paraNum", "link": False},
                {"type": "ref", "bookmark": ""},
                {"type": "ref"},
            ]),
            paragraph(runs=[{"type": "somethingElse", "text": "plain after all", "underline": True}]),
        ]})
        ps = d.paragraphs()
        self.assertEqual(text(ps[1]), "1/2/1/1")
        seq_runs = runs(ps[1])
        self.assertIsNotNone(seq_runs[2][1].find(W + "b"))
        self.assertEqual([f.split()[:2] for f in fields(ps[2])],
                         [["MERGEFIELD", "Customer"], ["MERGEFIELD", "Field"]])
        self.assertIn("\u00abCustomer\u00bb", text(ps[2]))
        self.assertIn("\u00abField\u00bb", text(ps[2]))
        self.assertIsNotNone(runs(ps[2])[0][1].find(W + "i"))
        page_fields = fields(ps[3])
        self.assertTrue(page_fields[0].startswith("PAGE"), page_fields)
        self.assertTrue(page_fields[1].startswith("NUMPAGES"), page_fields)
        formatted = [rpr for t, rpr in runs(ps[3]) if t != " of "]
        self.assertIsNotNone(formatted[0].find(W + "b"))
        self.assertEqual(prop(formatted[1], "w:sz"), "16")
        # References come after every other run; empty bookmarks are dropped;
        # only the boolean false turns the link off.
        self.assertTrue(text(ps[4]).startswith("before the references"))
        refs = fields(ps[4])
        self.assertEqual(len(refs), 3, refs)
        self.assertEqual(refs[0].split()[:2], ["REF", "target"])
        self.assertIn("\\h", refs[0].split())
        self.assertEqual(refs[1].split()[:2], ["PAGEREF", "target"])
        self.assertIn("\\h", refs[1].split())
        self.assertEqual(refs[2].split()[:2], ["REF", "target"])
        self.assertIn("\\r", refs[2].split())
        self.assertNotIn("\\h", refs[2].split())
        starts = [b.get(W + "name") for b in d.body.iter(W + "bookmarkStart")]
        self.assertEqual(starts, ["target"])
        self.assertEqual(prop(runs(ps[5])[0][1], "w:u"), "single")

    def test_line_separators_reach_the_document_unchanged(self):
        d = self.build('{"content": [{"type": "paragraph", "text": "a\u2028b\u2029c"}]}'.encode("utf-8"))
        self.assertEqual(text(d.paragraphs()[0]).replace("\n", ""), "a\u2028b\u2029c")


class TablesAndImagesTest(JsonModeCase):
    def test_tables(self):
        d = self.build({"content": [
            {"type": "table", "rows": [
                ["only"],
                [42, "42", None],
            ]},
            {"type": "table", "rows": [[
                {"text": "shaded", "background": "#D9E2F3", "align": "right", "bold": True,
                 "italic": True, "underline": True, "fontSize": 9, "color": "#FF0000"},
                {"text": "bad shade", "background": "#FFF"},
                {"type": "mergeField", "name": "Total"},
                {"runs": [{"text": "n="}, {"type": "seq", "id": "Row"}, {"type": "mergeField", "name": "X"},
                          {"type": "ref", "bookmark": "b", "text": "ref as text"},
                          {"type": "pageNumber", "text": "page as text"}]},
                True,
            ]]},
            {"type": "table", "rows": []},
            {"type": "table", "rows": [[], []]},
        ]})
        tables = d.tables()
        self.assertEqual(len(tables), 4)
        first = tables[0]
        grid = first.findall(W + "tblGrid/" + W + "gridCol")
        rows = first.findall(W + "tr")
        self.assertEqual((len(rows), len(grid)), (2, 3))
        self.assertEqual([[text(c) for c in r.findall(W + "tc")] for r in rows],
                         [["only", "", ""], ["", "42", ""]])
        cells = tables[1].find(W + "tr").findall(W + "tc")
        self.assertEqual(prop(cells[0], "w:tcPr/w:shd", "fill").upper(), "D9E2F3")
        self.assertEqual(prop(cells[0], "w:p/w:pPr/w:jc"), "right")
        rpr = runs(cells[0])[0][1]
        for tag in ("b", "i"):
            self.assertIsNotNone(rpr.find(W + tag))
        self.assertEqual((prop(rpr, "w:u"), prop(rpr, "w:sz"), prop(rpr, "w:color")), ("single", "18", "FF0000"))
        self.assertIsNone(prop(cells[1], "w:tcPr/w:shd", "fill"))
        self.assertTrue(fields(cells[2])[0].startswith("MERGEFIELD Total"))
        self.assertEqual(text(cells[3]), "n=1\u00abX\u00bbref as textpage as text")
        self.assertEqual([f.split()[0] for f in fields(cells[3])], ["MERGEFIELD"])
        self.assertEqual(text(cells[4]), "")
        for cell in cells:
            self.assertEqual(len(cell.findall(W + "p")), 1)
        self.assertEqual(len(tables[2].findall(W + "tr")), 0)
        self.assertEqual(len(tables[3].findall(W + "tr")), 2)
        self.assertEqual(len(tables[3].findall(W + "tblGrid/" + W + "gridCol")), 0)

    def test_images_sizes_and_sources(self):
        s = self.scratch
        red = make_png(2, 1, (255, 0, 0))
        absolute = s.write("pictures/red.png", red)
        s.write("work/rel/blue.png", make_png(1, 1, (0, 0, 255)))
        result, out = self.generate({"content": [
            {"type": "image", "src": absolute},
            {"type": "image", "src": absolute, "width": 0, "height": 2.5},
            {"type": "image", "src": "rel/blue.png", "width": 1.234567},
        ]})
        stderr = result.stderr.decode("utf-8", "replace")
        self.assertEqual(stderr.count("[image] inlined '%s' -> image/png;base64,... (%d -> %d chars)"
                                      % (absolute, len(red), (len(red) + 2) // 3 * 4)), 2, stderr)
        self.assertNotIn("rel/blue.png", stderr)
        d = Docx(out)
        extents = [(int(e.get("cx")), int(e.get("cy"))) for e in d.body.iter(WP + "extent")]
        self.assertEqual(extents, [(1800000, 1080000), (1800000, 900000), (444444, 1080000)])
        media = sorted(n for n in d.names if n.startswith("word/media/"))
        self.assertEqual(sorted(d.parts[n] for n in media),
                         sorted([red, make_png(1, 1, (0, 0, 255))]))

    def test_an_unreadable_image_is_reported_and_left_to_the_engine(self):
        missing = self.scratch.path("pictures", "gone.png")
        result, out = self.generate({"content": [paragraph("before"), {"type": "image", "src": missing}]},
                                    expect=2)
        self.assertIn(b"[image] cannot read '" + missing.encode() + b"' \x97 keeping path as-is\n",
                      result.stderr)
        # What was built before the failing element is still saved.
        self.assertEqual(text(Docx(out).paragraphs()[0]), "before")


class StylesListsHeadersTest(JsonModeCase):
    def test_style_overrides_apply_what_is_present(self):
        d = self.build({"styles": [
            {"name": "Heading 1", "bold": False, "fontSize": 0, "spacingBefore": 0, "spacingAfter": 0,
             "align": "justify", "indLeft": 360, "indRight": 180, "color": "#00FF00", "fontName": "Liberation Serif"},
            {"name": "Normal", "italic": True, "bold": True, "color": "#12", "fontName": ""},
            {"name": "No Such Style", "bold": True},
        ], "content": [paragraph("x", style="Heading 1")]})
        heading = d.style("Heading1")
        ppr, rpr = heading.find(W + "pPr"), heading.find(W + "rPr")
        self.assertEqual(prop(ppr, "w:jc"), "both")
        self.assertEqual(prop(ppr, "w:spacing", "before"), "0")
        self.assertEqual(prop(ppr, "w:spacing", "after"), "0")
        self.assertEqual(prop(ppr, "w:ind", "left"), "360")
        self.assertEqual(prop(ppr, "w:ind", "right"), "180")
        self.assertIn(prop(rpr, "w:b"), ("0", "false"))
        self.assertEqual(prop(rpr, "w:sz"), "0")
        self.assertEqual(prop(rpr, "w:color").upper(), "00FF00")
        self.assertEqual(prop(rpr, "w:rFonts", "ascii"), "Liberation Serif")
        normal = d.style("Normal").find(W + "rPr")
        self.assertIn(prop(normal, "w:i"), ("", "1", "true"))
        self.assertIn(prop(normal, "w:b"), ("", "1", "true"))
        self.assertNotEqual((prop(normal, "w:color") or "").upper(), "12")

    def test_one_bullet_and_one_numbered_list_for_the_whole_document(self):
        d = self.build({"content": [
            paragraph("b1", listType="bullet"), paragraph("n1", listType="numbered"),
            paragraph("between"),
            paragraph("n2", listType="numbered", listLevel=1), paragraph("b2", listType="bullet", listLevel=2),
            paragraph("n3", listType="ordered"),
        ]})
        num = {text(p): (prop(p, "w:pPr/w:numPr/w:numId"), prop(p, "w:pPr/w:numPr/w:ilvl"))
               for p in d.paragraphs()}
        self.assertEqual(num["between"], (None, None))
        self.assertEqual(num["b1"][0], num["b2"][0])
        self.assertEqual(num["n1"][0], num["n2"][0])
        self.assertEqual(num["n1"][0], num["n3"][0])
        self.assertNotEqual(num["b1"][0], num["n1"][0])
        self.assertEqual([num[t][1] for t in ("b1", "n1", "n2", "b2")], ["0", "0", "1", "2"])
        numbering = d.numbering()
        formats = {}
        for n in numbering.findall(W + "num"):
            abstract = n.find(W + "abstractNumId").get(W + "val")
            for a in numbering.findall(W + "abstractNum"):
                if a.get(W + "abstractNumId") == abstract:
                    formats[n.get(W + "numId")] = a.find(W + "lvl/" + W + "numFmt").get(W + "val")
        self.assertEqual(len(formats), 2)
        self.assertEqual(formats[num["b1"][0]], "bullet")
        self.assertEqual(formats[num["n1"][0]], "decimal")

    def test_headers_footers_and_first_page(self):
        d = self.build({
            "header": {"content": [paragraph(runs=[{"text": "H"}, {"type": "seq", "id": "S"}])]},
            "firstPageHeader": {"content": [paragraph(runs=[{"text": "F"}, {"type": "seq", "id": "S"}])]},
            "footer": {"footerType": "even", "content": [paragraph(runs=[{"type": "pageNumber"}])]},
            "firstPageFooter": {"content": []},
            "content": [paragraph(runs=[{"text": "B"}, {"type": "seq", "id": "S"}])],
        })
        self.assertIsNotNone(d.section().find(W + "titlePg"))
        self.assertEqual(text(d.header_footer("header", "default")), "H1")
        self.assertEqual(text(d.header_footer("header", "first")), "F2")
        self.assertEqual(text(d.paragraphs()[0]), "B3")
        even = d.header_footer("footer", "even")
        self.assertTrue(fields(even)[0].startswith("PAGE"))
        self.assertEqual(text(d.header_footer("footer", "first")), "")
        self.assertIsNone(d.header_footer("footer", "default"))

    def test_first_page_different_without_a_first_page_header(self):
        d = self.build({"header": {"firstPageDifferent": True, "content": [paragraph("later pages")]},
                        "content": [paragraph("body")]})
        self.assertIsNotNone(d.section().find(W + "titlePg"))
        self.assertEqual(text(d.header_footer("header", "default")), "later pages")
        first = d.header_footer("header", "first")
        self.assertTrue(first is None or text(first) == "")

        d = self.build({"header": {"content": []}, "content": []}, name="plain.json", output="plain.docx")
        self.assertIsNone(d.section().find(W + "titlePg"))
        self.assertEqual(text(d.header_footer("header", "default")), "")
        self.assertEqual(d.tables(), [])
        self.assertEqual("".join(text(b) for b in d.blocks()), "")


class DriverEndToEndTest(JsonModeCase):
    def test_failures(self):
        s = self.scratch
        out = s.path("work", "out.docx")
        cases = [
            ("empty.json", b""),
            ("comment.json", b'// x\n{"content": []}'),
            ("comma.json", b'{"content": [],}'),
            ("statement.json", b'{"content": []}; var x = 1;'),
        ]
        for name, data in cases:
            source = s.write("work/" + name, data)
            result = s.run("-i", source, "-o", out)
            self.assertEqual(result.returncode, 1, name)
            self.assertIn(b"no valid JSON in " + source.encode(), result.stderr, name)
            self.assertNotIn(b"RunTextA", result.stdout, name)
            self.assertFalse(os.path.exists(out), name)
        missing = s.path("work", "missing.json")
        result = s.run("-i", missing, "-o", out)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr.decode().splitlines()[-1], "cannot open JSON: " + missing)

        # A script error ends the run with 2; what was built before stays saved.
        result, out = self.generate({"content": [paragraph("kept"), {"type": "table"}, paragraph("never")]},
                                    expect=2)
        self.assertIn(b"RunTextA(fromjson.js) -> 0\nSaveFile(" + out.encode() + b") -> 0\n", result.stdout)
        self.assertEqual([text(p) for p in Docx(out).paragraphs()], ["kept"])

    def test_capital_extension_relative_output_and_bom(self):
        s = self.scratch
        written = b'\xef\xbb\xbf{"content": [{"type": "paragraph", "text": "caps"}]}'
        source = s.write("work/DOC.JSON", written)
        result = s.run("-i", "DOC.JSON", "-o", "sub/../rel.docx")
        self.assertEqual(result.returncode, 0, result.stderr)
        out = s.path("work", "rel.docx")
        self.assertEqual(result.stdout.decode(), "RunTextA(fromjson.js) -> 1\nSaveFile(%s) -> 0\n" % out)
        self.assertEqual(text(Docx(out).paragraphs()[0]), "caps")
        with open(source, "rb") as f:
            self.assertEqual(f.read(), written)  # the input is left as it was

    def test_output_without_extension_hands_an_empty_type_to_the_engine(self):
        # What an empty type means is the engine's to say; the exit status
        # follows the save code it reports.
        s = self.scratch
        source = s.write("work/doc.json", '{"content": []}')
        out = s.path("work", "noext")
        result = s.run("-i", source, "-o", out)
        match = re.search(r"SaveFile\(%s\) -> (-?\d+)\n" % re.escape(out), result.stdout.decode())
        self.assertIsNotNone(match, result.stdout)
        self.assertEqual(result.returncode, 0 if match.group(1) == "0" else 2)


class BundledExampleTest(ScratchTestCase):
    """The README's main job: generate from examples/report.json in the
    repository root, and read the result with independent readers."""

    def test_report_example(self):
        out = self.scratch.path("work", "report.docx")
        result = self.scratch.run("-i", "examples/report.json", "-o", out, cwd=SOURCE_DIR)
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
        d = Docx(out)
        self.assertEqual(len(d.tables()), 2)
        self.assertEqual(len([n for n in d.names if n.startswith("word/media/")]), 1)
        with open(os.path.join(SOURCE_DIR, "examples", "logo.png"), "rb") as f:
            self.assertIn(f.read(), d.parts.values())
        self.assertIsNotNone(d.section().find(W + "titlePg"))
        self.assertIn("CONFIDENTIAL", text(d.header_footer("header", "first")))
        self.assertEqual(text(d.header_footer("footer", "first")), "")
        all_fields = " ".join(fields(d.document))
        for instruction in ("MERGEFIELD CustomerName", "REF summary", "PAGEREF summary", "REF step-office"):
            self.assertIn(instruction, all_fields)
        self.assertIn('w:type="page"', d.parts["word/document.xml"].decode())

        if docx is not None:
            document = docx.Document(out)
            texts = [p.text for p in document.paragraphs]
            self.assertIn("Quarterly report", texts)
            self.assertIn("Open the western office", texts)
            self.assertEqual(document.tables[0].cell(1, 0).text, "North")
            self.assertEqual(document.tables[0].cell(0, 2).text, "Q2")
            section = document.sections[-1]
            self.assertIn("ACME Ltd", section.header.paragraphs[0].text)
            self.assertEqual(section.first_page_header.paragraphs[0].text, "CONFIDENTIAL")
        if shutil.which("pandoc"):
            plain = subprocess.run(["pandoc", "-f", "docx", "-t", "plain", "--wrap=none", out],
                                   check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")
            for expected in ("Quarterly report", "Review prices", "Finance", "\u00abCustomerName\u00bb"):
                self.assertIn(expected, plain)


if __name__ == "__main__":
    unittest.main()
