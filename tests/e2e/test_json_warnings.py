"""JSON mode tells what it cannot use: each fault in a document JSON gives
its one positioned warning on standard error and changes neither the exit
status nor the document; LOOMRUN_STRICT_JSON=1 turns a warning into status
1 before the engine starts; syntax errors give line and column; and a
"text" cross-reference shows the whole text of the bookmarked paragraph."""
import json
import os
import re
import shutil
import unittest
import xml.etree.ElementTree as ET
import zipfile

from harness import SOURCE_DIR, ScratchTestCase

try:
    import docx
except ImportError:  # Debian's python3-docx; without it, the reader check skips
    docx = None

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def body_xml(path):
    with zipfile.ZipFile(path) as package:
        return ET.fromstring(package.read("word/document.xml"))


def paragraph_texts(path):
    return ["".join(t.text or "" for t in p.iter(W + "t")) for p in body_xml(path).iter(W + "p")]


class WarningTest(ScratchTestCase):
    def run_json(self, text, env=None, name="doc.json"):
        source = self.scratch.write("work/" + name, text)
        output = self.scratch.path("work", "out.docx")
        if os.path.exists(output):
            os.remove(output)
        result = self.scratch.run("-i", source, "-o", output, env=env)
        return source, output, result

    def test_each_fault_gives_its_warning_and_strict_mode_stops_before_the_engine(self):
        cases = [
            ('{"content": [{"type": "paragraph", "text": "Hi", "colour": "#FF0000"}]}',
             '1:50: content[0]: unknown key "colour" (did you mean "color"?)'),
            ('{"content": [{"type": "Paragraph", "text": "Hi"}]}',
             '1:23: content[0].type: unknown element type "Paragraph" (did you mean "paragraph"?)'),
            ('{"content": [{"type": "paragraph", "text": "Hi", "bold": "false"}]}',
             '1:58: content[0].bold: expected a boolean, found a string'),
            ('{"content": [{"type": "table", "rows": [["a", 42]]}]}',
             '1:47: content[0].rows[0][1]: expected a string, an object or null, found a number'),
            ('[{"type": "paragraph", "text": "Hi"}]',
             '1:1: expected an object, found an array (loomrun document JSON)'),
            ('{\n  "stlyes": [{"name": "Normal", "bold": true}]\n}',
             '2:3: unknown key "stlyes" (did you mean "styles"?)'),
            ('{"content": [{"type": "table", "rows": [[{"runs": [{"type": "pageNumber"}]}]]}]}',
             '1:61: content[0].rows[0][0].runs[0].type: run type "pageNumber" has no meaning in a table'
             ' cell (it gives its "text")'),
        ]
        for text, warning in cases:
            with self.subTest(text=text):
                source, output, result = self.run_json(text)
                self.assertEqual(result.stderr.decode(), "warning: %s:%s\n" % (source, warning))
                self.assertEqual(result.returncode, 0, result)
                self.assertTrue(zipfile.is_zipfile(output))

                source, output, result = self.run_json(text, env={"LOOMRUN_STRICT_JSON": "1"})
                self.assertEqual(result.returncode, 1, result)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr.decode(),
                                 "warning: %s:%s\nLOOMRUN_STRICT_JSON=1: 1 warning about %s, no document made\n"
                                 % (source, warning, source))
                self.assertFalse(os.path.exists(output))

    def test_warnings_do_not_change_the_document(self):
        good = {"content": [{"type": "paragraph", "text": "Kept", "bold": True},
                            {"type": "table", "rows": [["a", "b"]]}]}
        bad = {"content": [{"type": "paragraph", "text": "Kept", "bold": True, "colour": "#FF0000"},
                           {"type": "table", "rows": [["a", "b"]], "width": 3},
                           {"type": "picture", "src": "x.png"}]}
        _, output, result = self.run_json(json.dumps(good))
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        with zipfile.ZipFile(output) as package:
            expected = package.read("word/document.xml")
        _, output, result = self.run_json(json.dumps(bad))
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(len(result.stderr.decode().splitlines()), 3, result.stderr)
        with zipfile.ZipFile(output) as package:
            self.assertEqual(package.read("word/document.xml"), expected)

    def test_syntax_errors_give_line_and_column_after_a_byte_order_mark_and_with_cr_lf(self):
        text = '\ufeff{\r\n  "content": [\r\n    {"type": "paragraph", "text": "é", },\r\n  ]\r\n}'
        source, output, result = self.run_json(text, name="trailing.json")
        self.assertEqual((result.returncode, result.stdout), (1, b""), result)
        self.assertEqual(result.stderr.decode(),
                         "no valid JSON in %s: Missing a name for object member. (line 3, column 40,"
                         " offset 60)\n" % source)
        self.assertFalse(os.path.exists(output))


class CrossReferenceTest(ScratchTestCase):
    def test_a_text_reference_shows_the_whole_heading(self):
        document = {"content": [
            {"type": "paragraph", "style": "Heading 1", "text": "Summary", "bookmark": "summary"},
            {"type": "paragraph", "text": "", "bookmark": "empty"},
            {"type": "paragraph", "runs": [{"text": "see section "},
                                           {"type": "ref", "bookmark": "summary", "refType": "text"}]},
            {"type": "paragraph", "runs": [{"text": "page "},
                                           {"type": "ref", "bookmark": "summary", "refType": "pageNum"}]},
            {"type": "paragraph", "runs": [{"text": "["},
                                           {"type": "ref", "bookmark": "empty", "refType": "text"}]},
        ]}
        source = self.scratch.write("work/refs.json", json.dumps(document))
        output = self.scratch.path("work", "refs.docx")
        result = self.scratch.run("-i", source, "-o", output)
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)

        body = body_xml(output)
        paragraphs = list(body.iter(W + "p"))
        # The bookmark spans the heading's one run; the empty paragraph
        # keeps a bookmark of its own.
        heading = list(paragraphs[0])
        names = [e.tag for e in heading if e.tag != W + "pPr"]
        self.assertEqual(names, [W + "bookmarkStart", W + "r", W + "bookmarkEnd"])
        self.assertEqual([b.get(W + "name") for b in body.iter(W + "bookmarkStart")], ["summary", "empty"])
        # The fields' cached results.
        self.assertEqual(paragraph_texts(output)[2:], ["see section Summary", "page 1", "["])
        instructions = [(i.text or "").strip() for i in body.iter(W + "instrText")]
        self.assertEqual(instructions, ["REF summary \\h", "PAGEREF summary \\h", "REF empty \\h"])
        if docx is not None:
            texts = [p.text for p in docx.Document(output).paragraphs]
            self.assertEqual(texts[0], "Summary")
            self.assertEqual(texts[2], "see section Summary")

    def test_the_shipped_report_refers_to_its_summary_by_name(self):
        shutil.copytree(os.path.join(SOURCE_DIR, "examples"), self.scratch.path("work", "examples"))
        output = self.scratch.path("work", "report.docx")
        result = self.scratch.run("-i", "examples/report.json", "-o", output)
        self.assertEqual((result.returncode, result.stderr), (0, b""), result)
        texts = [t for t in paragraph_texts(output) if "as told in section" in t]
        self.assertEqual(len(texts), 1)
        self.assertTrue(texts[0].endswith("as told in section Summary"), texts)
        if docx is not None:
            self.assertIn(texts[0], [p.text for p in docx.Document(output).paragraphs])


if __name__ == "__main__":
    unittest.main()
