"""The two script modes on the stand-in suite: a self-contained pageloom
script, and a script body run against a new or opened document and saved,
HTML output through the converter with its temporary native file."""
import os
import re
import unittest

from harness import SOURCE_DIR, TemporaryDirTestCase
from test_json_document import Docx, text

HELLO = os.path.join(SOURCE_DIR, "examples", "hello.js")


class ScriptModesTest(TemporaryDirTestCase):
    def test_html_output_goes_through_the_converter(self):
        out = self.scratch.path("work", "hello.HTML")
        result = self.run_loomrun(HELLO, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode().splitlines()
        self.assertEqual(lines[0], "RunTextA(%s) -> 1" % HELLO)
        self.assertRegex(lines[1], r"^SaveFile\(%s/loomrun-\w{6}/morphex_\d+\.docx\) -> 0$"
                         % re.escape(self.temporary_dir))
        with open(out, encoding="utf-8") as f:
            page = f.read()
        self.assertIn("<html", page.lower())
        for expected in ("Hello from loomrun", "Bold text", "answer", "42"):
            self.assertIn(expected, page)
        self.assertTemporaryEmpty()

    def test_html_from_an_opened_input_and_a_failed_conversion(self):
        s = self.scratch
        source = s.path("work", "in.docx")
        result = self.run_loomrun(HELLO, "-o", source)
        self.assertEqual(result.returncode, 0, result.stderr)
        body = s.write("work/append.js", "var p = Api.CreateParagraph(); p.AddText('appended');\r\n"
                                         "Api.GetDocument().Push(p);\r\n")
        out = s.path("work", "page.htm")
        result = self.run_loomrun(body, "-i", source, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, encoding="utf-8") as f:
            page = f.read()
        self.assertIn("Hello from loomrun", page)
        self.assertIn("appended", page)
        self.assertTemporaryEmpty()

        # The converter cannot write the output: reported, status 2, and the
        # temporary file is gone all the same.
        unwritable = s.path("work", "no", "such", "folder", "page.html")
        result = self.run_loomrun(body, "-i", source, "-o", unwritable)
        self.assertEqual(result.returncode, 2)
        self.assertTrue(result.stderr.endswith(b"morphex conversion failed\n"), result.stderr)
        self.assertFalse(os.path.exists(unwritable))
        self.assertTemporaryEmpty()

    def test_script_body_saves_even_after_a_failed_run(self):
        s = self.scratch
        body = s.write("work/fails.js", "var p = Api.CreateParagraph(); p.AddText('before');\n"
                                        "Api.GetDocument().Push(p);\nthrow new Error('stop');\n")
        out = s.path("work", "out.docx")
        result = self.run_loomrun(body, "-o", out)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout.decode(),
                         "RunTextA(%s) -> 0\nSaveFile(%s) -> 0\n" % (body, out))
        self.assertIn("before", [text(p) for p in Docx(out).paragraphs()])

        empty = s.write("work/empty.js", "")
        result = self.run_loomrun(empty, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(), "RunTextA(%s) -> 1\nSaveFile(%s) -> 0\n" % (empty, out))

    def test_missing_script_and_unknown_output_type(self):
        s = self.scratch
        out = s.path("work", "out.docx")
        missing = s.path("work", "missing.js")
        result = self.run_loomrun(missing, "-o", out)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.endswith(("cannot open script: %s\n" % missing).encode()))
        self.assertEqual(result.stdout, b"")
        self.assertFalse(os.path.exists(out))

        body = s.write("work/noop.js", "Api.GetDocument();\n")
        noext = s.path("work", "noext")
        result = self.run_loomrun(body, "-o", noext)
        match = re.search(r"SaveFile\(%s\) -> (-?\d+)\n" % re.escape(noext), result.stdout.decode())
        self.assertIsNotNone(match, result.stdout)
        self.assertEqual(result.returncode, 0 if match.group(1) == "0" else 2)

    def test_pageloom_script_runs_by_itself(self):
        s = self.scratch
        out = s.path("work", "made.docx")
        script = s.write("work/make.pageloom",
                         "builder.CreateFile('docx');\nvar p = Api.CreateParagraph(); p.AddText('made');\n"
                         "Api.GetDocument().Push(p);\nbuilder.SaveFile('docx', '%s');\nbuilder.CloseFile();\n"
                         % out)
        # An input without -o is ignored: the script is run as it stands.
        result = self.run_loomrun(script, "-i", s.path("work", "ignored.docx"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.decode(), "Run(%s) -> 1\n" % script)
        self.assertIn("made", [text(p) for p in Docx(out).paragraphs()])

        failing = s.write("work/fail.js", "throw new Error('no');\n")
        result = self.run_loomrun(failing)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout.decode(), "Run(%s) -> 0\n" % failing)

    def test_bundled_pageloom_example(self):
        result = self.run_loomrun(os.path.join(SOURCE_DIR, "examples", "hello.pageloom"))
        self.assertEqual(result.returncode, 0, result.stderr)
        made = self.scratch.path("work", "hello-pageloom.docx")
        self.assertEqual([text(p) for p in Docx(made).paragraphs()], ["Hello from a pageloom script"])


if __name__ == "__main__":
    unittest.main()
