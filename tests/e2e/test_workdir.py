"""Preparation of the exe directory by the built loomrun."""
import os
import unittest

from harness import ScratchTestCase

NATIVE = "editors/vellum/common/Native/nimbet.js"


class EmptySuiteTest(ScratchTestCase):
    suite = "empty"

    def test_ignore_command_from_another_directory_prepares_the_exe_directory(self):
        result = self.scratch.run("-grammar_ignore_add", "word")
        self.assertEqual(result.returncode, 0)
        suite = self.scratch.suite_dir
        self.assertEqual(result.stderr.decode("utf-8"),
                         "[setup] source not found: %s/converter/morphex\n"
                         "[setup] source not found: %s/converter/empty\n"
                         "[setup] source not found: %s/%s\n" % (suite, suite, suite, NATIVE))
        self.assertEqual(self.scratch.exe_entries(),
                         ["Inkvane.config", "grammar_ignore.txt", "grammar_ignore.txt.lock",
                          "loomrun"])
        self.assertEqual(os.listdir(self.scratch.work_dir), [])
        with open(os.path.join(self.scratch.exe_dir, "Inkvane.config"), "rb") as f:
            config = f.read()
        self.assertEqual(config.split(b"\r\n")[5], ("<vellum>%s/editors/vellum</vellum>" % suite).encode())
        self.assertNotIn(b"\n", config.replace(b"\r\n", b""))


class PopulatedSuiteTest(ScratchTestCase):
    suite = "empty"

    def setUp(self):
        super().setUp()
        s = self.scratch
        s.write("suite/converter/morphex", b"#!/bin/sh\nexit 0\n")
        os.chmod(s.path("suite/converter/morphex"), 0o755)
        s.write("suite/converter/empty/new.docx", b"PK")
        s.write("suite/converter/empty/.keep", b"")
        s.write("suite/converter/empty/nested/deeper/x.bin", b"x")
        s.write("suite/" + NATIVE, "a;\nfunction NativeOpenFileData(t,i,n,e){return 1}\n")

    def test_first_run_fills_and_later_runs_keep_what_must_stay(self):
        s = self.scratch
        other = s.path("other-work")
        os.makedirs(other)
        result = s.run("-grammar_ignore_get", "-w", other)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(os.listdir(other), [])
        exe = s.exe_dir
        self.assertEqual(os.stat(os.path.join(exe, "morphex")).st_mode & 0o777, 0o755)
        for relative in ("empty/new.docx", "empty/.keep", "empty/nested/deeper/x.bin"):
            self.assertTrue(os.path.isfile(os.path.join(exe, relative)), relative)
        with open(os.path.join(exe, "nimbet.js"), "rb") as f:
            self.assertEqual(f.read(),
                             b"a;\r\nfunction NativeOpenFileData(t,i,n,e){e=e||{};return 1}\r\n")

        # A new suite converter reaches the copy; empty and nimbet.js stay.
        s.write("suite/converter/morphex", b"#!/bin/sh\nexit 1\n")
        s.write("suite/" + NATIVE, "function NativeOpenFileData(t,i,n,e){2}\n")
        os.remove(os.path.join(exe, "empty", "new.docx"))
        result = s.run("-grammar_ignore_get")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        with open(os.path.join(exe, "morphex"), "rb") as f:
            self.assertEqual(f.read(), b"#!/bin/sh\nexit 1\n")
        self.assertFalse(os.path.exists(os.path.join(exe, "empty", "new.docx")))
        with open(os.path.join(exe, "nimbet.js"), "rb") as f:
            self.assertIn(b"return 1}", f.read())
        self.assertEqual(sorted(os.listdir(exe)),
                         ["Inkvane.config", "empty", "loomrun", "morphex", "nimbet.js"])

    @unittest.skipIf(os.geteuid() == 0, "permissions do not bind root")
    def test_unwritable_exe_directory_hands_the_files_to_the_users_state_directory(self):
        s = self.scratch
        os.chmod(s.exe_dir, 0o555)
        self.addCleanup(os.chmod, s.exe_dir, 0o755)
        home = s.path("home")
        os.makedirs(home)
        result = s.run("-grammar_ignore_add", "word", env={"HOME": home, "XDG_STATE_HOME": "relative"})
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        state = os.path.join(home, ".local", "state", "loomrun")
        self.assertEqual(sorted(os.listdir(state)),
                         ["Inkvane.config", "empty", "grammar_ignore.txt", "grammar_ignore.txt.lock",
                          "morphex", "nimbet.js"])
        self.assertEqual(os.stat(state).st_mode & 0o777, 0o700)
        self.assertEqual(s.exe_entries(), ["loomrun"])

if __name__ == "__main__":
    unittest.main()
