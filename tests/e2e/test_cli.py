"""The command line of the built loomrun: usage, unknown options, the
requirement messages and where the installation is looked for."""
import os
import subprocess
import unittest

from harness import Scratch, ScratchTestCase, default_editor_setting

USAGE_LINES = [
    "usage:",
    "  {0} <script.pageloom> [-editor_path <path>] [-w work-dir]",
    "      Run a self-contained pageloom script.",
    "",
    "  {0} <script.js> -o <output> [-i <input>] [-editor_path <path>] [-w work-dir]",
    "      Open <input> (or create new), run JS body, save to <output>.",
    "",
    "  {0} -i <doc.json> -o <output> [-editor_path <path>] [-w work-dir]",
    "      Generate a document from a simple JSON description.",
    "",
    "  {0} -conv -i <input> -o <output> [-editor_path <path>]",
    "      Convert <input> to <output> directly via morphex (no script execution).",
    "      Format is auto-detected from file extensions.",
    "",
    "  {0} -grammar_check -i <input> [-grammar_lang <lang>] [-editor_path <path>]",
    "      Spell-check <input>.  Prints JSON errors to stdout.",
    "      Ignored words are loaded from <exeDir>/grammar_ignore.txt.",
    "      Default editor path: {1}",
    "",
    "  {0} -grammar_ignore_add <word>",
    "      Add <word> to the persistent ignore list.",
    "",
    "  {0} -grammar_ignore_get",
    "      Print all words in the ignore list.",
    "",
    "  {0} -grammar_ignore_del <word>",
    "      Remove <word> from the ignore list.",
]


def resolved_default(exe_dir):
    setting = default_editor_setting()
    if setting is None:
        raise unittest.SkipTest("the build's default installation setting is unknown")
    if os.path.isabs(setting):
        return setting
    return os.path.normpath(os.path.join(exe_dir, setting))


def expected_usage(name, exe_dir):
    text = "".join(line + "\n" for line in USAGE_LINES)
    return text.format(name, resolved_default(exe_dir)).encode("utf-8")


class UsageTest(ScratchTestCase):
    suite = "empty"

    def test_no_arguments_print_the_usage_byte_for_byte_and_touch_nothing(self):
        result = self.scratch.run(editor_path=False)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, expected_usage(self.scratch.loomrun, self.scratch.exe_dir))
        self.assertEqual(self.scratch.exe_entries(), ["loomrun"])

    def test_usage_uses_the_invocation_name_as_given(self):
        argv0 = os.path.join(".", "loomrun")
        import subprocess
        result = subprocess.run([argv0], cwd=self.scratch.exe_dir, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, expected_usage(argv0, self.scratch.exe_dir))

    def test_no_mode_prints_the_usage_after_preparing(self):
        for args in ([""], ["-i", "doc.json"]):
            result = self.scratch.run(*args)
            self.assertEqual(result.returncode, 1, args)
            self.assertTrue(result.stderr.endswith(
                expected_usage(self.scratch.loomrun, self.scratch.exe_dir)), args)
            self.assertIn("Inkvane.config", self.scratch.exe_entries())


class UnknownOptionTest(ScratchTestCase):
    suite = "empty"

    def test_unknown_options_stop_before_anything_is_prepared(self):
        cases = [
            (["-x", "script.js", "-o", "out.docx"], "-x"),
            (["script.js", "-o", "out.docx", "-x"], "-x"),
            (["-I", "in.docx"], "-I"),
            (["-conv", "-i", "in.docx", "-o"], "-o"),
            (["-grammar_ignore_add"], "-grammar_ignore_add"),
            (["script.js", "-"], "-"),
            (["-\u00fcber"], "-\u00fcber"),
        ]
        for args, offending in cases:
            with self.subTest(args=args):
                result = self.scratch.run(*args, editor_path=False)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 ("unknown option: %s\n" % offending).encode("utf-8"))
                self.assertEqual(result.stdout, b"")
                self.assertEqual(self.scratch.exe_entries(), ["loomrun"])


class RequirementTest(ScratchTestCase):
    suite = "empty"

    def test_missing_paths_are_reported_after_preparation(self):
        cases = [
            (["-conv", "-i", "in.docx"], b"-conv requires -i <input> and -o <output>\n"),
            (["-conv", "-i", "", "-o", "out.pdf"], b"-conv requires -i <input> and -o <output>\n"),
            (["-grammar_check", "-o", "x"], b"-grammar_check requires -i <input>\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.scratch.run(*args)
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(b"[setup] "), result.stderr)
                self.assertTrue(result.stderr.endswith(message), result.stderr)
                self.assertIn("Inkvane.config", self.scratch.exe_entries())


class InstallationLookupTest(ScratchTestCase):
    suite = "empty"

    def missing_converter_line(self, result):
        for line in result.stderr.decode("utf-8").splitlines():
            if line.startswith("[setup] source not found: ") and line.endswith("morphex"):
                return line[len("[setup] source not found: "):]
        self.fail("no converter line in %r" % result.stderr)

    def test_option_then_environment_then_built_in_default(self):
        env_suite = self.scratch.path("from env")
        result = self.scratch.run("-grammar_ignore_get", editor_path=self.scratch.path("opt") + "//",
                                  env={"QUILLMARK_EDITORS_PATH": env_suite})
        self.assertEqual(self.missing_converter_line(result),
                         self.scratch.path("opt", "converter", "morphex"))

        result = self.scratch.run("-grammar_ignore_get", editor_path=False,
                                  env={"QUILLMARK_EDITORS_PATH": env_suite})
        self.assertEqual(self.missing_converter_line(result),
                         os.path.join(env_suite, "converter", "morphex"))

        for env in ({}, {"QUILLMARK_EDITORS_PATH": ""}):
            result = self.scratch.run("-grammar_ignore_get", editor_path=False, env=env)
            self.assertEqual(self.missing_converter_line(result),
                             os.path.join(resolved_default(self.scratch.exe_dir),
                                          "converter", "morphex"))

    def test_environment_value_is_taken_literally(self):
        result = self.scratch.run("-grammar_ignore_get", editor_path=False,
                                  env={"QUILLMARK_EDITORS_PATH": "%HOME%/x"})
        self.assertEqual(self.missing_converter_line(result), "%HOME%/x/converter/morphex")


if __name__ == "__main__":
    unittest.main()
