"""A corpus made at test time: .docx files written by LibreOffice (from flat
.fodt files written here) and by pandoc, and LibreOffice's .odt files of the
same, converted to HTML by loomrun and checked against what pandoc and
LibreOffice read from the same file: the words they see, and the pictures,
link targets and tables they count. Chromium must show every picture of the
page.

Each row names the words the document shows (every reader must see them,
and so must the page), the words no reader sees (deleted text, field
codes), and the pictures, links and tables the readers count. What the page
does not keep yet is listed in the row's `not_yet`, so that the readers are
still checked for it and the row can be tightened once the page keeps it."""
import base64
import json
import os
import re
import shutil
import signal
import subprocess
import unittest
import zipfile
from html.parser import HTMLParser
from xml.etree import ElementTree

from harness import ScratchTestCase, make_png
from test_html_page import chromium, shown_pictures

SOFFICE = shutil.which("soffice")
PANDOC = shutil.which("pandoc")

FODT_NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
    'xmlns:xlink="http://www.w3.org/1999/xlink" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:loext="urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0" '
    'office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text"')
OFFICE = "urn:oasis:names:tc:opendocument:xmlns:office:1.0"
TEXT = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
TABLE = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
DRAW = "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"


def frame(name, rgb, anchor="as-char", description=""):
    """A picture frame of an .fodt: a PNG of its own colour, so that no two
    pictures of a document share a part."""
    data = base64.b64encode(make_png(3, 2, rgb)).decode("ascii")
    return ('<draw:frame draw:name="%s" text:anchor-type="%s" svg:width="1cm" svg:height="1cm">'
            '<draw:image><office:binary-data>%s</office:binary-data></draw:image>'
            '<svg:desc>%s</svg:desc></draw:frame>' % (name, anchor, data, description))


def note(kind, identifier, text):
    return ('<text:note text:id="%s" text:note-class="%s"><text:note-citation>1</text:note-citation>'
            '<text:note-body><text:p>%s</text:p></text:note-body></text:note>'
            % (identifier, kind, text))


CHANGE_INFO = ("<office:change-info><dc:creator>A</dc:creator>"
               "<dc:date>2024-01-01T00:00:00</dc:date></office:change-info>")


class Row:
    def __init__(self, name, maker, source, words, absent=(), pictures=0, links=(), tables=0,
                 not_yet=(), unread=None):
        self.name = name
        self.maker = maker      # "libreoffice" (source: .fodt body), "pandoc" (markdown), "vml"
        self.source = source
        self.words = words      # shown: every reader and the page
        self.absent = absent    # seen by no reader, nor the page
        # links: the targets, in order.
        self.counts = {"pictures": pictures, "links": list(links), "tables": tables}
        # Words and counts the page does not keep yet; the readers are
        # still held to them. "odt:name" names it for the .odt only.
        self.not_yet = set(not_yet)
        # Words and counts a reader does not read: {reader: names}, as above.
        self.unread = unread or {}


def listed(names, document_type, name):
    return name in names or "%s:%s" % (document_type, name) in names


ROWS = [
    Row("notes", "libreoffice",
        "<text:p>Body alpha%s and%s end.</text:p>"
        % (note("footnote", "n1", 'Footnote bravo <text:a xlink:type="simple" '
                'xlink:href="https://example.com/noted.html">noted</text:a>'),
           note("endnote", "n2", "Endnote charlie")),
        words=["alpha", "bravo", "charlie", "noted"],
        links=["https://example.com/noted.html"]),
    Row("pictures", "libreoffice",
        "<text:p>Inline %s delta</text:p><text:p>%sAnchored echo</text:p>"
        % (frame("inline", (255, 0, 0), description="a red one"),
           frame("anchored", (0, 255, 0), anchor="paragraph")),
        words=["delta", "echo"], pictures=2),
    Row("text box", "libreoffice",
        '<text:p>Box foxtrot<draw:frame draw:name="box" text:anchor-type="paragraph" '
        'svg:width="5cm" svg:height="3cm"><draw:text-box><text:p>Boxed golf %s</text:p>'
        '</draw:text-box></draw:frame></text:p>' % frame("boxed", (0, 0, 255)),
        words=["foxtrot", "golf"], pictures=1,
        # pandoc reads neither the shape's text nor its fallback's.
        unread={"pandoc": {"golf", "pictures"}}),
    Row("content controls", "libreoffice",
        "<text:p>Before <loext:content-control>inside hotel</loext:content-control> after</text:p>"
        '<text:p>Picture <loext:content-control loext:picture="true">%s</loext:content-control>'
        " india</text:p>" % frame("controlled", (255, 255, 0)),
        words=["hotel", "india"], pictures=1,
        # pandoc's .odt reader skips a content control whole.
        unread={"pandoc": {"odt:hotel", "odt:pictures"}}),
    Row("comments", "libreoffice",
        "<text:p>Commented <office:annotation><dc:creator>A</dc:creator>"
        "<text:p>Remark</text:p></office:annotation>juliet</text:p>",
        words=["Commented", "juliet"]),
    Row("tracked changes", "libreoffice",
        "<text:tracked-changes>"
        '<text:changed-region text:id="c1"><text:deletion>%s<text:p>removed</text:p>'
        "</text:deletion></text:changed-region>"
        '<text:changed-region text:id="c2"><text:insertion>%s</text:insertion></text:changed-region>'
        "</text:tracked-changes>"
        '<text:p>Kept <text:change text:change-id="c1"/>kilo <text:change-start text:change-id="c2"/>'
        'lima<text:change-end text:change-id="c2"/></text:p>' % (CHANGE_INFO, CHANGE_INFO),
        words=["kilo", "lima"], absent=["removed"]),
    Row("merged cells", "libreoffice",
        '<table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>'
        '<table:table-row><table:table-cell table:number-rows-spanned="2"><text:p>tall mike</text:p>'
        '</table:table-cell><table:table-cell table:number-columns-spanned="2"><text:p>wide november'
        "</text:p></table:table-cell><table:covered-table-cell/></table:table-row>"
        "<table:table-row><table:covered-table-cell/><table:table-cell><text:p>oscar</text:p>"
        "</table:table-cell><table:table-cell><text:p>papa</text:p></table:table-cell>"
        "</table:table-row></table:table>",
        words=["mike", "november", "oscar", "papa"], tables=1),
    # LibreOffice writes a link with a fragment as a HYPERLINK field.
    Row("links", "libreoffice",
        '<text:p>See <text:a xlink:type="simple" xlink:href="#target">quebec</text:a>, '
        '<text:a xlink:type="simple" xlink:href="https://example.com/a.html">romeo</text:a> and '
        '<text:a xlink:type="simple" xlink:href="https://example.com/b.html#part">sierra</text:a>.'
        '</text:p><text:p><text:bookmark text:name="target"/>tango</text:p>',
        words=["quebec", "romeo", "sierra", "tango"], absent=["HYPERLINK"],
        links=["#target", "https://example.com/a.html", "https://example.com/b.html#part"]),
    Row("pandoc", "pandoc",
        "Para uniform[^1] with [victor](https://example.com/c.html#frag) and ![a blue one](blue.png).\n\n"
        "| whiskey | xray |\n|---|---|\n| yankee | zulu |\n\n[^1]: Note alpha.\n",
        words=["uniform", "victor", "whiskey", "xray", "yankee", "zulu", "Note"],
        pictures=1, links=["https://example.com/c.html#frag"], tables=1),
    Row("vml picture", "vml", "Shape ![vml](blue.png) bravo.\n",
        words=["Shape", "bravo"], pictures=1),
]


def words_of(text):
    return set(re.findall(r"\w+", text))


class PageReading(HTMLParser):
    """The page's text (outside style sheets), and its pictures (pictures and
    placeholders), links (note references and returns left out) and tables."""

    def __init__(self, html):
        super().__init__(convert_charrefs=True)
        self.text = []
        self.counts = {"pictures": 0, "links": [], "tables": 0}
        self.images = 0
        self._skip = 0
        self.feed(html)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag in ("style", "title", "script"):
            self._skip += 1
        elif tag == "img" or "picture-placeholder" in (attrs.get("class") or ""):
            self.counts["pictures"] += 1
            self.images += tag == "img"
        elif tag == "a" and attrs.get("href") and not (attrs.get("class") or "").startswith("note-"):
            self.counts["links"].append(attrs["href"])
        elif tag == "table":
            self.counts["tables"] += 1

    def handle_endtag(self, tag):
        if tag in ("style", "title", "script"):
            self._skip = max(0, self._skip - 1)

    def handle_data(self, data):
        if not self._skip:
            self.text.append(data)


def pandoc_reading(path):
    """The words pandoc sees in a .docx or .odt and what it counts, from its
    AST."""
    source_format = os.path.splitext(path)[1][1:]
    result = subprocess.run([PANDOC, "-f", source_format, "-t", "json", path], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=120, check=True)
    counts = {"pictures": 0, "links": [], "tables": 0}
    words = []

    def walk(node):
        if isinstance(node, dict):
            kind = node.get("t")
            if kind == "Image":
                counts["pictures"] += 1
            elif kind == "Link":
                counts["links"].append(node["c"][2][0])
            elif kind == "Table":
                counts["tables"] += 1
            if kind == "Str":
                words.append(node["c"])
            for value in node.values():
                walk(value)
        elif isinstance(node, list):
            for value in node:
                walk(value)
    walk(json.loads(result.stdout)["blocks"])
    return words_of(" ".join(words)), counts


def libreoffice_reading(path):
    """The words LibreOffice sees in a document it read (a flat .fodt it
    wrote), tracked deletions left out, and what it counts: frames with a
    picture, links, tables."""
    root = ElementTree.parse(path).getroot()
    text_root = root.find("{%s}body/{%s}text" % (OFFICE, OFFICE))
    deletions = {region.get("{%s}id" % TEXT)
                 for region in text_root.iter("{%s}changed-region" % TEXT)
                 if region.find("{%s}deletion" % TEXT) is not None}
    words = []
    open_deletions = set()

    def shown(text):
        if text and not open_deletions:
            words.append(text)

    def walk(node):
        if node.tag == "{%s}tracked-changes" % TEXT:
            return
        change = node.get("{%s}change-id" % TEXT)
        if node.tag == "{%s}change-start" % TEXT and change in deletions:
            open_deletions.add(change)
        elif node.tag == "{%s}change-end" % TEXT:
            open_deletions.discard(change)
        shown(node.text)
        for child in node:
            walk(child)
            shown(child.tail)
    walk(text_root)
    frames = [f for f in text_root.iter("{%s}frame" % DRAW) if f.find("{%s}image" % DRAW) is not None]
    counts = {"pictures": len(frames),
              "links": [link.get("{http://www.w3.org/1999/xlink}href")
                        for link in text_root.iter("{%s}a" % TEXT)],
              "tables": len(list(text_root.iter("{%s}table" % TABLE)))}
    return words_of(" ".join(words)), counts


def run_soffice(target_format, out_dir, sources, profile_dir, home_dir):
    """One bounded LibreOffice run with a profile of its own. Its launcher
    starts the office as a child: on a timeout the whole group ends. A
    failure raises RuntimeError."""
    office = subprocess.Popen(
        [SOFFICE, "-env:UserInstallation=file://" + profile_dir, "--headless", "--norestore",
         "--nolockcheck", "--convert-to", target_format, "--outdir", out_dir, *sources],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True,
        env=dict(os.environ, HOME=home_dir))
    try:
        _, errors = office.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        os.killpg(office.pid, signal.SIGKILL)
        office.communicate()
        raise RuntimeError("LibreOffice did not finish converting to %s" % target_format)
    if office.returncode != 0:
        raise RuntimeError("LibreOffice failed converting to %s: %s" % (target_format, errors))


def write_file(root, relative, data):
    full = os.path.join(root, relative)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data.encode("utf-8") if isinstance(data, str) else data)
    return full


def as_vml(path):
    """Turns the pandoc document's one DrawingML picture into VML."""
    with zipfile.ZipFile(path) as package:
        parts = {name: package.read(name) for name in package.namelist()}
    document = parts["word/document.xml"].decode("utf-8")
    identifier = re.search(r'<a:blip r:embed="([^"]+)"', document).group(1)
    document, replaced = re.subn(
        r"<w:drawing>.*?</w:drawing>",
        '<w:pict><v:shape id="vml1" style="width:30pt;height:20pt" alt="vml">'
        '<v:imagedata r:id="%s" o:title="vml"/></v:shape></w:pict>' % identifier,
        document, flags=re.S)
    if replaced != 1:
        raise RuntimeError("the pandoc document has %d pictures, not one" % replaced)
    for prefix, uri in (("v", "urn:schemas-microsoft-com:vml"),
                        ("o", "urn:schemas-microsoft-com:office:office")):
        if 'xmlns:%s="' % prefix not in document:
            document = document.replace("<w:document ",
                                        '<w:document xmlns:%s="%s" ' % (prefix, uri), 1)
    parts["word/document.xml"] = document.encode("utf-8")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for name, data in parts.items():
            package.writestr(name, data)


def make_corpus(root):
    """Writes every row's .docx under root, and for LibreOffice's rows an
    .odt too; returns [(row, path)]."""
    documents = []
    fodts = []
    blue = write_file(root, "work/blue.png", make_png(3, 2, (0, 0, 255)))
    for index, row in enumerate(ROWS):
        stem = "row%d" % index
        if row.maker == "libreoffice":
            fodts.append(write_file(
                root, "made/%s.fodt" % stem,
                '<?xml version="1.0" encoding="UTF-8"?>\n<office:document %s><office:body>'
                "<office:text>%s</office:text></office:body></office:document>"
                % (FODT_NAMESPACES, row.source)))
            documents.append((row, os.path.join(root, "docx", stem + ".docx")))
            documents.append((row, os.path.join(root, "odt", stem + "-odt.odt")))
            continue
        markdown = write_file(root, "work/%s.md" % stem, row.source)
        target = os.path.join(root, "docx", stem + ".docx")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        subprocess.run([PANDOC, markdown, "-o", target], cwd=os.path.dirname(blue),
                       check=True, timeout=120)
        if row.maker == "vml":
            as_vml(target)
        documents.append((row, target))
    profile, home = os.path.join(root, "libreoffice-profile"), os.path.join(root, "home")
    run_soffice("docx", os.path.join(root, "docx"), fodts, profile, home)
    run_soffice("odt", os.path.join(root, "odt"), fodts, profile, home)
    for fodt in fodts:
        stem = os.path.splitext(os.path.basename(fodt))[0]
        os.rename(os.path.join(root, "odt", stem + ".odt"),
                  os.path.join(root, "odt", stem + "-odt.odt"))
    return documents


@unittest.skipUnless(SOFFICE and PANDOC, "LibreOffice or pandoc is not installed")
class CorpusTest(ScratchTestCase):
    def test_the_page_shows_what_pandoc_and_libreoffice_read(self):
        documents = make_corpus(self.scratch.path("corpus"))
        run_soffice("fodt", self.scratch.path("read"), [path for _, path in documents],
                    self.scratch.path("corpus", "libreoffice-profile"),
                    self.scratch.path("corpus", "home"))
        for row, path in documents:
            document_type = os.path.splitext(path)[1][1:]
            with self.subTest(row=row.name, document=os.path.basename(path)):
                page_path = self.scratch.path("pages", os.path.basename(path) + ".html")
                os.makedirs(os.path.dirname(page_path), exist_ok=True)
                result = self.scratch.run("-conv", "-i", path, "-o", page_path)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(page_path, encoding="utf-8") as f:
                    page = PageReading(f.read())
                readings = {
                    "pandoc": pandoc_reading(path),
                    "LibreOffice": libreoffice_reading(self.scratch.path(
                        "read", os.path.splitext(os.path.basename(path))[0] + ".fodt")),
                }
                for reader, (words, counts) in readings.items():
                    unread = row.unread.get(reader, set())
                    for word in row.words:
                        if not listed(unread, document_type, word):
                            self.assertIn(word, words, "%s does not see it" % reader)
                    for word in row.absent:
                        self.assertNotIn(word, words, "%s sees it" % reader)
                    for kind, count in row.counts.items():
                        if not listed(unread, document_type, kind):
                            self.assertEqual(counts[kind], count, "%s's %s" % (reader, kind))
                page_words = words_of(" ".join(page.text))
                for word in row.words:
                    if not listed(row.not_yet, document_type, word):
                        self.assertIn(word, page_words, page.text)
                for word in row.absent:
                    self.assertNotIn(word, page_words, page.text)
                for kind, count in row.counts.items():
                    if not listed(row.not_yet, document_type, kind):
                        self.assertEqual(page.counts[kind], count, kind)
                if page.images and chromium():
                    self.assertEqual(self.shown_in_browser(page_path), page.images)

    def shown_in_browser(self, page_path):
        """How many of the page's pictures Chromium decodes and shows."""
        result, shown = shown_pictures(page_path)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIsNotNone(shown, result.stdout[:300])
        return shown


if __name__ == "__main__":
    unittest.main()
