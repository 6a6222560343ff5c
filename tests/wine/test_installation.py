"""Installation discovery of the Windows build: the registry value AppPath
(read in a scratch Wine prefix), -editor_path, and the PATH that a child
process inherits."""
import os
import unittest

import wine_harness
from wine_harness import (DEFAULT_EDITOR_PATH, WineTestCase, delete_registry_key,
                          set_registry_value, windows_path)


def setup_source_of_converter(stderr):
    """The editor path as the first preparation message shows it."""
    first = stderr.decode("utf-8").splitlines()[0]
    prefix, suffix = "[setup] source not found: ", "\\converter\\morphex.exe"
    if not (first.startswith(prefix) and first.endswith(suffix)):
        raise AssertionError("unexpected first line: %r" % first)
    return first[len(prefix):-len(suffix)]


class RegistryTest(WineTestCase):
    def setUp(self):
        super().setUp()
        delete_registry_key()
        self.addCleanup(delete_registry_key)
        self.suite = windows_path(self.scratch.suite_dir)

    def editor_path_seen(self, env=None):
        result = self.scratch.run("-grammar_ignore_get", editor_path=None, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return setup_source_of_converter(result.stderr)

    def test_without_key_the_default_is_used(self):
        self.assertEqual(self.editor_path_seen(), DEFAULT_EDITOR_PATH)

    def test_values_and_their_types(self):
        long_var = "Z:\\" + "v" * 300
        cases = [
            # (type, data, environment, editor path expected)
            ("REG_SZ", self.suite, None, self.suite),
            ("REG_SZ", "%LOOMRUN_TEST_SUITE%", {"LOOMRUN_TEST_SUITE": self.suite},
             "%LOOMRUN_TEST_SUITE%"),
            ("REG_EXPAND_SZ", "%LOOMRUN_TEST_SUITE%\\sub", {"LOOMRUN_TEST_SUITE": self.suite},
             self.suite + "\\sub"),
            ("REG_EXPAND_SZ", "%LOOMRUN_TEST_LONG%", {"LOOMRUN_TEST_LONG": long_var},
             DEFAULT_EDITOR_PATH),
            ("REG_DWORD", "7", None, DEFAULT_EDITOR_PATH),
            ("REG_SZ", "", None, DEFAULT_EDITOR_PATH),
            ("REG_SZ", "C:\\", None, "C:"),
            ("REG_SZ", self.suite + "\\\\\\", None, self.suite),
            ("REG_SZ", self.suite + "/", None, self.suite + "/"),
            # 259 characters fit the 260-character buffer with the NUL, 260 do not.
            ("REG_SZ", "Z:\\" + "a" * 256, None, "Z:\\" + "a" * 256),
            ("REG_SZ", "Z:\\" + "a" * 257, None, DEFAULT_EDITOR_PATH),
        ]
        for value_type, data, env, expected in cases:
            with self.subTest(type=value_type, data=data[:40]):
                set_registry_value(value_type, data)
                self.assertEqual(self.editor_path_seen(env), expected)

    def test_editor_path_option_overrides_the_registry(self):
        set_registry_value("REG_SZ", "C:\\elsewhere")
        result = self.scratch.run("-grammar_ignore_get", editor_path=self.suite)
        self.assertEqual(setup_source_of_converter(result.stderr), self.suite)


class EditorPathOptionTest(WineTestCase):
    def test_trailing_backslashes_are_removed(self):
        suite = windows_path(self.scratch.suite_dir)
        for given in (suite + "\\", suite + "\\\\\\"):
            with self.subTest(given=given):
                result = self.scratch.run("-grammar_ignore_get", editor_path=given)
                self.assertEqual(setup_source_of_converter(result.stderr), suite)


def baseline_path(scratch):
    """PATH as a program started by Wine sees it, without loomrun's change."""
    log = scratch.path("baseline.log")
    result = wine_harness.wine(wine_harness.CONVERTER_EXE,
                               env={"LOOMRUN_TEST_CONVERTER_LOG": windows_path(log)})
    if result.returncode != 0:
        raise AssertionError("the recording converter did not run")
    with open(log, encoding="utf-8") as f:
        return [line for line in f.read().splitlines() if line.startswith("path=")][0][5:]


class SearchPathTest(WineTestCase):
    def test_child_sees_converter_and_editor_directories_first(self):
        self.scratch.install_converter()
        self.scratch.write("exe/in.txt", "x")
        result = self.scratch.run("-conv", "-i", "in.txt", "-o", self.scratch.path("out.txt"))
        self.assertEqual(result.returncode, 0, result.stderr)
        suite = windows_path(self.scratch.suite_dir)
        [record] = self.scratch.converter_records()
        self.assertEqual(record["path"],
                         suite + "\\converter;" + suite + ";" + baseline_path(self.scratch))

    def test_empty_editor_path_gives_a_root_converter_directory(self):
        # Nothing can be copied from an empty editor path; a converter copy
        # already in the executable's directory still runs and shows PATH.
        self.scratch.install_converter()
        os.replace(os.path.join(self.scratch.suite_dir, "converter", "morphex.exe"),
                   os.path.join(self.scratch.exe_dir, "morphex.exe"))
        self.scratch.write("exe/in.txt", "x")
        result = self.scratch.run("-conv", "-i", "in.txt", "-o", self.scratch.path("out.txt"),
                                  editor_path="")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(setup_source_of_converter(result.stderr), "")
        [record] = self.scratch.converter_records()
        self.assertEqual(record["path"], "\\converter;;" + baseline_path(self.scratch))


if __name__ == "__main__":
    unittest.main()
