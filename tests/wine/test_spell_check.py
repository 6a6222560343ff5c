"""The spell check of the Windows build with a recording hunspell.dll found
through PATH: dictionary paths with backslashes reaching Hunspell as UTF-8
(also from an installation folder with a Cyrillic name), document text
extracted through the engine into the temporary folder, and the report as
raw UTF-8 bytes."""
import json
import os
import re
import unittest

from wine_harness import WineTestCase, unix_path, windows_path


class SpellCheckTest(WineTestCase):
    def make_suite(self, folder):
        s = self.scratch
        for language, words in (("en_US", ["Hello", "world", "word"]),
                                ("ru_RU", ["\u043c\u0438\u0440", "\u0434\u043e\u043c"])):
            base = os.path.join(folder, "dictionaries", language, language)
            os.makedirs(os.path.dirname(base), exist_ok=True)
            with open(base + ".aff", "wb") as f:
                f.write(b"SET UTF-8\n")
            with open(base + ".dic", "wb") as f:
                f.write(("%d\n" % len(words) + "\n".join(words) + "\n").encode("utf-8"))
        s.install_hunspell(folder)

    def report(self, result):
        self.assertEqual(result.returncode, 0, result.stderr)
        return [(e["line"], e["col"], e["word"], e["suggestions"])
                for e in json.loads(result.stdout.decode("utf-8"))]

    def test_plain_text_from_a_cyrillic_installation_folder(self):
        s = self.scratch
        suite = s.path("\u0441\u044c\u044e\u0442 suite")
        self.make_suite(suite)
        s.write("work/notes.TXT", "Hello wrold\n\u043c\u0438\u0440 \u043c\u0438\u0441\n")
        result = s.run("-grammar_check", "-i", "notes.TXT", editor_path=windows_path(suite))
        self.assertEqual(self.report(result), [
            (1, 7, "wrold", ["world"]),
            (2, 5, "\u043c\u0438\u0441", ["\u043c\u0438\u0440"])])
        dictionaries = windows_path(suite) + "\\dictionaries\\"
        # The two dictionaries may load on different threads, in either order.
        self.assertEqual(sorted(s.hunspell_calls()), [
            "create(%sen_US\\en_US.aff,%sen_US\\en_US.dic)" % (dictionaries, dictionaries),
            "create(%sru_RU\\ru_RU.aff,%sru_RU\\ru_RU.dic)" % (dictionaries, dictionaries)])
        self.assertEqual(s.engine_calls(), [])

    def test_document_text_goes_through_the_engine_and_a_temporary_file(self):
        s = self.scratch
        self.make_suite(s.suite_dir)
        s.install_engine()
        # The recording engine "extracts" a document's text as its bytes.
        s.write("work/Report.DOCX", "word wrod\n")
        s.run("-grammar_ignore_add", "wrod")
        result = s.run("-grammar_check", "-i", "Report.DOCX", "-grammar_lang", "en_US")
        self.assertEqual(self.report(result), [])
        calls = s.engine_calls()
        saved = re.fullmatch(r"SaveFileType\(69,(.*\\spell_\d+\.txt),null\)", calls[4])
        self.assertIsNotNone(saved, calls)
        exe = windows_path(s.exe_dir)
        self.assertEqual(calls, [
            "Initialize(%s)" % exe, "Create", "SetProperty(--work-directory,%s)" % exe,
            "OpenFile(Report.DOCX,)", calls[4], "CloseFile", "Destroy", "Dispose"])
        self.assertFalse(os.path.exists(unix_path(saved.group(1))))
        self.assertEqual(len(s.hunspell_calls()), 1)

    def test_missing_primary_dictionary(self):
        s = self.scratch
        self.make_suite(s.suite_dir)
        s.write("work/a.txt", "x")
        result = s.run("-grammar_check", "-i", "a.txt", "-grammar_lang", "de_DE")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertTrue(result.stderr.decode("utf-8").endswith(
            "Dictionary not found: %s\\dictionaries\\de_DE\\de_DE.aff\n"
            % windows_path(s.suite_dir)))
        self.assertEqual(s.hunspell_calls(), [])


if __name__ == "__main__":
    unittest.main()
