"""Names as the system allows them: an output name or argument that is not
UTF-8 names the file written, byte for byte."""
import json
import os
import re
import subprocess
import zipfile

from harness import ScratchTestCase, sanitized_build


class NameTest(ScratchTestCase):

    def run_bytes(self, *args, editor_path=True):
        argv = [os.fsencode(a) if isinstance(a, str) else a
                for a in self.scratch.command(*args, editor_path=editor_path)]
        return subprocess.run(argv, cwd=self.scratch.work_dir, env=self.scratch.environment(),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)

    def test_an_output_name_that_is_not_utf8_is_the_file_written(self):
        s = self.scratch
        work = os.fsencode(s.path("work"))
        source = s.write("work/doc.json", '{"content": [{"type": "paragraph", "text": "named"}]}')
        script = s.write("work/body.js", "Api.GetDocument().Push(Api.CreateParagraph());\n")
        cases = [
            ("json", ("-i", source, "-o", work + b"/caf\xe9.docx")),
            ("script body", (script, "-o", work + b"/\xff\xfe half \xe2\x82.docx")),
        ]
        for name, args in cases:
            with self.subTest(name):
                result = self.run_bytes(*args)
                self.assertEqual(result.returncode, 0, result.stderr)
                written = args[-1]
                self.assertTrue(os.path.isfile(written), os.listdir(work))
                with zipfile.ZipFile(os.fsdecode(written)) as archive:
                    self.assertIn("word/document.xml", archive.namelist())
        # Nothing was written under a replaced name.
        self.assertEqual([n for n in os.listdir(work) if b"\xef\xbf\xbd" in n], [])

    def test_a_backslash_in_the_suite_path_stays_a_backslash(self):
        s = self.scratch
        suite = s.path("back\\slash suite")
        os.rename(s.suite_dir, suite)
        out = s.path("work", "made.docx")
        script = s.write("work/make.pageloom",
                         "builder.CreateFile('docx');\nbuilder.SaveFile('docx', '%s');\n"
                         "builder.CloseFile();\n" % out)
        result = s.run(script, editor_path=suite)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(s.exe_dir, "Inkvane.config"), "rb") as f:
            self.assertIn(b"back\\slash suite/editors/vellum</vellum>", f.read())
        with zipfile.ZipFile(out) as archive:
            self.assertIn("word/document.xml", archive.namelist())

    def test_folders_that_are_not_utf8_are_the_ones_used(self):
        # "\udcff" is how Python names the byte 0xFF of a name that is not UTF-8.
        s = self.scratch
        suite = s.path("suite \udcff")
        os.rename(s.suite_dir, suite)
        exe = s.path("exe \udcff")
        os.rename(s.exe_dir, exe)
        s.exe_dir, s.loomrun = exe, os.path.join(exe, "loomrun")
        # A word only this suite's dictionary knows shows which one was read.
        with open(os.path.join(suite, "dictionaries", "en_US", "en_US.dic"), "ab") as f:
            f.write(b"zorblat\n")
        out = s.path("work", "made.docx")
        script = s.write("work/make.pageloom",
                         "builder.CreateFile('docx');\nvar p = Api.CreateParagraph(); "
                         "p.AddText('made');\nApi.GetDocument().Push(p);\n"
                         "builder.SaveFile('docx', '%s');\nbuilder.CloseFile();\n"
                         % out)
        text = s.write("work/notes.txt", "zorblat Helo\n")
        with self.subTest("the engine, its config and its work directory"):
            result = s.run(script, editor_path=suite)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(os.path.join(exe, "Inkvane.config"), "rb") as f:
                self.assertIn(b"suite &#xDCFF;/editors/vellum</vellum>", f.read())
            with zipfile.ZipFile(out) as archive:
                self.assertIn(b">made</w:t>", archive.read("word/document.xml"))
        with self.subTest("the dictionaries"):
            result = s.run("-grammar_check", "-i", text, editor_path=suite)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual([entry["word"] for entry in json.loads(result.stdout)], ["Helo"])

    def test_an_executable_path_past_the_system_limit_is_refused_in_words(self):
        # The system gives no path past PATH_MAX for the running program; the
        # caller's current folder must not stand in for the program's.
        s = self.scratch
        segment = "d" * 200
        # Run from two levels down, by a relative path the system accepts
        # (under PATH_MAX) to a program whose full path is past it.
        rest = os.path.join(*([segment] * 20))
        script = ("set -e; cd \"$1\"; for i in $(seq 22); do mkdir %s; cd %s; done; cp \"$2\" loomrun; "
                  "cd \"$1\"/%s/%s; ./%s/loomrun -grammar_ignore_add word -editor_path \"$3\""
                  % (segment, segment, segment, segment, rest))
        result = subprocess.run(["bash", "-c", script, "run", s.path("work"), s.loomrun, s.suite_dir],
                                env=s.environment(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=300)
        # An instrumented build's runtime says first that it cannot read the
        # program's name either; that line is the sanitizer's, not the tool's.
        stderr = re.sub(rb"^==\d+==WARNING: reading executable name[^\n]*\n", b"",
                        result.stderr) if sanitized_build() else result.stderr
        self.assertEqual((result.returncode, result.stdout, stderr),
                         (1, b"", b"cannot find the folder of this program: the system does not give "
                                  b"its path\n"))
        self.assertEqual(os.listdir(s.path("work", segment, segment)), [segment])
        self.assertEqual(sorted(os.listdir(s.path("work"))), [segment])

    def test_output_names_up_to_the_system_limit_are_written(self):
        # The temporary name beside the output must fit the 255 bytes too.
        s = self.scratch
        source = s.write("work/doc.json", '{"content": [{"type": "paragraph", "text": "long"}]}')
        text = s.write("work/in.txt", "long\n")
        for length in (236, 245, 255):
            for name, args in (("json", ("-i", source)), ("conv", ("-conv", "-i", text))):
                with self.subTest(name, length=length):
                    out = s.path("work", name[0] * (length - 5) + ".docx")
                    result = s.run(*args, "-o", out)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    with zipfile.ZipFile(out) as archive:
                        self.assertIn(b"long", archive.read("word/document.xml"))
                    os.remove(out)
        self.assertEqual(sorted(os.listdir(s.path("work"))), ["doc.json", "in.txt"])
