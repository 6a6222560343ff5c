"""The two examples of docs/script-api.md, run as a reader would run them
(the script body with -o, the self-contained script with its save path
changed) and read back with python3-docx."""
import json
import os
import re
import unittest
import zipfile

from harness import SOURCE_DIR, ScratchTestCase

try:
    import docx
    from docx.shared import RGBColor
except ImportError:  # a Debian package; without it, skip
    docx = None

DOCS = os.path.join(SOURCE_DIR, "docs", "script-api.md")
MARKER = "<!-- Everything below is written from the engine's binding table"
SAVE_PATH = '"example-output.docx"'


def guide_examples():
    """The ```js blocks of the hand-written part of the page."""
    with open(DOCS, encoding="utf-8") as f:
        guide = f.read().split(MARKER)[0]
    return re.findall(r"^```js\n(.*?)^```$", guide, re.DOTALL | re.MULTILINE)


def bold(run):
    return run.bold is True


@unittest.skipIf(docx is None, "python3-docx is not installed")
class ScriptApiExamplesTest(ScratchTestCase):
    def setUp(self):
        super().setUp()
        examples = guide_examples()
        bodies = [e for e in examples if "builder." not in e]
        scripts = [e for e in examples if SAVE_PATH in e]
        self.assertEqual((len(examples), len(bodies), len(scripts)), (2, 1, 1),
                         "the page should show one script body and one self-contained script "
                         "saving to %s" % SAVE_PATH)
        self.body, = bodies
        self.script, = scripts

    def test_script_body_example(self):
        s = self.scratch
        body = s.write("work/report.js", self.body)
        out = s.path("work", "out.docx")
        result = s.run(body, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(),
                         "RunTextA(%s) -> 1\nSaveFile(%s) -> 0\n" % (body, out))
        self.assertEqual(result.stderr, b"")

        document = docx.Document(out)
        paragraphs = [p for p in document.paragraphs if p.text]
        self.assertEqual([p.text for p in paragraphs],
                         ["Quarterly sales", "3 regions sold 3,645 units; West led the quarter."])
        heading, summary = paragraphs
        self.assertEqual(heading.style.name, "Heading 1")
        highlighted = [r for r in summary.runs if bold(r)]
        self.assertEqual([r.text for r in highlighted], ["West led the quarter"])
        self.assertEqual(highlighted[0].font.color.rgb, RGBColor(0xC0, 0x00, 0x00))

        table, = document.tables
        self.assertEqual(table.style.name, "Table Grid")
        self.assertEqual([[cell.text for cell in row.cells] for row in table.rows],
                         [["Region", "Units"], ["North", "1,250"], ["South", "980"],
                          ["West", "1,415"]])
        # One paragraph per cell: the empty one every new cell holds is gone.
        for row_index, row in enumerate(table.rows):
            for cell in row.cells:
                self.assertEqual(len(cell.paragraphs), 1)
                self.assertEqual(all(bold(r) for r in cell.paragraphs[0].runs), row_index == 0)

    def test_self_contained_script_example(self):
        s = self.scratch
        out = s.path("work", "saved", "notes.docx")
        os.makedirs(os.path.dirname(out))
        script = s.write("work/notes.pageloom",
                         self.script.replace(SAVE_PATH, json.dumps(out)))
        result = s.run(script)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(),
                         "saved 3 decisions\nRun(%s) -> 1\n" % script)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(sorted(os.listdir(s.work_dir)), ["notes.pageloom", "saved"])

        document = docx.Document(out)
        self.assertEqual([(p.style.name, p.text) for p in document.paragraphs],
                         [("Title", "Meeting notes"),
                          ("List Paragraph", "Budget approved"),
                          ("List Paragraph", "Launch moved to May"),
                          ("List Paragraph", "Next meeting on Friday (to confirm)")])
        items = document.paragraphs[1:]
        numbered = [p._p.pPr is not None and p._p.pPr.numPr is not None for p in items]
        self.assertEqual(numbered, [True, True, True])
        self.assertEqual([(r.text, r.italic) for r in items[-1].runs],
                         [("Next meeting on Friday", None), (" (to confirm)", True)])

        footer = document.sections[0].footer
        self.assertFalse(footer.is_linked_to_previous)
        footer_lines = [p.text for p in footer.paragraphs]
        self.assertEqual(len(footer_lines), 1, footer_lines)
        self.assertRegex(footer_lines[0], r"^Page \d+ of \d+$")
        with zipfile.ZipFile(out) as package:
            footer_xml = b"".join(package.read(n) for n in package.namelist()
                                  if re.fullmatch(r"word/footer\d*\.xml", n)).decode()
        self.assertRegex(footer_xml, r"\bPAGE\b")
        self.assertRegex(footer_xml, r"\bNUMPAGES\b")


if __name__ == "__main__":
    unittest.main()
