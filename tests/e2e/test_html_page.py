"""The converter's web pages: read back with the standard library's HTML
parser (used by the conversion tests too), and opened in headless Chromium,
whose DOM must hold the document's headings, table, picture and text."""
import base64
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zlib
from html.parser import HTMLParser

from harness import ScratchTestCase, make_png

BLOCKS = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li"}


class Page(HTMLParser):
    """Block elements in document order with their own text (a list item's
    text stops at its nested list), tables as rows of cell texts, pictures'
    sources, and the title."""

    def __init__(self, html):
        super().__init__(convert_charrefs=True)
        self.blocks = []   # [tag, text], in the order the blocks open
        self.tables = []
        self.images = []
        self.title = ""
        self._skip = 0
        self._in_title = False
        self._open = []    # indexes into blocks
        self._cells = []
        self.feed(html)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("style", "script"):
            self._skip += 1
        elif tag == "title":
            self._in_title = True
        elif tag in BLOCKS:
            self.blocks.append([tag, ""])
            self._open.append(len(self.blocks) - 1)
        elif tag in ("ul", "ol") and self._open:
            self._open.append(None)  # text inside belongs to the nested items
        elif tag == "br":
            self._text("\n")
        elif tag == "img":
            self.images.append(attrs.get("src", ""))
        elif tag == "table":
            self.tables.append([])
        elif tag == "tr" and self.tables:
            self.tables[-1].append([])
        elif tag in ("td", "th"):
            self._cells.append("")

    def handle_endtag(self, tag):
        if tag in ("style", "script"):
            self._skip = max(0, self._skip - 1)
        elif tag == "title":
            self._in_title = False
        elif (tag in BLOCKS or tag in ("ul", "ol")) and self._open:
            self._open.pop()
        elif tag in ("td", "th") and self._cells and self.tables and self.tables[-1]:
            self.tables[-1][-1].append(self._cells.pop().strip())

    def handle_data(self, data):
        if self._skip:
            return
        if self._in_title:
            self.title += data
        else:
            self._text(data)

    def _text(self, data):
        if self._open and self._open[-1] is not None:
            self.blocks[self._open[-1]][1] += data
        if self._cells:
            self._cells[-1] += data

    def texts(self):
        return [text for _, text in self.blocks]

    def tagged(self, tag):
        return [text for t, text in self.blocks if t == tag]


def data_uri_bytes(src):
    """The bytes of a base64 data: URI, or None."""
    if not src.startswith("data:") or ";base64," not in src:
        return None
    return base64.b64decode(src.split(",", 1)[1])


def docx_texts(path):
    """The document's text as an independent reader sees it: body paragraphs
    and, for tables, every cell's paragraphs row by row, in body order."""
    import docx
    from docx.oxml.ns import qn
    document = docx.Document(path)
    texts = []

    def walk(container):
        for child in container.iterchildren():
            if child.tag == qn("w:p"):
                texts.append("".join(t.text or "" for t in child.iter(qn("w:t"))))
            elif child.tag == qn("w:tbl"):
                for row in child.iterchildren(qn("w:tr")):
                    for cell in row.iterchildren(qn("w:tc")):
                        walk(cell)
    walk(document.element.body)
    return texts


def chromium():
    for name in ("chromium", "chromium-browser"):
        found = shutil.which(name)
        if found:
            return found
    return None


def run_chromium(args, timeout=120):
    profile = tempfile.mkdtemp(prefix="loomrun-chromium-")
    try:
        argv = [chromium(), "--headless", "--disable-gpu", "--no-first-run",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            argv.append("--no-sandbox")
        return subprocess.run(argv + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
    finally:
        shutil.rmtree(profile, ignore_errors=True)


def shown_pictures(page_path):
    """Chromium's run on the page with a probe added, and how many of the
    page's pictures it decodes and shows (None when the probe did not run)."""
    with open(page_path, encoding="utf-8") as f:
        page = f.read()
    probe = page_path + ".probe.html"
    with open(probe, "w", encoding="utf-8") as f:
        f.write(page.replace(
            "</body>",
            "<script>window.addEventListener('load', () => {document.documentElement"
            ".setAttribute('data-shown', [...document.images].filter(image => "
            "image.complete && image.naturalWidth > 0).length);});</script></body>"))
    result = run_chromium(["--dump-dom", "file://" + probe])
    shown = re.search(rb'data-shown="(\d+)"', result.stdout)
    return result, int(shown.group(1)) if shown else None


def png_pixels(data):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


class HtmlPageInBrowserTest(ScratchTestCase):
    """One document, converted once, opened twice: for its DOM and for a
    screenshot."""

    def setUp(self):
        super().setUp()
        if not chromium():
            self.skipTest("chromium is not installed")
        import docx
        from docx.shared import Pt
        picture = self.scratch.write("red.png", make_png(120, 60, (255, 0, 0)))
        document = docx.Document()
        document.add_heading("Quarterly report", 1)
        paragraph = document.add_paragraph("Figures are ")
        paragraph.add_run("final").bold = True
        paragraph.add_run(" & <checked>.")
        document.add_heading("Regions", 2)
        table = document.add_table(rows=3, cols=2)
        for r, row in enumerate([("Region", "Sales"), ("North", "120"), ("South", "95")]):
            for c, text in enumerate(row):
                table.cell(r, c).text = text
        document.add_picture(picture)
        document.add_paragraph("Closing line").runs[0].font.size = Pt(14)
        self.source = self.scratch.write("report.docx", b"")
        document.save(self.source)
        self.page = self.scratch.path("report.html")
        result = self.scratch.run("-conv", "-i", self.source, "-o", self.page)
        self.assertEqual(result.returncode, 0, result.stderr)

    def test_dom_and_screenshot_show_the_document(self):
        dom = run_chromium(["--dump-dom", "file://" + self.page])
        self.assertEqual(dom.returncode, 0, dom.stderr[-2000:])
        page = Page(dom.stdout.decode("utf-8"))
        self.assertEqual(page.tagged("h1"), ["Quarterly report"])
        self.assertEqual(page.tagged("h2"), ["Regions"])
        self.assertEqual(page.tables, [[["Region", "Sales"], ["North", "120"], ["South", "95"]]])
        self.assertEqual(len(page.images), 1)
        png = data_uri_bytes(page.images[0])
        self.assertIsNotNone(png, page.images[0][:80])
        self.assertEqual(png_pixels(png)[:2], (120, 60))
        # The page's text, block by block, is the document's text.
        self.assertEqual([t for t in page.texts() if t != ""],
                         [t for t in docx_texts(self.source) if t != ""])

        shot = self.scratch.path("shot.png")
        result = run_chromium(["--screenshot=" + shot, "--window-size=900,1200",
                               "--hide-scrollbars", "file://" + self.page])
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        with open(shot, "rb") as f:
            width, height, rows = png_pixels(f.read())
        red = sum(1 for row in rows for px in row if px[0] > 200 and px[1] < 60 and px[2] < 60)
        # The 120x60 picture is drawn (at least most of it, whatever the scale).
        self.assertGreater(red, 120 * 60 * 0.8)


if __name__ == "__main__":
    unittest.main()
