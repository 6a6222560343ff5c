"""Preparation of the executable's directory and the direct conversion, as
the Windows build does them: Win32 copies and enumeration, the engine
configuration and the patched native script with CR LF line ends, and the
converter started from its quoted command line in the executable's
directory."""
import os
import unittest

from wine_harness import WineTestCase, windows_path

NIMBET = "editors/vellum/common/Native/nimbet.js"


class PreparationTest(WineTestCase):
    def fill_suite(self):
        s = self.scratch
        converter = s.install_converter()
        s.write("suite/converter/empty/a.txt", b"alpha")
        s.write("suite/converter/empty/.hidden", b"h")
        s.write("suite/converter/empty/sub dir/b.bin", bytes(range(256)))
        s.write("suite/" + NIMBET,
                b"var x;\nfunction NativeOpenFileData(t,i,n,e){return e;}\n"
                b"function NativeOpenFileData(t,i,n,e){}\n")
        return converter

    def test_first_run_fills_the_executable_directory(self):
        converter = self.fill_suite()
        result = self.scratch.run("-grammar_ignore_get")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        s = self.scratch
        with open(converter, "rb") as f:
            self.assertEqual(s.read("exe/morphex.exe"), f.read())
        self.assertEqual(s.read("exe/empty/a.txt"), b"alpha")
        self.assertEqual(s.read("exe/empty/.hidden"), b"h")
        self.assertEqual(s.read("exe/empty/sub dir/b.bin"), bytes(range(256)))
        self.assertEqual(s.read("exe/nimbet.js"),
                         b"var x;\r\nfunction NativeOpenFileData(t,i,n,e){e=e||{};return e;}\r\n"
                         b"function NativeOpenFileData(t,i,n,e){}\r\n")
        p = windows_path(s.suite_dir).replace("\\", "/")
        self.assertEqual(s.read("exe/Inkvane.config"), (
            "<Settings>\r\n"
            "<file>nimbet.js</file>\r\n"
            "<file>" + p + "/editors/vellum/common/Native/dovrel.js</file>\r\n"
            "<fonthoard>" + p + "/editors/vellum/common/Fonthoard.js</fonthoard>\r\n"
            "<file>" + p + "/editors/portico/vendor/sarnex/sarnex-all-min.js</file>\r\n"
            "<vellum>" + p + "/editors/vellum</vellum>\r\n"
            "</Settings>\r\n").encode("utf-8"))

    def test_later_runs_refresh_only_a_changed_converter(self):
        converter = self.fill_suite()
        self.scratch.run("-grammar_ignore_get")
        s = self.scratch
        s.write("exe/nimbet.js", b"kept")
        s.write("exe/empty/a.txt", b"kept")
        # Same size, one byte different: the copy is replaced.
        with open(converter, "rb") as f:
            original = bytearray(f.read())
        stale = bytearray(original)
        stale[-1] ^= 0xFF
        s.write("exe/morphex.exe", bytes(stale))
        result = s.run("-grammar_ignore_get")
        self.assertEqual(result.stderr, b"")
        self.assertEqual(s.read("exe/morphex.exe"), bytes(original))
        self.assertEqual(s.read("exe/nimbet.js"), b"kept")
        self.assertEqual(s.read("exe/empty/a.txt"), b"kept")

    def test_failed_copies_show_the_system_error_code(self):
        self.fill_suite()
        s = self.scratch
        os.makedirs(s.path("exe", "morphex.exe"))
        os.makedirs(s.path("exe", "empty"))  # kept: its tree is not copied again
        result = s.run("-grammar_ignore_get")
        self.assertEqual(result.returncode, 0)
        # ERROR_ACCESS_DENIED: a folder stands where the copy should go.
        self.assertEqual(result.stderr, b"[setup] failed to copy morphex.exe (error 5)\n")
        self.assertEqual(os.listdir(s.path("exe", "empty")), [])

    def test_missing_sources_are_reported_with_backslashed_paths(self):
        result = self.scratch.run("-grammar_ignore_get")
        self.assertEqual(result.returncode, 0)
        suite = windows_path(self.scratch.suite_dir)
        self.assertEqual(result.stderr.decode("utf-8"),
                         "[setup] source not found: %s\\converter\\morphex.exe\n"
                         "[setup] source not found: %s\\converter\\empty\n"
                         "[setup] source not found: %s\\editors\\vellum\\common\\Native\\nimbet.js\n"
                         % (suite, suite, suite))

    def test_work_directory_option_leaves_that_directory_alone(self):
        self.fill_suite()
        result = self.scratch.run("-grammar_ignore_get", "-w", windows_path(self.scratch.work_dir))
        self.assertEqual(result.returncode, 0)
        self.assertEqual(os.listdir(self.scratch.work_dir), [])
        self.assertIn("Inkvane.config", os.listdir(self.scratch.exe_dir))


class ConvertTest(WineTestCase):
    def test_converter_gets_the_quoted_command_line_in_the_exe_directory(self):
        s = self.scratch
        s.install_converter()
        s.write("exe/in put.txt", b"converted content")
        os.makedirs(s.path("out dir"))
        # A relative -o is made absolute against the current directory;
        # a relative -i reaches the converter unchanged.
        result = s.run("-conv", "-i", "in put.txt", "-o", "..\\out dir\\result.txt",
                       cwd=s.work_dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, b"")
        exe = windows_path(s.exe_dir)
        output = windows_path(s.path("out dir", "result.txt"))
        [record] = s.converter_records()
        self.assertEqual(record["command_line"],
                         '"%s\\morphex.exe" "in put.txt" "%s"' % (exe, output))
        self.assertEqual(record["current_directory"], exe)
        # The converter read the input relative to the executable's directory.
        self.assertEqual(s.read("out dir/result.txt"), b"converted content")

    def test_output_whose_full_path_exceeds_260_characters_stays_as_given(self):
        s = self.scratch
        s.install_converter()
        output = "sub\\" + "o" * 250 + ".txt"
        result = s.run("-conv", "-i", "in.txt", "-o", output)
        # The converter finds no in.txt in its directory and writes nothing.
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stderr.decode("utf-8"),
                         "[convert] morphex.exe reported success but wrote no output: %s\n" % output)
        [record] = s.converter_records()
        self.assertEqual(record["command_line"],
                         '"%s\\morphex.exe" "in.txt" "%s"' % (windows_path(s.exe_dir), output))

    def test_converter_failure_gives_two(self):
        s = self.scratch
        s.install_converter()
        for code in ("1", "3", "-1"):
            with self.subTest(exit_code=code):
                result = s.run("-conv", "-i", "a.txt", "-o", s.path("b.txt"),
                               env={"LOOMRUN_TEST_CONVERTER_EXIT": code})
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, b"")

    def test_missing_converter_is_reported(self):
        result = self.scratch.run("-conv", "-i", "a.txt", "-o", self.scratch.path("b.txt"))
        self.assertEqual(result.returncode, 2)
        exe = windows_path(self.scratch.exe_dir)
        self.assertTrue(result.stderr.decode("utf-8").endswith(
            "[convert] morphex.exe not found: %s\\morphex.exe\n" % exe))
        self.assertEqual(self.scratch.converter_records(), [])

    def test_missing_paths_stop_after_preparation(self):
        self.scratch.install_converter()
        for args in (["-conv", "-i", "a.txt"], ["-conv", "-i", "", "-o", "b.txt"]):
            with self.subTest(args=args):
                result = self.scratch.run(*args)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 b"-conv requires -i <input> and -o <output>\n")
                self.assertTrue(os.path.exists(self.scratch.path("exe", "morphex.exe")))
        self.assertEqual(self.scratch.converter_records(), [])


if __name__ == "__main__":
    unittest.main()
