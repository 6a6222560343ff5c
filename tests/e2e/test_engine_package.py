"""Script bodies on .docx files the engine reads in their corners: tables
whose cells and rows stand inside content controls, and packages with
damaged parts. The saved files are read back as parts and XML, and by
python3-docx and LibreOffice."""
import unittest
import zipfile
from xml.etree import ElementTree

from harness import ScratchTestCase, zip_bytes
from test_corpus import SOFFICE, run_soffice
from test_html_structure import damage_entry

try:
    import docx
except ImportError:  # a Debian package; without it, skip
    docx = None

W_URI = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
W = "{%s}" % W_URI
R_URI = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
RELATIONSHIPS_URI = "http://schemas.openxmlformats.org/package/2006/relationships"
FILLER = "<!--" + "f" * 3000 + "-->"


def cell(text):
    return "<w:tc><w:p><w:r><w:t>%s</w:t></w:r></w:p></w:tc>" % text


def docx_parts(body, relationships=(), overrides=(), parts=None, root_relationships=()):
    """A Word package around body markup; relationships of the main part
    as (id, type suffix, target), overrides as (part, content type)."""
    types = ['<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
             '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
             'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
             '<Override PartName="/word/document.xml" ContentType="application/vnd.'
             'openxmlformats-officedocument.wordprocessingml.document.main+xml"/>']
    types += ['<Override PartName="/%s" ContentType="%s"/>' % o for o in overrides]
    types.append("</Types>")

    def rels(items):
        return ('<Relationships xmlns="%s">' % RELATIONSHIPS_URI + "".join(
            '<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (i, R_URI, kind, target)
            for i, kind, target in items) + "</Relationships>")

    out = {
        "[Content_Types].xml": "".join(types),
        "_rels/.rels": rels([("rId1", "officeDocument", "word/document.xml"),
                             *root_relationships]),
        "word/_rels/document.xml.rels": rels(relationships),
        "word/document.xml": ('<w:document xmlns:w="%s" xmlns:r="%s"><w:body>%s</w:body>'
                              "</w:document>" % (W_URI, R_URI, body)),
    }
    out.update(parts or {})
    return out


def relationship_targets(package, name):
    if name not in package.namelist():
        return []
    root = ElementTree.fromstring(package.read(name))
    return [r.get("Target") for r in root]


class WrappedTableTest(ScratchTestCase):
    def test_a_script_counts_and_fills_cells_and_rows_inside_controls(self):
        table = ('<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w="3000"/><w:gridCol w:w="3000"/>'
                 '<w:gridCol w:w="3000"/></w:tblGrid><w:tr>' + cell("a") +
                 '<w:sdt><w:sdtPr><w:alias w:val="control"/></w:sdtPr><w:sdtContent>' +
                 cell("b") + '</w:sdtContent></w:sdt><w:customXml w:element="x">' + cell("c") +
                 '</w:customXml></w:tr><w:sdt><w:sdtPr><w:alias w:val="rows"/></w:sdtPr>'
                 "<w:sdtContent><w:tr>" + cell("d") + "</w:tr></w:sdtContent></w:sdt>"
                 '<w:customXml w:element="y"><w:tr>' + cell("e") + "</w:tr></w:customXml>"
                 "</w:tbl><w:p/><w:sectPr/>")
        source = self.scratch.write("wrapped.docx", zip_bytes(docx_parts(table)))
        body = self.scratch.write("fill.js", """
var doc = Api.GetDocument();
var table = doc.GetElement(0);
var counts = [];
for (var r = 0; r < table.GetRowsCount(); r++) {
  var row = table.GetRow(r);
  counts.push(row.GetCellsCount());
  for (var c = 0; c < row.GetCellsCount(); c++) {
    var p = Api.CreateParagraph();
    p.AddText("r" + r + "c" + c);
    row.GetCell(c).GetContent().Push(p);
  }
}
var last = Api.CreateParagraph();
last.AddText("rows " + table.GetRowsCount() + " cells " + counts.join(","));
doc.Push(last);
""")
        out = self.scratch.path("filled.docx")
        result = self.scratch.run(body, "-i", source, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(out) as package:
            root = ElementTree.fromstring(package.read("word/document.xml"))
        body_node = root.find(W + "body")
        texts = [["".join(t.text for t in tc.iter(W + "t")) for tc in tr.iter(W + "tc")]
                 for tr in body_node.iter(W + "tr")]
        self.assertEqual(texts, [["ar0c0", "br0c1", "cr0c2"], ["dr1c0"], ["er2c0"]])
        # The controls stay where they were, around the cells and rows they held.
        saved_table = body_node.find(W + "tbl")
        self.assertEqual([child.tag[len(W):] for child in saved_table],
                         ["tblPr", "tblGrid", "tr", "sdt", "customXml"])
        self.assertEqual([child.tag[len(W):] for child in saved_table.find(W + "tr")],
                         ["tc", "sdt", "customXml"])
        self.assertEqual(saved_table.find(W + "sdt/" + W + "sdtPr/" + W + "alias").get(W + "val"),
                         "rows")
        paragraphs = ["".join(t.text or "" for t in p.iter(W + "t"))
                      for p in body_node.findall(W + "p")]
        self.assertEqual(paragraphs[-1], "rows 3 cells 3,1,1")
        if docx is not None:
            self.assertEqual(docx.Document(out).paragraphs[-1].text, "rows 3 cells 3,1,1")


class DamagedPartTest(ScratchTestCase):
    HEADER = ('<w:hdr xmlns:w="%s"><w:p><w:r><w:t>Header words</w:t></w:r></w:p>%s</w:hdr>'
              % (W_URI, FILLER))

    def package(self, theme, header=HEADER):
        body = ('<w:p><w:r><w:t>Body words</w:t></w:r></w:p><w:sectPr>'
                '<w:headerReference w:type="default" r:id="rId2"/></w:sectPr>')
        return zip_bytes(docx_parts(
            body,
            relationships=[("rId1", "theme", "theme/theme1.xml"), ("rId2", "header", "header1.xml")],
            overrides=[("word/theme/theme1.xml",
                        "application/vnd.openxmlformats-officedocument.theme+xml"),
                       ("word/header1.xml", "application/vnd.openxmlformats-officedocument."
                                            "wordprocessingml.header+xml"),
                       ("docProps/core.xml", "application/vnd.openxmlformats-package."
                                             "core-properties+xml")],
            root_relationships=[("rId2", "metadata/core-properties", "docProps/core.xml")],
            parts={"word/theme/theme1.xml": theme, "word/header1.xml": header,
                   "docProps/core.xml":
                       '<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/'
                       '2006/metadata/core-properties">%s</cp:coreProperties>' % FILLER}))

    def append(self, source, out):
        body = self.scratch.write("append.js", "var p = Api.CreateParagraph();\n"
                                  "p.AddText('Appended words');\nApi.GetDocument().Push(p);\n")
        result = self.scratch.run(body, "-i", source, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_damaged_entries_leave_nothing_naming_them(self):
        theme = '<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">%s' \
                "</a:theme>" % FILLER
        source = self.scratch.write("damaged.docx", self.package(theme))
        for name in ("word/theme/theme1.xml", "word/header1.xml", "docProps/core.xml"):
            damage_entry(source, name)
        out = self.scratch.path("saved.docx")
        self.append(source, out)
        with zipfile.ZipFile(out) as package:
            self.assertIsNone(package.testzip())
            names = set(package.namelist())
            self.assertEqual(names, {"[Content_Types].xml", "_rels/.rels", "word/document.xml",
                                     "word/_rels/document.xml.rels"})
            self.assertEqual(relationship_targets(package, "_rels/.rels"), ["word/document.xml"])
            self.assertEqual(relationship_targets(package, "word/_rels/document.xml.rels"), [])
            overrides = [o.get("PartName").lstrip("/") for o in
                         ElementTree.fromstring(package.read("[Content_Types].xml"))
                         if o.get("PartName")]
            self.assertEqual(overrides, ["word/document.xml"])
            self.assertNotIn(b"headerReference", package.read("word/document.xml"))
        if docx is not None:
            self.assertEqual([p.text for p in docx.Document(out).paragraphs],
                             ["Body words", "Appended words"])
        if SOFFICE is not None:
            run_soffice("txt", self.scratch.path("read"), [out], self.scratch.path("profile"),
                        self.scratch.path("home"))
            with open(self.scratch.path("read", "saved.txt"), encoding="utf-8-sig") as f:
                self.assertEqual(f.read().split("\n")[:2], ["Body words", "Appended words"])

    def test_a_theme_that_does_not_parse_is_kept_as_it_was(self):
        theme = b"<a:theme xmlns:a='urn:a'><unclosed>" + FILLER.encode()
        source = self.scratch.write("bad-theme.docx", self.package(theme))
        out = self.scratch.path("saved.docx")
        self.append(source, out)
        with zipfile.ZipFile(source) as before, zipfile.ZipFile(out) as after:
            for name in ("word/theme/theme1.xml", "word/header1.xml", "docProps/core.xml",
                         "word/_rels/document.xml.rels", "_rels/.rels"):
                self.assertEqual(after.read(name), before.read(name), name)
        if docx is not None:
            saved = docx.Document(out)
            self.assertEqual(saved.sections[0].header.paragraphs[0].text, "Header words")


if __name__ == "__main__":
    unittest.main()
