"""-conv against a recording converter installed as the suite's converter."""
import os
import unittest

from harness import ScratchTestCase, read_records


class ConvertTest(ScratchTestCase):
    suite = "empty"

    def setUp(self):
        super().setUp()
        self.env, self.record = self.scratch.install_recording_converter()

    def test_success_runs_the_copy_in_the_exe_directory(self):
        os.makedirs(os.path.join(self.scratch.work_dir, "out dir"))
        result = self.scratch.run("-conv", "-i", "in put/a b.docx", "-o", "out dir/c d.pdf",
                                  env=self.env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        # The converter's own line shows; loomrun adds nothing on success.
        self.assertIn(b"recording converter ran\n", result.stderr)
        self.assertNotIn(b"[convert]", result.stderr)
        records = read_records(self.record)
        self.assertEqual(len(records), 1)
        record = records[0]
        converter = os.path.join(self.scratch.exe_dir, "morphex")
        # The relative input stays relative (the converter resolves it in its
        # current directory, the exe directory); the output is made absolute
        # against the directory loomrun was started from.
        self.assertEqual(record["argv"], [converter, "in put/a b.docx",
                                          os.path.join(self.scratch.work_dir, "out dir", "c d.pdf")])
        self.assertEqual(os.path.realpath(record["cwd"]), os.path.realpath(self.scratch.exe_dir))
        suite = self.scratch.suite_dir
        self.assertTrue(record["path"].startswith(
            os.path.join(suite, "converter") + ":" + suite + ":"), record["path"])
        # The copy keeps the suite converter's permission bits.
        self.assertTrue(os.access(converter, os.X_OK))

    def test_converter_failure_gives_two(self):
        env = dict(self.env, LOOMRUN_RECORD_EXIT="2")
        result = self.scratch.run("-conv", "-i", "a.docx", "-o", "b.pdf", env=env)
        self.assertEqual(result.returncode, 2)
        self.assertNotIn(b"[convert]", result.stderr)
        self.assertEqual(len(read_records(self.record)), 1)
        env = dict(self.env, LOOMRUN_RECORD_EXIT="7")
        self.assertEqual(self.scratch.run("-conv", "-i", "a", "-o", "b", env=env).returncode, 2)

    def test_missing_converter_is_reported(self):
        os.remove(os.path.join(self.scratch.suite_dir, "converter", "morphex"))
        result = self.scratch.run("-conv", "-i", "a.docx", "-o", "b.pdf", env=self.env)
        self.assertEqual(result.returncode, 2)
        converter = os.path.join(self.scratch.exe_dir, "morphex")
        self.assertTrue(result.stderr.endswith(
            ("[convert] morphex not found: %s\n" % converter).encode("utf-8")), result.stderr)
        self.assertEqual(read_records(self.record), [])

    def test_requirement_message_starts_nothing(self):
        for args in (["-conv", "-o", "b.pdf"], ["-conv", "-i", "", "-o", "b.pdf"]):
            result = self.scratch.run(*args, env=self.env)
            self.assertEqual(result.returncode, 1)
            self.assertTrue(result.stderr.endswith(
                b"-conv requires -i <input> and -o <output>\n"))
        self.assertEqual(read_records(self.record), [])

    def test_ignore_command_wins_over_conversion(self):
        result = self.scratch.run("-grammar_ignore_get", "-conv", "-i", "a", "-o", "b",
                                  env=self.env)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(read_records(self.record), [])


if __name__ == "__main__":
    unittest.main()
