"""How the built loomrun binds the engine library: looked for through PATH
(the suite's converter directory first, then the suite), reported once when
it or one of its functions is missing, and the engine mode then fails."""
import os
import shutil
import unittest

from harness import TOOLS_DIR, ScratchTestCase

PARTIAL = os.path.join(TOOLS_DIR, "partial", "libinkvane.so")


class MissingEngineTest(ScratchTestCase):
    suite = "empty"

    def run_script(self):
        script = self.scratch.write("work/s.js", "builder.CloseFile();\n")
        return self.scratch.run(script)

    def test_missing_library_is_reported_once_and_the_mode_fails(self):
        result = self.run_script()
        self.assertEqual(result.returncode, 2)
        lines = [l for l in result.stderr.decode().splitlines() if not l.startswith("[setup] ")]
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("cannot load libinkvane.so"), lines)

    def test_missing_function_is_named(self):
        if not os.path.exists(PARTIAL):
            self.skipTest("the partial engine is not built")
        # The converter directory comes before the suite directory on PATH,
        # so the partial library there wins over any library beside it.
        os.makedirs(self.scratch.path("suite", "converter"))
        shutil.copy(PARTIAL, self.scratch.path("suite", "converter", "libinkvane.so"))
        result = self.run_script()
        self.assertEqual(result.returncode, 2)
        lines = [l for l in result.stderr.decode().splitlines() if not l.startswith("[setup] ")]
        self.assertEqual(lines, ["libinkvane.so lacks the function Inkvane_Dispose"])


if __name__ == "__main__":
    unittest.main()
