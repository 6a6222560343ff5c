"""Independent readers (python3-docx, pandoc) agree with what the model writes.

usage: check_readers.py <inkvane_model_sample> <scratch directory>
"""
import os
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile
import zlib

import docx
from docx.shared import Pt, RGBColor
from docx.enum.text import WD_ALIGN_PARAGRAPH

SAMPLE = None
SCRATCH = None


def tiny_png(path, width=4, height=2):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"\xff\x00\x00" * width for _ in range(height))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    with open(path, "wb") as out:
        out.write(data)


def run_sample(*args):
    subprocess.run([SAMPLE, *args], check=True)


def pandoc_plain(path):
    return subprocess.run(["pandoc", "-f", "docx", "-t", "plain", "--wrap=none", path],
                          check=True, capture_output=True, text=True).stdout


def describe(document):
    """What a reader sees: paragraph texts with styles and run formatting, table cells."""
    paragraphs = [(p.style.name, p.text,
                   [(r.text, r.bold, r.italic, r.underline) for r in p.runs])
                  for p in document.paragraphs]
    tables = [[[c.text for c in row.cells] for row in t.rows] for t in document.tables]
    headers = [[p.text for p in s.header.paragraphs] for s in document.sections]
    return paragraphs, tables, headers


class GeneratedDocument(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.picture = os.path.join(SCRATCH, "red.png")
        tiny_png(cls.picture)
        cls.path = os.path.join(SCRATCH, "sample.docx")
        run_sample("sample", cls.path, cls.picture)
        cls.document = docx.Document(cls.path)

    def test_paragraphs_and_formatting(self):
        paragraphs = self.document.paragraphs
        self.assertEqual(paragraphs[0].text, "Quarterly Report")
        self.assertEqual(paragraphs[0].style.name, "Heading 1")
        formatted = paragraphs[1]
        self.assertEqual(formatted.alignment, WD_ALIGN_PARAGRAPH.JUSTIFY)
        self.assertEqual(formatted.paragraph_format.space_before, Pt(12))
        self.assertEqual(formatted.paragraph_format.space_after, Pt(3))
        self.assertEqual(formatted.paragraph_format.left_indent, Pt(36))
        bold, italic = formatted.runs
        self.assertEqual(bold.text, "Bold red ")
        self.assertTrue(bold.bold)
        self.assertEqual(bold.font.color.rgb, RGBColor(0xFF, 0, 0))
        self.assertEqual(bold.font.size, Pt(14))
        self.assertTrue(italic.italic)
        self.assertTrue(italic.underline)
        self.assertEqual([p.text for p in paragraphs[2:4]], ["Apples", "Pears"])
        self.assertEqual(paragraphs[6].text, "BellText")
        self.assertEqual(paragraphs[7].text, "\u00abCustomer\u00bb")

    def test_table(self):
        self.assertEqual(len(self.document.tables), 1)
        table = self.document.tables[0]
        self.assertEqual([[c.text for c in row.cells] for row in table.rows],
                         [["Name", "Qty", "Price"], ["Widget", "4", "9.50"]])
        self.assertEqual(table.style.name, "Table Grid")

    def test_pictures_are_stored_once_and_sized(self):
        shapes = self.document.inline_shapes
        self.assertEqual(len(shapes), 2)
        self.assertEqual((shapes[0].width, shapes[0].height), (1800000, 1080000))
        with zipfile.ZipFile(self.path) as package:
            media = [n for n in package.namelist() if n.startswith("word/media/")]
            self.assertEqual(len(media), 1)
            with open(self.picture, "rb") as original:
                self.assertEqual(package.read(media[0]), original.read())

    def test_header_and_footer(self):
        section = self.document.sections[0]
        self.assertEqual([p.text for p in section.header.paragraphs], ["Company Header"])
        self.assertEqual([p.text for p in section.footer.paragraphs], ["Page 1 of 1"])
        self.assertTrue(section.different_first_page_header_footer)
        self.assertEqual([p.text for p in section.first_page_header.paragraphs], ["First Header"])
        self.assertEqual([p.text for p in section.even_page_header.paragraphs], ["Even Header"])
        self.assertTrue(self.document.settings.odd_and_even_pages_header_footer)

    def test_pandoc_reads_the_same_text(self):
        text = pandoc_plain(self.path)
        for expected in ["Quarterly Report", "Bold red italic underlined", "Widget", "9.50",
                         "Apples", "Pears", "\u00abCustomer\u00bb"]:
            self.assertIn(expected, text)


class RoundTrip(unittest.TestCase):
    def round_trip(self, source):
        target = source.replace(".docx", ".saved.docx")
        run_sample("roundtrip", source, target)
        return target

    def test_python_docx_document_keeps_its_content(self):
        source = os.path.join(SCRATCH, "from-python-docx.docx")
        document = docx.Document()
        document.add_heading("Made elsewhere", level=1)
        paragraph = document.add_paragraph("plain ")
        paragraph.add_run("bold").bold = True
        paragraph.add_run(" and ")
        paragraph.add_run("italic").italic = True
        document.add_paragraph("Item one", style="List Bullet")
        table = document.add_table(rows=2, cols=2)
        for r, row in enumerate(table.rows):
            for c, cell in enumerate(row.cells):
                cell.text = "r%dc%d" % (r, c)
        document.sections[0].header.paragraphs[0].text = "Header text"
        document.core_properties.title = "Kept title"
        document.save(source)
        target = self.round_trip(source)
        self.assertEqual(describe(docx.Document(target)), describe(docx.Document(source)))
        self.assertEqual(docx.Document(target).core_properties.title, "Kept title")
        self.assertEqual(pandoc_plain(target), pandoc_plain(source))

    def test_pandoc_document_keeps_its_content(self):
        markdown = os.path.join(SCRATCH, "source.md")
        with open(markdown, "w", encoding="utf-8") as out:
            out.write("# Title here\n\nSome *emphasis* and **strong** text, "
                      "[a link](http://example.com) and \u0416\u0438\u0437\u043d\u044c.\n\n"
                      "1. first\n2. second\n\n| A | B |\n|---|---|\n| 1 | 2 |\n")
        source = os.path.join(SCRATCH, "from-pandoc.docx")
        subprocess.run(["pandoc", markdown, "-o", source], check=True)
        target = self.round_trip(source)
        self.assertEqual(pandoc_plain(target), pandoc_plain(source))
        self.assertEqual(describe(docx.Document(target)), describe(docx.Document(source)))
        # Parts the model does not edit are kept byte for byte.
        with zipfile.ZipFile(source) as before, zipfile.ZipFile(target) as after:
            for name in before.namelist():
                if name.startswith("word/document") or name.endswith(".rels") or "Content_Types" in name:
                    continue
                if name in ("word/styles.xml", "word/numbering.xml", "word/settings.xml"):
                    continue
                self.assertEqual(before.read(name), after.read(name), name)

    def test_a_large_document_keeps_every_paragraph(self):
        # Large enough to be written and deflated in pieces on several threads.
        source = os.path.join(SCRATCH, "large.docx")
        docx.Document().save(source)
        with zipfile.ZipFile(source) as package:
            parts = {name: package.read(name) for name in package.namelist()}
        main = parts["word/document.xml"].decode("utf-8")
        texts = ["Paragraph %d of many, \u00e9 & <more> text" % i for i in range(12000)]
        body = "".join('<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve">%s</w:t></w:r></w:p>'
                       % t.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
                       for t in texts)
        start = main.index("<w:body>") + len("<w:body>")
        parts["word/document.xml"] = (main[:start] + body + main[start:]).encode("utf-8")
        with zipfile.ZipFile(source, "w", zipfile.ZIP_DEFLATED) as package:
            for name, data in parts.items():
                package.writestr(name, data)
        target = self.round_trip(source)
        with zipfile.ZipFile(target) as package:
            self.assertIsNone(package.testzip())
            self.assertGreater(len(package.read("word/document.xml")), 1 << 20)
        saved = docx.Document(target)
        self.assertEqual([p.text for p in saved.paragraphs][:len(texts)], texts)
        self.assertTrue(all(p.runs[0].bold for p in saved.paragraphs[:len(texts)]))

    def test_plain_text_export(self):
        source = os.path.join(SCRATCH, "for-text.docx")
        document = docx.Document()
        document.add_paragraph("First line")
        document.add_paragraph("\u0412\u0442\u043e\u0440\u0430\u044f")
        table = document.add_table(rows=1, cols=2)
        table.rows[0].cells[0].text = "left"
        table.rows[0].cells[1].text = "right"
        document.add_paragraph("After")
        document.save(source)
        target = os.path.join(SCRATCH, "for-text.txt")
        run_sample("text", source, target)
        with open(target, encoding="utf-8") as text:
            self.assertEqual(text.read(), "First line\n\u0412\u0442\u043e\u0440\u0430\u044f\nleft\nright\nAfter\n")


if __name__ == "__main__":
    SAMPLE = sys.argv[1]
    SCRATCH = sys.argv[2]
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    unittest.main(argv=[sys.argv[0], "-v"])
