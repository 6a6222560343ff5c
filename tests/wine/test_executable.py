"""The Windows executable itself: a console program that needs nothing but
Windows (the MinGW runtime linked in), and that finds its own directory even
when its path is longer than the classic 260 characters."""
import os
import shutil
import subprocess
import unittest

import wine_harness
from wine_harness import WineTestCase

SYSTEM_LIBRARIES = {"kernel32.dll", "advapi32.dll", "msvcrt.dll", "user32.dll", "shell32.dll"}


class ExecutableTest(unittest.TestCase):
    def test_console_program_importing_only_system_libraries(self):
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if not objdump or not os.path.exists(wine_harness.LOOMRUN_EXE):
            self.skipTest("no MinGW objdump or no Windows build")
        headers = subprocess.run([objdump, "-p", wine_harness.LOOMRUN_EXE], check=True,
                                 stdout=subprocess.PIPE).stdout.decode("utf-8", "replace")
        self.assertIn("(Windows CUI)", headers)
        imports = {line.split(":", 1)[1].strip().lower()
                   for line in headers.splitlines() if "DLL Name:" in line}
        self.assertTrue(imports)
        self.assertLessEqual(imports, SYSTEM_LIBRARIES)


class LongExecutablePathTest(WineTestCase):
    def test_executable_directory_longer_than_260_characters(self):
        s = self.scratch
        deep = os.path.join(s.exe_dir, *(["d" * 60] * 5))
        os.makedirs(deep)
        exe = os.path.join(deep, "loomrun.exe")
        shutil.copy2(s.loomrun, exe)
        self.assertGreater(len(wine_harness.windows_path(exe)), 300)
        result = wine_harness.wine(exe, "-grammar_ignore_add", "deep", "-editor_path",
                                   wine_harness.windows_path(s.suite_dir))
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(deep, "grammar_ignore.txt"), "rb") as f:
            self.assertEqual(f.read(), b"deep\r\n")
        self.assertFalse(os.path.exists(os.path.join(s.work_dir, "grammar_ignore.txt")))


if __name__ == "__main__":
    unittest.main()
