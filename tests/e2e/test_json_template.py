"""JSON mode in template mode on the stand-in suite: placeholders matched and
filled as a user expects, the order of filling, the template path, the
temporary template script, and the bundled letter example."""
import json
import os
import unittest
import zipfile

from harness import SOURCE_DIR, ScratchTestCase, TemporaryDirTestCase
from test_json_document import W, Docx, fields, paragraph, text

try:
    import docx
except ImportError:
    docx = None

TEMPLATE_SOURCE = {
    "header": {"content": [paragraph("Template header {{items}}")]},
    "firstPageHeader": {"content": [paragraph("First page")]},
    "content": [
        paragraph("Intro"),
        paragraph("{{Items}}"),
        paragraph("   {{ITEMS}}\t"),
        paragraph("{{ items }}"),
        paragraph("{{my-list}}"),
        paragraph("{{unknown}}"),
        paragraph("{{a}}"),
        paragraph("middle"),
        paragraph("{{b}}"),
        paragraph("{{gone}}"),
        paragraph("{{odd}}"),
        paragraph("{{styles}}"),
        paragraph("{{content}}"),
        paragraph("{{Dup}}"),
        {"type": "table", "rows": [["{{items}}"]]},
        paragraph("Outro"),
    ],
}


class TemplateModeTest(TemporaryDirTestCase):
    def setUp(self):
        super().setUp()
        s = self.scratch
        source = s.write("work/tpl/source.json", json.dumps(TEMPLATE_SOURCE))
        self.template = s.path("work", "tpl", "template.docx")
        result = s.run("-i", source, "-o", self.template)
        self.assertEqual(result.returncode, 0, result.stderr)

    def fill(self, document, name="jobs/doc.json", output="out.docx", expect=0, cwd=None):
        s = self.scratch
        source = s.write("work/" + name, json.dumps(document))
        out = s.path("work", output)
        result = self.run_loomrun("-i", source, "-o", out, cwd=cwd)
        self.assertEqual(result.returncode, expect, (result.stdout + result.stderr).decode())
        self.assertTemporaryEmpty("the template script is left behind")
        return result, out

    def texts(self, d):
        return [text(b) for b in d.blocks()]

    def test_placeholders_are_matched_and_filled(self):
        result, out = self.fill({
            "template": "../tpl/template.docx",
            "items": [paragraph("item one"), {"type": "table", "rows": [["cell"]]}],
            "a": [paragraph(runs=[{"text": "a="}, {"type": "seq", "id": "N"},
                                  {"type": "ref", "bookmark": "in-b", "refType": "text"}])],
            "b": [paragraph(bookmark="in-b", runs=[{"text": "b="}, {"type": "seq", "id": "N"},
                                                   {"type": "ref", "bookmark": "in-a-later"}])],
            "gone": [],
            "odd": [{"type": "nothing"}, {"text": "no type"}],
            "styles": [{"name": "Normal", "bold": False}],
            "content": [paragraph("from content")],
            "dup": [paragraph("first dup")],
            "DUP": [paragraph("second dup")],
        })
        self.assertEqual(result.stdout, b"Run(template script) -> 1\n")
        d = Docx(out)
        self.assertEqual(self.texts(d), [
            "Intro",
            "item one", "cell",
            "item one", "cell",
            "{{ items }}", "{{my-list}}", "{{unknown}}",
            # The reference shows the whole text of the bookmarked paragraph.
            "a=2b=1", "middle", "b=1",
            "{{styles}}",
            "from content",
            "second dup",
            "{{items}}",
            "Outro",
        ])
        # {{a}} is filled after {{b}}: its reference to b's bookmark exists
        # (showing the bookmarked first character, "b"),
        # b's reference to a bookmark not placed yet is silently missing.
        a_paragraph = [p for p in d.paragraphs() if text(p).startswith("a=")][0]
        b_paragraph = [p for p in d.paragraphs() if text(p).startswith("b=")][0]
        self.assertEqual([f.split()[:2] for f in fields(a_paragraph)], [["REF", "in-b"]])
        self.assertEqual(fields(b_paragraph), [])
        # Headers and the first-page switch of the template stay.
        self.assertEqual(text(d.header_footer("header", "default")), "Template header {{items}}")
        self.assertEqual(text(d.header_footer("header", "first")), "First page")
        self.assertIsNotNone(d.section().find(W + "titlePg"))

    def test_template_path_and_output_type(self):
        s = self.scratch
        # Relative to the JSON file's folder, even when run from elsewhere;
        # no output extension saves a .docx anyway.
        result, out = self.fill({"template": "../tpl/template.docx", "items": []},
                                output="letter", cwd=s.root)
        with zipfile.ZipFile(out) as package:
            self.assertIn("word/document.xml", package.namelist())
        self.assertNotIn("{{Items}}", self.texts(Docx(out)))

        # An absolute path is used as it stands; a nested "template" key comes
        # first and opens the template, where the script (no top-level
        # template) builds the body from "content".
        result, out = self.fill({"meta": {"template": self.template}, "content": [paragraph("body only")]})
        d = Docx(out)
        self.assertEqual(self.texts(d), ["body only"])
        self.assertEqual(text(d.header_footer("header", "default")), "Template header {{items}}")

    def test_concurrent_runs_use_their_own_template_scripts(self):
        s = self.scratch
        runs = []
        for n in range(4):
            source = s.write("work/jobs/run%d.json" % n, json.dumps(
                {"template": "../tpl/template.docx", "items": [paragraph("run %d" % n)]}))
            out = s.path("work", "run%d.docx" % n)
            runs.append((out, self.start_loomrun("-i", source, "-o", out)))
        for n, (out, process) in enumerate(runs):
            stdout, stderr = process.communicate(timeout=120)
            self.assertEqual(process.returncode, 0, stderr)
            texts = self.texts(Docx(out))
            self.assertIn("run %d" % n, texts)
            self.assertEqual([t for t in texts if t.startswith("run ")], ["run %d" % n] * 2)
        self.assertTemporaryEmpty()

    def test_the_word_template_as_a_value_does_not_hide_the_key(self):
        result, out = self.fill({"items": [paragraph("template"), paragraph("filled")],
                                 "template": "../tpl/template.docx"})
        self.assertEqual(result.stdout, b"Run(template script) -> 1\n")
        texts = self.texts(Docx(out))
        self.assertEqual(texts[:3], ["Intro", "template", "filled"])

    def test_template_that_cannot_be_opened(self):
        result, out = self.fill({"template": "missing.docx", "items": []}, expect=2)
        self.assertIn(b"Run(template script) -> 0\n", result.stdout)
        self.assertFalse(os.path.exists(out))

    def test_non_string_template_runs_normal_mode_but_builds_no_body(self):
        result, out = self.fill({"template": 5, "header": {"content": [paragraph("only the header")]},
                                 "content": [paragraph("not built")]})
        self.assertIn(b"RunTextA(fromjson.js) -> 1\n", result.stdout)
        d = Docx(out)
        self.assertNotIn("not built", self.texts(d))
        self.assertEqual(text(d.header_footer("header", "default")), "only the header")


class BundledTemplateExampleTest(ScratchTestCase):
    def test_letter_example(self):
        out = self.scratch.path("work", "letter.docx")
        result = self.scratch.run("-i", "examples/letter.json", "-o", out, cwd=SOURCE_DIR)
        self.assertEqual(result.returncode, 0, result.stderr.decode("utf-8", "replace"))
        d = Docx(out)
        texts = [text(b) for b in d.blocks()]
        self.assertEqual(texts[:2], ["Ms J. Doe", "22 Elm Road, Shelbyville"])
        self.assertIn("Widgets, 40 pieces", texts)
        self.assertIn("{{ postscript }}", texts)
        self.assertFalse([t for t in texts if "{{recipient}}" in t or "{{Body}}" in t
                          or "{{ITEMS}}" in t or "{{signature}}" in t])
        self.assertEqual(len(d.tables()), 1)
        if docx is not None:
            document = docx.Document(out)
            self.assertIn("Kind regards,", [p.text for p in document.paragraphs])
            self.assertIn("ACME Ltd", document.sections[-1].header.paragraphs[0].text)


if __name__ == "__main__":
    unittest.main()
