"""The Windows build's command line: the usage text with its backslashes and
the built-in default, and unrecognised options that stop before anything is
prepared."""
import os
import unittest

from wine_harness import WineTestCase, windows_path

USAGE_LINES = [
    "usage:",
    "  %s <script.pageloom> [-editor_path <path>] [-w work-dir]",
    "      Run a self-contained pageloom script.",
    "",
    "  %s <script.js> -o <output> [-i <input>] [-editor_path <path>] [-w work-dir]",
    "      Open <input> (or create new), run JS body, save to <output>.",
    "",
    "  %s -i <doc.json> -o <output> [-editor_path <path>] [-w work-dir]",
    "      Generate a document from a simple JSON description.",
    "",
    "  %s -conv -i <input> -o <output> [-editor_path <path>]",
    "      Convert <input> to <output> directly via morphex (no script execution).",
    "      Format is auto-detected from file extensions.",
    "",
    "  %s -grammar_check -i <input> [-grammar_lang <lang>] [-editor_path <path>]",
    "      Spell-check <input>.  Prints JSON errors to stdout.",
    "      Ignored words are loaded from <exeDir>\\grammar_ignore.txt.",
    "      Default editor path: C:\\Program Files\\Quillmark\\Editors",
    "",
    "  %s -grammar_ignore_add <word>",
    "      Add <word> to the persistent ignore list.",
    "",
    "  %s -grammar_ignore_get",
    "      Print all words in the ignore list.",
    "",
    "  %s -grammar_ignore_del <word>",
    "      Remove <word> from the ignore list.",
]


def usage_text(invocation_name):
    return "".join(line.replace("%s", invocation_name) + "\n" for line in USAGE_LINES)


class UsageTest(WineTestCase):
    def test_no_arguments_print_the_usage_byte_for_byte(self):
        result = self.scratch.run(editor_path=None)
        self.assertEqual(result.returncode, 1)
        invocation_name = windows_path(self.scratch.loomrun)
        self.assertEqual(result.stderr, usage_text(invocation_name).encode("utf-8"))
        self.assertEqual(result.stdout, b"")
        self.assertEqual(os.listdir(self.scratch.exe_dir), ["loomrun.exe"])

    def test_no_mode_prints_the_usage_after_preparation(self):
        # An empty positional argument leaves the script path empty: usage,
        # but only after the start-up has prepared the executable directory.
        result = self.scratch.run("")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.endswith(
            usage_text(windows_path(self.scratch.loomrun)).encode("utf-8")))
        self.assertIn("Inkvane.config", os.listdir(self.scratch.exe_dir))


class UnknownOptionTest(WineTestCase):
    def test_unrecognised_options_stop_before_preparation(self):
        cases = [
            (["-x", "script.js", "-o", "out.docx"], "-x"),
            (["script.js", "-o", "out.docx", "-x"], "-x"),
            (["-I", "in.json", "-o", "out.docx"], "-I"),
            (["-i", "in.json", "-o"], "-o"),
            (["-grammar_ignore_add"], "-grammar_ignore_add"),
            (["-"], "-"),
        ]
        for args, named in cases:
            with self.subTest(args=args):
                result = self.scratch.run(*args, editor_path=None)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, ("unknown option: %s\n" % named).encode("utf-8"))
                self.assertEqual(os.listdir(self.scratch.exe_dir), ["loomrun.exe"])

    def test_non_ascii_option_is_named_as_it_came(self):
        result = self.scratch.run("-\u0434\u00e9", editor_path=None)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, "unknown option: -\u0434\u00e9\n".encode("utf-8"))


if __name__ == "__main__":
    unittest.main()
