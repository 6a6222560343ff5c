"""Hostile input through the built loomrun on the stand-in suite: zip bombs,
absurd nesting, packages with parts missing, invalid UTF-8 in every text
input, a 200 MB line, deeply nested JSON, template paths made to break the
generated script, and picture paths that are no pictures. Each case states
what a user sees: the message, the exit status, the output or that there is
none. Every run has a ceiling on its memory (address space, or the
sanitizer's own limits in an instrumented build) and on its CPU time, so a
run that would grow or spin without end fails its test instead of the
machine.

The small hostile files are in tests/data/hostile/; they are rewritten with
`python3 test_hostile.py --write-fixtures <folder>`. Big inputs are made at
test time, once per test class, and deleted at its end.
"""
import io
import json
import os
import re
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

from harness import FIXED_TIME, SOURCE_DIR, TemporaryDirTestCase, sanitized_build, zip_bytes

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Default Extension="png" ContentType="image/png"/>'
    '<Override PartName="/word/document.xml" ContentType="application/'
    'vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>')


def package_relationships(target="word/document.xml"):
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="%s"/></Relationships>'
            % (R_NS, target))


def document_xml(body):
    return ('<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="%s" xmlns:r="%s">'
            '<w:body>%s</w:body></w:document>' % (W_NS, R_NS, body))


def paragraph(text):
    return '<w:p><w:r><w:t xml:space="preserve">%s</w:t></w:r></w:p>' % text


def docx_parts(body):
    return {"[Content_Types].xml": CONTENT_TYPES,
            "_rels/.rels": package_relationships(),
            "word/document.xml": document_xml(body)}


def zeros_deflated(pieces, piece=1 << 24):
    """A raw deflate stream of `pieces` x `piece` zero bytes, with its CRC.
    Every flushed piece of zeros deflates to the same bytes, so the stream is
    one piece's output repeated: gigabytes cost a few megabytes and no time."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    zeros = b"\0" * piece
    first = compressor.compress(zeros) + compressor.flush(zlib.Z_FULL_FLUSH)
    middle = compressor.compress(zeros) + compressor.flush(zlib.Z_FULL_FLUSH)
    end = compressor.flush()
    crc = 0
    for _ in range(pieces):
        crc = zlib.crc32(zeros, crc)
    return first + middle * (pieces - 1) + end, crc


def zip_with_raw_entry(parts, name, raw, crc, size, claimed_size=None):
    """A zip of `parts` followed by one deflated entry given as a raw stream;
    its headers state `claimed_size` (default: the true `size`)."""
    archive = zip_bytes(parts)
    end = archive.rfind(b"PK\x05\x06")
    count, directory_size, directory_offset = struct.unpack("<HII", archive[end + 10:end + 20])
    body = archive[:directory_offset]
    directory = archive[directory_offset:directory_offset + directory_size]
    stated = size if claimed_size is None else claimed_size
    encoded = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034b50, 20, 0, 8, 0, 0, crc, len(raw), stated,
                        len(encoded), 0) + encoded
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014b50, 20, 20, 0, 8, 0, 0, crc, len(raw),
                          stated, len(encoded), 0, 0, 0, 0, 0, len(body)) + encoded
    body += local + raw
    directory += central
    return body + directory + struct.pack("<IHHHHIIH", 0x06054b50, 0, 0, count + 1, count + 1,
                                          len(directory), len(body), 0)


def repeated_body_docx(unit, count, chunk_units=1 << 16):
    """A docx whose body is `unit` (bytes) `count` times, deflated without
    ever holding the body: flushed chunks of whole units deflate alike."""
    head = document_xml("").encode().split(b"</w:body>")[0]
    tail = b"</w:body></w:document>"
    chunk = unit * chunk_units
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    first = compressor.compress(head + chunk) + compressor.flush(zlib.Z_FULL_FLUSH)
    middle = compressor.compress(chunk) + compressor.flush(zlib.Z_FULL_FLUSH)
    end = compressor.compress(tail) + compressor.flush()
    chunks = count // chunk_units
    crc = zlib.crc32(head + chunk)
    for _ in range(chunks - 1):
        crc = zlib.crc32(chunk, crc)
    crc = zlib.crc32(tail, crc)
    size = len(head) + len(chunk) * chunks + len(tail)
    parts = {k: v for k, v in docx_parts("").items() if k != "word/document.xml"}
    return zip_with_raw_entry(parts, "word/document.xml",
                              first + middle * (chunks - 1) + end, crc, size)


ODT_NAMESPACES = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
                  'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"')


def odt_bytes(content_body):
    """An odt package whose content.xml holds `content_body` (bytes) as text."""
    content = (b'<?xml version="1.0" encoding="UTF-8"?><office:document-content '
               + ODT_NAMESPACES.encode() + b'><office:body><office:text>' + content_body
               + b'</office:text></office:body></office:document-content>')
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(zipfile.ZipInfo("mimetype", FIXED_TIME),
                         "application/vnd.oasis.opendocument.text")
        entry = zipfile.ZipInfo("content.xml", FIXED_TIME)
        entry.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(entry, content)
    return buffer.getvalue()


# Bytes that are no UTF-8: a lone continuation pair, a lead byte without its
# follower, an encoded surrogate, an overlong slash and a five-byte form.
INVALID_UTF8 = b"\xff\xfe \xc3( \xed\xa0\x80 \xc0\xaf \xf8\x88\x80\x80\x80"
MEDIA_RELATIONSHIPS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId9" Type="%s/image" Target="media/gone.png"/></Relationships>' % R_NS)
PICTURE_PARAGRAPH = (
    '<w:p><w:r><w:drawing><wp:inline xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/'
    'wordprocessingDrawing"><wp:extent cx="360000" cy="360000"/><wp:docPr id="1" name="p"/>'
    '<a:graphic xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
    '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture">'
    '<pic:pic xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture">'
    '<pic:nvPicPr><pic:cNvPr id="1" name="p"/><pic:cNvPicPr/></pic:nvPicPr>'
    '<pic:blipFill><a:blip r:embed="rId9"/></pic:blipFill><pic:spPr/></pic:pic>'
    '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>')


def small_fixtures():
    """name -> bytes of every committed hostile file."""
    fixtures = {}
    ok = docx_parts(paragraph("Helo wrld"))
    fixtures["missing_document.docx"] = zip_bytes(
        {k: v for k, v in ok.items() if k != "word/document.xml"})
    fixtures["missing_content_types.docx"] = zip_bytes(
        {k: v for k, v in ok.items() if k != "[Content_Types].xml"})
    fixtures["missing_main_target.docx"] = zip_bytes(
        dict(ok, **{"_rels/.rels": package_relationships("word/elsewhere.xml")}))
    fixtures["missing_media.docx"] = zip_bytes(dict(
        ok, **{"word/document.xml": document_xml(paragraph("Helo") + PICTURE_PARAGRAPH
                                                 + paragraph("after")),
               "word/_rels/document.xml.rels": MEDIA_RELATIONSHIPS}))
    # 100,000 nested elements in the body, and as many in an odt text.
    fixtures["nested_100k.docx"] = zip_bytes(docx_parts(
        paragraph("Helo") + "<w:sdt><w:sdtContent>" * 50000 + paragraph("deep")
        + "</w:sdtContent></w:sdt>" * 50000))
    fixtures["nested_100k.odt"] = odt_bytes(
        b"<text:p>Helo</text:p>" + b"<text:section>" * 100000 + b"<text:p>deep</text:p>"
        + b"</text:section>" * 100000)
    # An entry whose headers say 1000 bytes while its data inflate to 1 MiB.
    raw, crc = zeros_deflated(1, 1 << 20)
    fixtures["lying_size.docx"] = zip_with_raw_entry(
        {k: v for k, v in ok.items() if k != "word/document.xml"},
        "word/document.xml", raw, crc, 1 << 20, claimed_size=1000)

    bad = INVALID_UTF8
    fixtures["invalid_utf8_value.json"] = (
        b'{"content": [{"type": "paragraph", "text": "bad ' + bad + b' end"}]}')
    fixtures["invalid_utf8_key.json"] = (
        b'{"content": [{"type": "paragraph", "text": "fine"}], "k\xff\xfe": []}')
    fixtures["invalid_utf8.txt"] = b"Helo " + bad + b" wrld\nlast lin\xe9 here\n"
    fixtures["invalid_utf8.html"] = (b"<html><head><meta charset=\"utf-8\"></head><body><p>Helo "
                                     + bad + b" wrld</p></body></html>")
    fixtures["invalid_utf8.odt"] = odt_bytes(b"<text:p>Helo " + bad + b" wrld</text:p>")
    fixtures["invalid_utf8.docx"] = zip_bytes(dict(ok, **{"word/document.xml": (
        document_xml(paragraph("Helo %s wrld")).encode().replace(b"%s", bad))}))
    fixtures["invalid_utf8_ignore.txt"] = b"wrld\n" + bad + b"\nHelo\xff\n"
    fixtures["invalid_utf8_literal.js"] = (
        b"var p = Api.CreateParagraph(); p.AddText('kept " + bad + b" text');\n"
        b"Api.GetDocument().Push(p);\n")
    fixtures["invalid_utf8_garbage.js"] = b"\xff\xfe(((" + bad + b"\n"
    return fixtures


# ------------------------------------------------------------------ runs

DATA_DIR = os.path.join(
    SOURCE_DIR or os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."),
    "tests", "data", "hostile")
MIB = 1 << 20
GIB = 1 << 30
HANG_GUARD = 900  # seconds of wall time before a run counts as hung


SANITIZED = sanitized_build()


class Outcome:
    def __init__(self, status, stdout, stderr, peak_mib):
        self.status, self.stdout, self.stderr, self.peak_mib = status, stdout, stderr, peak_mib

    def __repr__(self):
        return "status %s, %d MiB, stdout %r, stderr %r" % (
            self.status, self.peak_mib, self.stdout[:300], self.stderr[:600])


ENGINE_ADDRESS_RESERVE = 6 * GIB


def run_bounded(scratch, env, *args, memory=2 * GIB, cpu_seconds=600):
    """Runs the scratch loomrun on the scratch suite, env added to its
    environment, with a ceiling on its memory (its own and its children's)
    and CPU time; returns an Outcome with the peak resident size of the run
    and the converter it waited for."""
    env = dict(env)
    if SANITIZED:
        # The sanitizer reserves terabytes of address space, so its own
        # limits stand in for RLIMIT_AS: an allocation past the ceiling, or
        # a resident size past twice it, ends the run with its report.
        megabytes = memory // MIB
        options = "allocator_may_return_null=1:max_allocation_size_mb=%d:hard_rss_limit_mb=%d" % (
            megabytes, 2 * megabytes)
        env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS"), options]))

    # The script engine reserves address space it never touches when it
    # starts (about 5.5 GiB; it cannot start in 5 GiB), so a run that starts
    # it gets that reserve on top of its ceiling.
    space = memory
    if not any(arg in ("-conv", "-grammar_ignore_add", "-grammar_ignore_del", "-grammar_ignore_get")
               for arg in args):
        space += ENGINE_ADDRESS_RESERVE

    def limit():
        resource.setrlimit(resource.RLIMIT_CPU, (cpu_seconds, cpu_seconds))
        if not SANITIZED:
            resource.setrlimit(resource.RLIMIT_AS, (space, space))

    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = scratch.start(*args, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                preexec_fn=limit, start_new_session=True)
        waited = 0.0
        while True:
            pid, status, usage = os.wait4(process.pid, os.WNOHANG)
            if pid:
                break
            if waited > HANG_GUARD:
                os.killpg(process.pid, signal.SIGKILL)
                pid, status, usage = os.wait4(process.pid, 0)
                raise AssertionError("the run did not finish: %r" % (args,))
            waited += 0.05
            time.sleep(0.05)
        process.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        return Outcome(process.returncode, out.read(), err.read(), usage.ru_maxrss // 1024)


def fixture(name):
    return os.path.join(DATA_DIR, name)


def document_text(path):
    """The text of every w:t of a .docx, paragraph by paragraph."""
    with zipfile.ZipFile(path) as archive:
        xml = archive.read("word/document.xml").decode("utf-8")
    paragraphs = re.findall(r"<w:p[ >].*?</w:p>|<w:p/>", xml, re.S)
    return ["".join(re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", p)) for p in paragraphs]


def report_words(outcome):
    """(line, col, word) of each entry of a spell report."""
    return [(entry["line"], entry["col"], entry["word"])
            for entry in json.loads(outcome.stdout.decode("utf-8"))]


class HostileTestCase(TemporaryDirTestCase):
    """A fresh scratch per test, its runs with a temporary directory of
    their own."""

    def run_tool(self, *args, **limits):
        return run_bounded(self.scratch, self.env, *args, **limits)

    def out(self, name):
        return self.scratch.path("work", name)

    def assertNothingLeft(self, *outputs):
        for output in outputs:
            self.assertFalse(os.path.lexists(output), "%s was written" % output)
        self.assertTemporaryEmpty("a temporary file is left")

    def assertRefusedDocument(self, source, reason):
        """The spell check and -conv both refuse `source`, naming `reason`."""
        checked = self.run_tool("-grammar_check", "-i", source)
        self.assertEqual(checked.status, 1, checked)
        self.assertEqual(checked.stdout, b"", checked)
        self.assertIn(reason.encode(), checked.stderr)
        self.assertIn(b"OpenFile failed (3): " + source.encode() + b"\n", checked.stderr)
        for target in ("out.html", "out.docx", "out.txt"):
            converted = self.run_tool("-conv", "-i", source, "-o", self.out(target))
            self.assertEqual(converted.status, 2, converted)
            self.assertIn(reason.encode(), converted.stderr)
            self.assertNothingLeft(self.out(target))
        return checked


# ------------------------------------------------------------------ cases

class ZipBombTest(HostileTestCase):
    """A docx of 4 MB whose document.xml inflates to almost 4 GiB of zeros,
    and a committed one whose entry says 1000 bytes and inflates to 1 MiB:
    refused from the headers, or at the first byte past what they claim,
    never inflated in full."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="loomrun-hostile-bomb-")
        raw, crc = zeros_deflated(255)  # 255 x 16 MiB: 4080 MiB
        parts = {k: v for k, v in docx_parts("").items() if k != "word/document.xml"}
        cls.bomb = os.path.join(cls.folder, "bomb.docx")
        with open(cls.bomb, "wb") as f:
            f.write(zip_with_raw_entry(parts, "word/document.xml", raw, crc, 255 << 24))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_bomb_is_refused_by_spell_check_and_conversion(self):
        self.assertLess(os.path.getsize(self.bomb), 5 * MIB)
        outcome = self.assertRefusedDocument(
            self.bomb, "zip entry word/document.xml would inflate past the size limit")
        self.assertLess(outcome.peak_mib, 512)

    def test_bomb_as_template_is_refused_and_nothing_is_saved(self):
        source = self.scratch.write("work/fill.json", json.dumps(
            {"template": self.bomb, "items": [{"type": "paragraph", "text": "x"}]}))
        outcome = self.run_tool("-i", source, "-o", self.out("filled.docx"))
        self.assertEqual(outcome.status, 2, outcome)
        self.assertEqual(outcome.stdout, b"Run(template script) -> 0\n")
        self.assertIn(b"would inflate past the size limit", outcome.stderr)
        self.assertNothingLeft(self.out("filled.docx"))

    def test_entry_larger_than_its_header_says_is_refused_as_damaged(self):
        self.assertRefusedDocument(fixture("lying_size.docx"),
                                   "zip entry word/document.xml is damaged")


class RepeatedElementsTest(HostileTestCase):
    """A docx of 180 KB whose body is 20 million empty paragraphs (120 MB of
    XML, within the package's limits): with 1.5 GiB of address space -conv
    runs out of memory somewhere on the way, and says so: no abort, no
    output and no temporary file left. The spell check, given the script
    engine's reserve on top, checks it whole."""

    @unittest.skipIf(SANITIZED, "the sanitizer's allocator ends the run where an allocation "
                                "past the ceiling would fail")
    def test_running_out_of_memory_is_a_failure_with_a_message(self):
        source = self.scratch.write("work/paragraphs.docx",
                                    repeated_body_docx(b"<w:p/>", 20000000))
        self.assertLess(os.path.getsize(source), MIB)
        # A spell check starts the script engine, which cannot start in a
        # ceiling that small: with the engine's reserve on top (run_bounded)
        # the whole check fits, and finds the empty text free of mistakes.
        checked = self.run_tool("-grammar_check", "-i", source, memory=GIB * 3 // 2)
        self.assertEqual(checked.status, 0, checked)
        self.assertEqual(checked.stdout, b"[\n]\n", checked)
        self.assertEqual(checked.stderr, b"", checked)
        self.assertLess(checked.peak_mib, 2048, checked)
        target = self.out("paragraphs.html")
        converted = self.run_tool("-conv", "-i", source, "-o", target, memory=GIB * 3 // 2)
        self.assertEqual(converted.status, 2, converted)
        self.assertTrue(converted.stderr.startswith(b"morphex: "), converted)
        self.assertNotIn(b"terminate", converted.stderr)
        self.assertNothingLeft(target)
        self.assertEqual(os.listdir(self.scratch.path("work")), ["paragraphs.docx"])


class NestingTest(HostileTestCase):
    """100,000 nested elements: a docx body is refused as nested too deeply
    (a saved document could not be read back); an odt text and a web page
    are read, their deepest text included."""

    def test_docx_nested_deep_is_refused(self):
        self.assertRefusedDocument(fixture("nested_100k.docx"),
                                   "word/document.xml nests its elements too deeply")
        # A million levels: deeper than any recursion over the tree survives.
        deeper = self.scratch.write("work/deeper.docx", zip_bytes(docx_parts(
            "<w:sdt><w:sdtContent>" * 500000 + "</w:sdtContent></w:sdt>" * 500000)))
        self.assertRefusedDocument(deeper, "word/document.xml nests its elements too deeply")

    def test_odt_nested_100k_deep_is_read_whole(self):
        source = fixture("nested_100k.odt")
        checked = self.run_tool("-grammar_check", "-i", source)
        self.assertEqual(checked.status, 0, checked)
        self.assertEqual(report_words(checked), [(1, 1, "Helo")])
        converted = self.run_tool("-conv", "-i", source, "-o", self.out("deep.docx"))
        self.assertEqual(converted.status, 0, converted)
        self.assertEqual([t for t in document_text(self.out("deep.docx")) if t], ["Helo", "deep"])
        self.assertNothingLeft()

    def test_web_page_nested_deep_is_read_whole(self):
        # Nested block elements cost the page parser time in proportion to
        # the depth for each one, so they are fewer here than inline ones.
        for name, opening, closing, count in (("spans", "<span>", "</span>", 100000),
                                              ("divs", "<div>", "</div>", 10000),
                                              ("unclosed", "<div><b>", "", 10000)):
            with self.subTest(name):
                page = self.scratch.write("work/%s.html" % name, "<html><body><p>Helo</p>"
                                          + opening * count + "wrld" + closing * count
                                          + "</body></html>")
                checked = self.run_tool("-grammar_check", "-i", page)
                self.assertEqual(checked.status, 0, checked)
                self.assertEqual([w for _, _, w in report_words(checked)], ["Helo", "wrld"])
                target = self.out("%s.docx" % name)
                converted = self.run_tool("-conv", "-i", page, "-o", target)
                self.assertEqual(converted.status, 0, converted)
                self.assertEqual([t for t in document_text(target) if t], ["Helo", "wrld"])


class MissingPartsTest(HostileTestCase):
    def test_packages_without_their_main_parts_are_refused(self):
        for name, reason in (("missing_document.docx", "the package has no main document part"),
                             ("missing_content_types.docx",
                              "the package has no [Content_Types].xml"),
                             ("missing_main_target.docx",
                              "the package has no main document part")):
            with self.subTest(name):
                self.assertRefusedDocument(fixture(name), reason)

    def test_picture_whose_media_part_is_missing_is_left_out(self):
        source = fixture("missing_media.docx")
        checked = self.run_tool("-grammar_check", "-i", source)
        self.assertEqual(checked.status, 0, checked)
        self.assertEqual(report_words(checked), [(1, 1, "Helo")])
        converted = self.run_tool("-conv", "-i", source, "-o", self.out("page.html"))
        self.assertEqual(converted.status, 0, converted)
        with open(self.out("page.html"), encoding="utf-8") as f:
            page = f.read()
        self.assertIn("<p>Helo</p>", page)
        self.assertIn("<p>after</p>", page)
        self.assertNotIn("<img", page)
        self.assertNothingLeft()


def replaced(data):
    """What a reader makes of bytes that are no UTF-8: U+FFFD for each
    maximal ill-formed part."""
    return data.decode("utf-8", "replace")


def utf16_column(text):
    return len(text.encode("utf-16-le")) // 2 + 1


class InvalidUtf8Test(HostileTestCase):
    """Bytes that are no UTF-8 in every text input. Documents and text are
    read with U+FFFD in their place, so the words around them are still
    checked and every output is valid UTF-8; a JSON document is refused as
    no JSON; the ignore list keeps such lines as they are."""

    LINE = "Helo " + replaced(INVALID_UTF8) + " wrld"

    def assertValidUtf8Texts(self, target, expected):
        if target.endswith(".docx"):
            with zipfile.ZipFile(target) as archive:
                for name in archive.namelist():
                    if name.endswith(".xml") or name.endswith(".rels"):
                        archive.read(name).decode("utf-8")  # strict
            self.assertEqual([t for t in document_text(target) if t], expected)
        else:
            with open(target, "rb") as f:
                text = f.read().decode("utf-8")  # strict
            for line in expected:
                self.assertIn(line, text)

    def test_documents_and_text_are_read_with_replacement_characters(self):
        column = utf16_column("Helo " + replaced(INVALID_UTF8) + " ")
        for name in ("invalid_utf8.txt", "invalid_utf8.html", "invalid_utf8.odt",
                     "invalid_utf8.docx"):
            source = fixture(name)
            with self.subTest(name):
                checked = self.run_tool("-grammar_check", "-i", source)
                self.assertEqual(checked.status, 0, checked)
                self.assertEqual(report_words(checked)[:2], [(1, 1, "Helo"), (1, column, "wrld")])
                expected = [self.LINE]
                if name.endswith(".txt"):
                    expected.append(replaced(b"last lin\xe9 here"))
                for extension in ("docx", "html", "txt"):
                    if name.endswith(extension):
                        continue
                    target = self.out("%s.%s" % (name, extension))
                    converted = self.run_tool("-conv", "-i", source, "-o", target)
                    self.assertEqual(converted.status, 0, converted)
                    self.assertValidUtf8Texts(target, expected)
        self.assertNothingLeft()

    def test_json_with_invalid_utf8_is_refused_before_the_engine(self):
        for name in ("invalid_utf8_value.json", "invalid_utf8_key.json"):
            with self.subTest(name):
                source = fixture(name)
                outcome = self.run_tool("-i", source, "-o", self.out("doc.docx"))
                self.assertEqual(outcome.status, 1, outcome)
                self.assertEqual(outcome.stdout, b"")
                self.assertIn(b"no valid JSON in " + source.encode(), outcome.stderr)
                self.assertNothingLeft(self.out("doc.docx"))

    def test_ignore_list_keeps_its_lines_and_the_spell_check_uses_the_valid_ones(self):
        listing = self.scratch.path("exe", "grammar_ignore.txt")
        with open(fixture("invalid_utf8_ignore.txt"), "rb") as f:
            original = f.read()
        shutil.copyfile(fixture("invalid_utf8_ignore.txt"), listing)

        got = self.run_tool("-grammar_ignore_get")
        self.assertEqual((got.status, got.stdout), (0, original))
        checked = self.run_tool("-grammar_check", "-i", fixture("invalid_utf8.txt"))
        self.assertEqual(checked.status, 0, checked)
        self.assertEqual(report_words(checked)[0], (1, 1, "Helo"))
        self.assertNotIn("wrld", [w for _, _, w in report_words(checked)])

        added = self.run_tool("-grammar_ignore_add", "Helo")
        self.assertEqual(added.stdout, b"added 'Helo' to ignore list\n")
        removed = self.run_tool("-grammar_ignore_del", "wrld")
        self.assertEqual(removed.stdout, b"removed 'wrld' from ignore list\n")
        with open(listing, "rb") as f:
            self.assertEqual(f.read(), original[len(b"wrld\n"):] + b"Helo\n")

    def test_word_with_invalid_utf8_is_kept_with_a_replacement_character(self):
        word = os.fsdecode(b"wo\xffrd")
        stored = "wo\ufffdrd".encode("utf-8")
        added = self.run_tool("-grammar_ignore_add", word)
        self.assertEqual((added.status, added.stdout), (0, b"added '" + stored + b"' to ignore list\n"))
        again = self.run_tool("-grammar_ignore_add", word)
        self.assertEqual(again.stdout, b"'" + stored + b"' is already in the ignore list\n")
        with open(self.scratch.path("exe", "grammar_ignore.txt"), "rb") as f:
            self.assertEqual(f.read(), stored + b"\n")
        removed = self.run_tool("-grammar_ignore_del", word)
        self.assertEqual(removed.stdout, b"removed '" + stored + b"' from ignore list\n")

    def test_script_bodies_with_invalid_utf8(self):
        literal = fixture("invalid_utf8_literal.js")
        ran = self.run_tool(literal, "-o", self.out("literal.docx"))
        self.assertEqual(ran.status, 0, ran)
        # The script engine decodes the text its own way (an encoded
        # surrogate is one character to it); the document is valid UTF-8.
        texts = [t for t in document_text(self.out("literal.docx")) if t]
        self.assertEqual(len(texts), 1, texts)
        self.assertRegex(texts[0], "^kept \ufffd+ \ufffd\\( \ufffd+ \ufffd+ \ufffd+ text$")

        garbage = fixture("invalid_utf8_garbage.js")
        ran = self.run_tool(garbage, "-o", self.out("garbage.docx"))
        self.assertEqual(ran.status, 2, ran)
        self.assertEqual(ran.stdout.splitlines()[0], b"RunTextA(" + garbage.encode() + b") -> 0")
        self.assertIn(b"SyntaxError", ran.stderr)
        ran = self.run_tool(garbage)
        self.assertEqual((ran.status, ran.stdout), (2, b"Run(" + garbage.encode() + b") -> 0\n"))
        self.assertIn(b"SyntaxError", ran.stderr)

    def test_command_line_paths_with_invalid_utf8_name_their_files(self):
        # Arguments keep the bytes that are not UTF-8, so a file whose name
        # holds such bytes is the one read, and nothing is read or written
        # under an altered name.
        folder = os.fsencode(self.scratch.path("work"))
        for stem in (b"notes\xff.txt", b"doc\xff.json"):
            with open(os.path.join(folder, stem), "wb") as f:
                f.write(b'{"content": [{"type": "paragraph", "text": "kept"}]}' if stem.endswith(b".json")
                        else b"Helo wrld\n")
        notes = os.fsdecode(os.path.join(folder, b"notes\xff.txt"))

        checked = self.run_tool("-grammar_check", "-i", notes)
        self.assertEqual(checked.status, 0, checked)
        self.assertEqual([r["word"] for r in json.loads(checked.stdout)], ["Helo", "wrld"])
        converted = self.run_tool("-conv", "-i", notes, "-o", self.out("notes.docx"))
        self.assertEqual(converted.status, 0, converted)
        self.assertEqual(document_text(self.out("notes.docx")), ["Helo wrld"])
        made = self.run_tool("-i", os.fsdecode(os.path.join(folder, b"doc\xff.json")),
                             "-o", self.out("doc.docx"))
        self.assertEqual(made.status, 0, made)
        self.assertEqual(document_text(self.out("doc.docx")), ["kept"])
        self.assertEqual([n for n in os.listdir(folder) if b"\xef\xbf\xbd" in n], [])


class LongLineTest(HostileTestCase):
    """A text file of 200 MB in one line: a misspelt word at each end, blanks
    between. The spell check reports both, the second at its column near
    210 million; -conv makes one paragraph holding the whole line. Both stay
    within 4 GiB of address space."""

    SIZE = 200 * MIB

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="loomrun-hostile-line-")
        cls.source = os.path.join(cls.folder, "line.txt")
        with open(cls.source, "wb") as f:
            f.write(b"wrld")
            blanks = b" " * MIB
            for _ in range(cls.SIZE // MIB - 1):
                f.write(blanks)
            f.write(b" " * (MIB - 8))
            f.write(b"wrld")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_spell_check_reports_both_ends(self):
        outcome = self.run_tool("-grammar_check", "-i", self.source, memory=4 * GIB)
        self.assertEqual(outcome.status, 0, outcome)
        self.assertEqual(report_words(outcome), [(1, 1, "wrld"), (1, self.SIZE - 3, "wrld")])
        self.assertNothingLeft()

    def test_conversion_keeps_the_line_as_one_paragraph(self):
        target = self.out("line.docx")
        outcome = self.run_tool("-conv", "-i", self.source, "-o", target, memory=4 * GIB)
        self.assertEqual(outcome.status, 0, outcome)
        texts = document_text(target)
        self.assertEqual(len(texts), 1)
        self.assertEqual(len(texts[0]), self.SIZE)
        self.assertTrue(texts[0].startswith("wrld ") and texts[0].endswith(" wrld"))
        self.assertEqual(texts[0].count("wrld"), 2)


class NestedJsonTest(HostileTestCase):
    """JSON nested 10,000 (and a million) deep passes the host's check, which
    keeps no stack per level, and the engine's JSON reader, which keeps none
    either: the document is made from what the bridge understands of it
    (nothing here), saved, and the run ends with status 0, after the one
    warning the document check gives at the first level it does not expect.
    Unclosed nesting is no JSON: status 1."""

    def test_deep_nesting_is_read_without_a_crash(self):
        for name, text, warning in (
                ("arrays", '{"content": [], "deep": ' + "[" * 10000 + "]" * 10000 + "}",
                 '1:17: unknown key "deep"'),
                ("objects", '{"content": [], "deep": ' + '{"a":' * 10000 + "1" + "}" * 10000 + "}",
                 '1:17: unknown key "deep"'),
                ("content", '{"content": ' + "[" * 10000 + "]" * 10000 + "}",
                 "1:14: content[0]: expected an object, found an array"),
                ("million", "[" * 1000000 + "]" * 1000000,
                 "1:1: expected an object, found an array (loomrun document JSON)")):
            with self.subTest(name):
                source = self.scratch.write("work/%s.json" % name, text)
                target = self.out("%s.docx" % name)
                outcome = self.run_tool("-i", source, "-o", target)
                self.assertEqual(outcome.status, 0, outcome)
                self.assertEqual(outcome.stdout, b"RunTextA(fromjson.js) -> 1\nSaveFile("
                                 + target.encode() + b") -> 0\n")
                self.assertEqual(outcome.stderr.decode(), "warning: %s:%s\n" % (source, warning))
                self.assertEqual([t for t in document_text(target) if t], [])

    def test_unclosed_nesting_is_no_json(self):
        source = self.scratch.write("work/open.json", "[" * 10000)
        outcome = self.run_tool("-i", source, "-o", self.out("open.docx"))
        self.assertEqual((outcome.status, outcome.stdout), (1, b""), outcome)
        self.assertIn(b"no valid JSON in " + source.encode(), outcome.stderr)
        self.assertNothingLeft(self.out("open.docx"))


class TemplatePathTest(HostileTestCase):
    """Template paths holding what would end or break the string of the
    generated script: each is opened as exactly that path and filled, and a
    path written as a script statement is only a name that does not exist."""

    NAMES = ('quote"d', "back\\slash", "line\nfeed", "carriage\rreturn", "tab\tbed",
             "</script>", "line\u2028separator", "para\u2029separator", "apo'strophe",
             "trailing\\", "${x}`", 'mixed \\" \\\\"')

    def setUp(self):
        super().setUp()
        self.template = zip_bytes(docx_parts(paragraph("from the template")
                                             + paragraph("{{items}}")))

    def fill(self, template_path, name="fill.json"):
        source = self.scratch.write("work/" + name, json.dumps(
            {"template": template_path, "items": [{"type": "paragraph", "text": "FILLED"}]},
            ensure_ascii=False))
        target = self.out("filled.docx")
        if os.path.exists(target):
            os.remove(target)
        return self.run_tool("-i", source, "-o", target), target

    def test_every_awkward_path_opens_that_template(self):
        for name in self.NAMES:
            with self.subTest(name=name):
                path = self.scratch.write("work/templates/%s/t.docx" % name, self.template)
                outcome, target = self.fill(path)
                self.assertEqual((outcome.status, outcome.stdout),
                                 (0, b"Run(template script) -> 1\n"), outcome)
                self.assertEqual([t for t in document_text(target) if t],
                                 ["from the template", "FILLED"])
                self.assertNothingLeft()
                # The same, relative to the JSON file's folder.
                outcome, target = self.fill("%s/t.docx" % name, "templates/fill.json")
                self.assertEqual(outcome.status, 0, outcome)
                self.assertEqual([t for t in document_text(target) if t],
                                 ["from the template", "FILLED"])

    def test_a_template_that_is_a_fifo_or_a_folder_is_refused_without_waiting(self):
        fifo = self.scratch.path("work", "fifo.docx")
        os.mkfifo(fifo)
        folder = self.scratch.path("work", "folder.docx")
        os.makedirs(folder)
        for path in (fifo, folder):
            with self.subTest(path):
                outcome, target = self.fill(path)
                self.assertEqual((outcome.status, outcome.stdout),
                                 (2, b"Run(template script) -> 0\n"), outcome)
                self.assertIn(b"builder.OpenFile: cannot read " + path.encode(), outcome.stderr)
                self.assertNothingLeft(target)

    def test_a_path_written_as_statements_is_only_a_missing_file(self):
        planted = self.out("planted.docx")
        for path in ('x");builder.SaveFile("docx", "%s");//' % planted,
                     "x\\\");builder.SaveFile(\\\"docx\\\", \\\"%s\\\");//" % planted,
                     'x"</script><script>builder.SaveFile("docx", "%s")</script>' % planted,
                     "x\u2028builder.SaveFile('docx', '%s');" % planted):
            with self.subTest(path=path):
                outcome, target = self.fill(path)
                self.assertEqual((outcome.status, outcome.stdout),
                                 (2, b"Run(template script) -> 0\n"), outcome)
                self.assertIn(b"builder.OpenFile: cannot read", outcome.stderr)
                self.assertNothingLeft(planted, target)


class PicturePathTest(HostileTestCase):
    """Picture paths in the JSON that name no readable picture: a folder, a
    FIFO nobody writes to, an endless device, a dangling symbolic link, a
    sparse file that says it holds 8 TiB. None blocks or exhausts memory: the "[image] " line says
    what became of the path, the engine then refuses the picture, the
    document built before it is saved and the run ends with status 2."""

    def make_document(self, picture):
        source = self.scratch.write("work/pictures.json", json.dumps({"content": [
            {"type": "paragraph", "text": "before"},
            {"type": "image", "src": picture},
            {"type": "paragraph", "text": "after"}]}))
        target = self.out("pictures.docx")
        outcome = self.run_tool("-i", source, "-o", target)
        self.assertEqual(outcome.status, 2, outcome)
        self.assertEqual(outcome.stdout, b"RunTextA(fromjson.js) -> 0\nSaveFile("
                         + target.encode() + b") -> 0\n")
        self.assertIn(b"Api.CreateImage: ", outcome.stderr)
        self.assertEqual([t for t in document_text(target) if t], ["before"])
        return outcome

    def cannot_read(self, picture):
        return b"[image] cannot read '" + picture.encode() + b"' \x97 keeping path as-is\n"

    def test_folder_and_dangling_link_are_kept_as_paths(self):
        folder = self.scratch.path("work", "folder.png")
        os.makedirs(folder)
        dangling = self.scratch.path("work", "dangling.png")
        os.symlink(self.scratch.path("work", "nowhere.png"), dangling)
        for picture in (folder, dangling):
            with self.subTest(picture):
                outcome = self.make_document(picture)
                self.assertTrue(outcome.stderr.startswith(self.cannot_read(picture)), outcome)

    def test_fifo_without_a_writer_and_endless_device_read_as_empty(self):
        fifo = self.scratch.path("work", "fifo.png")
        os.mkfifo(fifo)
        for picture in (fifo, "/dev/zero"):
            with self.subTest(picture):
                outcome = self.make_document(picture)
                self.assertTrue(outcome.stderr.startswith(
                    b"[image] inlined '" + picture.encode()
                    + b"' -> image/png;base64,... (0 -> 0 chars)\n"), outcome)

    @unittest.skipIf(SANITIZED, "the sanitizer's allocator ends the run where an allocation "
                                "past the ceiling would fail")
    def test_sparse_file_of_terabytes_is_given_up_within_the_memory_ceiling(self):
        sparse = self.scratch.path("work", "sparse.png")
        try:
            with open(sparse, "wb") as f:
                f.truncate(8 << 40)
        except OSError:
            self.skipTest("the file system holds no sparse file of 8 TiB")
        outcome = self.make_document(sparse)
        self.assertTrue(outcome.stderr.startswith(self.cannot_read(sparse)), outcome)
        self.assertIn(b"too big", outcome.stderr)
        self.assertLess(outcome.peak_mib, 2048)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "--write-fixtures":
        for fixture_name, data in small_fixtures().items():
            with open(os.path.join(sys.argv[2], fixture_name), "wb") as f:
                f.write(data)
    else:
        unittest.main()
