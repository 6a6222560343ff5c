"""The spell check of the built loomrun, with the real en_US and ru_RU
dictionaries; suggestions are compared with `hunspell -a` on the same
dictionaries where that program is installed."""
import glob
import json
import re
import os
import shutil
import subprocess
import unittest
import zipfile

from harness import SUITE_TREE, TemporaryDirTestCase

SYSTEM_DICTIONARIES = "/usr/share/hunspell"


def dictionary_source(language):
    """The folder holding <language>.aff/.dic: the build's suite tree, else
    the system's dictionaries."""
    built = os.path.join(SUITE_TREE, "dictionaries", language)
    if os.path.isfile(os.path.join(built, language + ".aff")):
        return built
    if os.path.isfile(os.path.join(SYSTEM_DICTIONARIES, language + ".aff")):
        return SYSTEM_DICTIONARIES
    return None


def install_dictionary(suite_dir, language):
    source = dictionary_source(language)
    if source is None:
        raise unittest.SkipTest("no %s dictionary" % language)
    target = os.path.join(suite_dir, "dictionaries", language)
    os.makedirs(target, exist_ok=True)
    for extension in (".aff", ".dic"):
        shutil.copyfile(os.path.join(source, language + extension),
                        os.path.join(target, language + extension))


def hunspell_suggestions(language, words):
    """What `hunspell -a` suggests for each word (None: accepted)."""
    program = shutil.which("hunspell")
    source = dictionary_source(language)
    if program is None or source is None:
        return None
    text = "".join("^" + word + "\n" for word in words)
    output = subprocess.run([program, "-d", os.path.join(source, language), "-a"],
                            input=text.encode(), stdout=subprocess.PIPE, check=True).stdout
    answers = {}
    lines = [line for line in output.decode().split("\n")[1:] if line]
    for word, line in zip(words, lines):
        if line.startswith("&"):
            answers[word] = line.split(": ", 1)[1].split(", ")
        elif line.startswith("#"):
            answers[word] = []
        else:
            answers[word] = None
    return answers


def errors(result):
    """Standard error without the work-directory preparation's lines."""
    return b"".join(line for line in result.stderr.splitlines(keepends=True)
                    if not line.startswith(b"[setup] "))


class SpellCheckCase(TemporaryDirTestCase):
    """Both dictionaries installed in the scratch's suite, and a temporary
    directory of the test's own (it must be left empty)."""

    def setUp(self):
        super().setUp()
        for language in ("en_US", "ru_RU"):
            install_dictionary(self.scratch.suite_dir, language)

    def check(self, *args):
        return self.run_loomrun("-grammar_check", *args)


class SpellCheckTest(SpellCheckCase):
    suite = "empty"

    def report(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return json.loads(result.stdout.decode("utf-8"))

    def test_text_file_with_both_languages(self):
        text = ("Hello wrld, it's 2nd-rate.\r\n"
                "\n"
                "Привет, превед and wrld again\r\n")
        path = self.scratch.write("notes.TXT", text)
        result = self.check("-i", path)
        self.assertEqual(errors(result), b"")
        records = self.report(result)
        self.assertEqual([(r["line"], r["col"], r["word"]) for r in records],
                         [(1, 7, "wrld"), (1, 19, "nd"), (3, 9, "превед"), (3, 20, "wrld")])
        self.assertIn("world", records[0]["suggestions"])
        self.assertIn("пред", records[2]["suggestions"])
        self.assertEqual(records[0]["suggestions"], records[3]["suggestions"])
        english = hunspell_suggestions("en_US", ["wrld", "nd"])
        russian = hunspell_suggestions("ru_RU", ["превед"])
        if english and russian:
            self.assertEqual(records[0]["suggestions"], english["wrld"])
            self.assertEqual(records[1]["suggestions"], english["nd"])
            self.assertEqual(records[2]["suggestions"], russian["превед"])
        # The layout is fixed to the byte.
        self.assertTrue(result.stdout.startswith(
            b'[\n  {\n    "line": 1,\n    "col": 7,\n    "word": "wrld",\n    "suggestions": ["'))
        self.assertTrue(result.stdout.endswith(b'"]\n  }\n]\n'))

    def test_report_on_every_core_equals_the_single_core_one(self):
        taskset = shutil.which("taskset")
        if taskset is None or len(os.sched_getaffinity(0)) < 2:
            self.skipTest("needs taskset and two cores")
        english = ["recieve", "definately", "seperate", "occured", "accomodate", "begining",
                   "enviroment", "foriegn", "neccessary", "tommorow", "wrld", "Teh", "HELO",
                   "becuase", "xqzvbnmasdfghjkl"]
        # Hunspell cuts some suggestion steps after a fixed CPU time; each word
        # here gets the same suggestions with a clock running six times fast,
        # so that on any build the reports differ only if the threading does.
        russian = ["превед", "кросавчег", "нипадеццки", "карова", "сабака",
                   "спосибо", "кирпичь", "жывой", "чорт", "ЕЩО"]
        lines = []
        for i in range(3 * len(english)):
            lines.append("The %s and %s, мир %s %s." % (
                english[i % len(english)], russian[(i * 7) % len(russian)],
                english[(i * 4 + 1) % len(english)], russian[i % len(russian)]))
        path = self.scratch.write("mixed.txt", "\n".join(lines) + "\n")
        every_core = self.check("-i", path)
        one_core = self.run_loomrun("-grammar_check", "-i", path,
                                    prefix=(taskset, "-c", str(min(os.sched_getaffinity(0)))))
        self.assertEqual(one_core.returncode, 0, one_core.stderr)
        records = self.report(every_core)
        self.assertEqual(len(records), 4 * len(lines))
        for threaded, single in zip(records, self.report(one_core)):
            self.assertEqual(threaded, single)
        self.assertEqual(every_core.stdout, one_core.stdout)

    def test_utf16_input_gives_the_same_report(self):
        text = "\U0001F600wrld превед\n"
        utf8 = self.check("-i", self.scratch.write("a.txt", text.encode("utf-8")))
        utf16 = self.check("-i", self.scratch.write("b.txt", b"\xff\xfe" + text.encode("utf-16-le")))
        self.assertEqual(utf8.stdout, utf16.stdout)
        self.assertEqual([(r["col"], r["word"]) for r in self.report(utf8)],
                         [(3, "wrld"), (8, "превед")])

    def test_named_language_checks_cyrillic_against_it(self):
        path = self.scratch.write("a.txt", "мир world\n")
        result = self.check("-i", path, "-grammar_lang", "en_US")
        self.assertEqual(errors(result), b"")
        records = self.report(result)
        self.assertEqual([(r["col"], r["word"]) for r in records], [(1, "мир")])
        english = hunspell_suggestions("en_US", ["мир"])
        if english:
            self.assertEqual(records[0]["suggestions"], english["мир"])

    def test_empty_language_means_both_and_output_is_ignored(self):
        path = self.scratch.write("a.txt", "превед wrld\n")
        output = self.scratch.path("out.docx")
        result = self.check("-i", path, "-grammar_lang", "", "-o", output)
        self.assertEqual(errors(result), b"")
        self.assertEqual([(r["word"], "пред" in r["suggestions"]) for r in self.report(result)],
                         [("превед", True), ("wrld", False)])
        self.assertFalse(os.path.exists(output))

    def test_missing_russian_dictionary_skips_cyrillic_words(self):
        shutil.rmtree(os.path.join(self.scratch.suite_dir, "dictionaries", "ru_RU"))
        path = self.scratch.write("a.txt", "превед wrld\n")
        result = self.check("-i", path)
        affix = os.path.join(self.scratch.suite_dir, "dictionaries", "ru_RU", "ru_RU.aff")
        self.assertEqual(errors(result).decode(),
                         "Dictionary not found: %s\n"
                         "Warning: ru_RU dictionary not found, Cyrillic words will be skipped\n"
                         % affix)
        self.assertEqual([r["word"] for r in self.report(result)], ["wrld"])

    def test_missing_language_fails_and_leaves_no_temporary_file(self):
        path = self.scratch.write("a.txt", "wrld\n")
        result = self.check("-i", path, "-grammar_lang", "de_DE")
        affix = os.path.join(self.scratch.suite_dir, "dictionaries", "de_DE", "de_DE.aff")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(errors(result).decode(), "Dictionary not found: %s\n" % affix)
        self.assertEqual(result.stdout, b"")
        self.assertTemporaryEmpty()

    def test_ignored_word_is_no_longer_reported(self):
        path = self.scratch.write("a.txt", "wrld превед Loomrun\n")
        self.assertEqual([r["word"] for r in self.report(self.check("-i", path))],
                         ["wrld", "превед", "Loomrun"])
        for word in ("превед", "Loomrun"):
            added = self.scratch.run("-grammar_ignore_add", word)
            self.assertEqual(added.returncode, 0)
        self.assertEqual([r["word"] for r in self.report(self.check("-i", path))], ["wrld"])

    def test_missing_text_input_fails_without_a_report(self):
        # No text is not "no misspellings": the caller gets status 1 and
        # nothing to parse.
        missing = self.scratch.path("missing.txt")
        result = self.check("-i", missing)
        self.assertEqual((result.returncode, result.stdout, errors(result)),
                         (1, b"", b"cannot open input: " + os.fsencode(missing) + b"\n"))
        folder = self.scratch.path("folder.txt")
        os.mkdir(folder)
        result = self.check("-i", folder)
        self.assertEqual((result.returncode, result.stdout), (1, b""))

    def test_decomposed_words_are_checked_whole(self):
        # Russian й and ё, and English letters, written as a letter and a
        # combining mark: the dictionary sees the composed word, the report
        # the word as written at its column in UTF-16 units.
        self.assertEqual(self.scratch.run("-grammar_ignore_add", "caf\u00e9").returncode, 0)
        lines = ["\u041c\u043e\u0438\u0306 \u0435\u0308\u0436 \u0438 "
                 "\u0440\u0430\u0438\u0306\u0438\u0306\u043e\u043d.",    # Мой ёж и раййон.
                 "\U0001F600 The cafe\u0301 is wro\u0301ng, a Classi\ufb01cation.",
                 "\u0438\u0306\u043e\u0433\u0443\u0440\u0442 e\u0301\u0301"]  # йогурт
        path = self.scratch.write("decomposed.txt", "\n".join(lines) + "\n")
        result = self.check("-i", path)
        self.assertEqual(errors(result), b"")
        records = self.report(result)
        misspelt = ["\u0440\u0430\u0438\u0306\u0438\u0306\u043e\u043d",
                    "wro\u0301ng", "e\u0301\u0301"]
        expected = [(1, lines[0].index(misspelt[0]) + 1, misspelt[0]),
                    (2, lines[1].index(misspelt[1]) + 2, misspelt[1]),  # the emoji is two units
                    (3, lines[2].index(misspelt[2]) + 1, misspelt[2])]
        self.assertEqual([(r["line"], r["col"], r["word"]) for r in records], expected)
        self.assertEqual(expected[0][1], 12)  # after "Мои\u0306 е\u0308ж и "
        self.assertIn("\u0440\u0430\u0439\u043e\u043d", records[0]["suggestions"])  # район
        self.assertIn("wrong", records[1]["suggestions"])
        russian = hunspell_suggestions("ru_RU", ["\u0440\u0430\u0439\u0439\u043e\u043d"])
        english = hunspell_suggestions("en_US", ["wr\u00f3ng"])
        if russian and english:
            self.assertEqual(records[0]["suggestions"], russian["\u0440\u0430\u0439\u0439\u043e\u043d"])
            self.assertEqual(records[1]["suggestions"], english["wr\u00f3ng"])

    def test_library_lacking_a_function_is_one_line(self):
        # Any other shared library under Hunspell's name, first on PATH.
        candidates = glob.glob("/usr/lib/x86_64-linux-gnu/libz.so.1") + \
            glob.glob("/lib/*/libz.so.1") + glob.glob("/usr/lib/*/libz.so.1")
        if not candidates:
            self.skipTest("no stand-in shared library")
        fake_dir = self.scratch.path("fakelib")
        os.makedirs(fake_dir)
        shutil.copyfile(candidates[0], os.path.join(fake_dir, "libhunspell-1.7.so.0"))
        path = self.scratch.write("a.txt", "wrld\n")
        result = self.run_loomrun("-grammar_check", "-i", path, env={
            "PATH": fake_dir + os.pathsep + os.environ.get("PATH", "")})
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(errors(result).decode(),
                         "the Hunspell library libhunspell-1.7.so.0 lacks Hunspell_create\n")


class EngineSpellCheckCase(SpellCheckCase):
    """A SpellCheckCase on a copy of the build's suite with its engine."""
    suite = "copy"

    def setUp(self):
        super().setUp()
        if not glob.glob(os.path.join(self.scratch.suite_dir, "**", "libinkvane.so*"),
                         recursive=True):
            self.skipTest("the build's suite has no engine library")


class DocumentSpellCheckTest(EngineSpellCheckCase):
    """Office documents go through the suite's engine."""

    def make_docx(self, name, paragraphs):
        try:
            import docx
        except ImportError:
            self.skipTest("python3-docx is not installed")
        document = docx.Document()
        for text in paragraphs:
            document.add_paragraph(text)
        path = self.scratch.path(name)
        document.save(path)
        return path

    def test_docx_input(self):
        path = self.make_docx("Report.DOCX", ["Hello wrld", "Привет превед"])
        result = self.check("-i", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        records = json.loads(result.stdout.decode("utf-8"))
        self.assertEqual([(r["line"], r["col"], r["word"]) for r in records],
                         [(1, 7, "wrld"), (2, 8, "превед")])
        self.assertIn("world", records[0]["suggestions"])
        self.assertIn("пред", records[1]["suggestions"])
        self.assertTemporaryEmpty()

    def test_docx_made_by_json_mode_and_web_page(self):
        document = {"content": [
            {"type": "paragraph", "text": "Teh wrld is big"},
            {"type": "paragraph", "runs": [{"text": "Привет "}, {"text": "превед", "bold": True}]},
            {"type": "paragraph", "text": "wrld again"}]}
        json_path = self.scratch.write("doc.json", json.dumps(document, ensure_ascii=False))
        docx_path = self.scratch.path("made.docx")
        made = self.scratch.run("-i", json_path, "-o", docx_path)
        self.assertEqual(made.returncode, 0, made.stderr)
        html_path = self.scratch.write(
            "page.HTM", "<html><body><p>Teh wrld is big</p><p>Привет <b>превед</b></p>"
                        "<p>wrld again</p></body></html>")
        for path in (docx_path, html_path):
            result = self.check("-i", path)
            self.assertEqual(result.returncode, 0, result.stderr)
            records = json.loads(result.stdout.decode("utf-8"))
            self.assertEqual([(r["line"], r["col"], r["word"]) for r in records],
                             [(1, 1, "Teh"), (1, 5, "wrld"), (2, 8, "превед"), (3, 1, "wrld")],
                             path)
            self.assertIn("The", records[0]["suggestions"])
            self.assertEqual(records[1]["suggestions"], records[3]["suggestions"])
            self.assertTemporaryEmpty()

    def test_macro_enabled_and_template_word_types(self):
        # A .docx the engine writes, given the main part's content type of
        # each other Word type and that type's extension.
        document = {"content": [{"type": "paragraph", "text": "Teh wrld is big"},
                                {"type": "paragraph", "text": "Привет превед"}]}
        json_path = self.scratch.write("doc.json", json.dumps(document, ensure_ascii=False))
        docx_path = self.scratch.path("made.docx")
        made = self.scratch.run("-i", json_path, "-o", docx_path)
        self.assertEqual(made.returncode, 0, made.stderr)
        document_type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
        main_types = {
            "docm": "application/vnd.ms-word.document.macroEnabled.main+xml",
            "dotx": "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
            "DOTM": "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
        }
        for extension, main_type in main_types.items():
            path = self.scratch.path("made." + extension)
            with zipfile.ZipFile(docx_path) as source, zipfile.ZipFile(path, "w") as target:
                for item in source.infolist():
                    data = source.read(item.filename)
                    if item.filename == "[Content_Types].xml":
                        self.assertIn(document_type.encode(), data)
                        data = data.replace(document_type.encode(), main_type.encode())
                    target.writestr(item, data)
            result = self.check("-i", path)
            self.assertEqual(result.returncode, 0, result.stderr)
            records = json.loads(result.stdout.decode("utf-8"))
            self.assertEqual([(r["line"], r["col"], r["word"]) for r in records],
                             [(1, 1, "Teh"), (1, 5, "wrld"), (2, 8, "превед")], extension)
            self.assertIn("world", records[1]["suggestions"])
            self.assertTemporaryEmpty()

    def test_docx_with_missing_language_leaves_no_temporary_file(self):
        path = self.make_docx("a.docx", ["Hello wrld"])
        result = self.check("-i", path, "-grammar_lang", "de_DE")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertIn(b"Dictionary not found: ", errors(result))
        self.assertTemporaryEmpty()

    def test_document_that_cannot_be_opened(self):
        path = self.scratch.write("broken.docx", b"not a zip")
        result = self.check("-i", path)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        # The engine may explain first; the driver's own line ends the output.
        self.assertRegex(errors(result).decode(),
                         r"(^|\n)OpenFile failed \(-?\d+\): %s\n$" % re.escape(path))
        self.assertTemporaryEmpty()


if __name__ == "__main__":
    unittest.main()
