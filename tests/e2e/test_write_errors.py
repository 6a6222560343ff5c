"""What loomrun prints on standard output is part of its result: a report,
a listing or a result line that cannot be written (a full device, a closed
stream, a full disk) fails the run with status 1 and one line on standard
error, never status 0 with nothing or a cut report."""
import os
import subprocess
import tempfile
import unittest

from harness import TemporaryDirTestCase
from test_spell import install_dictionary

FULL = "No space left on device"
CLOSED = "Bad file descriptor"


def mounted_small_tmpfs(test):
    """A tmpfs of 64 KiB mounted for the test (unmounted after it), or a skip."""
    folder = tempfile.mkdtemp(prefix="loomrun-full-")
    test.addCleanup(os.rmdir, folder)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", folder],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if mounted.returncode != 0:
        test.skipTest("cannot mount a small tmpfs here (not allowed to mount)")
    test.addCleanup(subprocess.run, ["umount", folder])
    return folder


def fill(folder, leave):
    """Fills the file system of folder until at most `leave` bytes fit."""
    with open(os.path.join(folder, "filler"), "wb", buffering=0) as filler:
        try:
            while True:
                filler.write(b"x" * 4096)
        except OSError:
            pass
    if leave:
        os.truncate(os.path.join(folder, "filler"), os.path.getsize(os.path.join(folder, "filler"))
                    - leave)


class WriteErrorTest(TemporaryDirTestCase):

    def setUp(self):
        super().setUp()
        s = self.scratch
        install_dictionary(s.suite_dir, "en_US")
        # A list and a report longer than a page, so that a full disk cuts
        # them in the middle.
        words = ["word%05d" % index for index in range(3000)]
        with open(os.path.join(s.exe_dir, "grammar_ignore.txt"), "w") as f:
            f.write("".join(word + "\n" for word in words))
        self.text = s.write("misspelt.txt", " ".join("qzxv%d" % index for index in range(400)))
        script_out = s.path("work", "made.docx")
        self.script = s.write("work/make.pageloom",
                              "builder.CreateFile('docx');\nbuilder.SaveFile('docx', '%s');\n"
                              "builder.CloseFile();\n" % script_out)
        self.cases = [
            (("-grammar_ignore_get",), "the ignore list"),
            (("-grammar_ignore_add", "fresh"), "the result"),
            (("-grammar_check", "-i", self.text), "the report"),
            ((self.script,), "the result"),
        ]

    def run_to(self, arguments, shell_redirect):
        """Runs loomrun with standard output redirected by the shell."""
        return self.run_loomrun(*arguments,
                                prefix=("bash", "-c", 'exec "$@" ' + shell_redirect, "run"))

    def assertFailedWith(self, result, printed, cause):
        last = result.stderr.decode("utf-8", "replace").splitlines()[-1:]
        self.assertEqual((result.returncode, last),
                         (1, ["cannot write %s to standard output: %s" % (printed, cause)]),
                         result.stderr)

    def test_each_mode_fails_on_a_full_device_and_a_closed_stream(self):
        for redirect, cause in ((">/dev/full", FULL), (">&-", CLOSED)):
            for arguments, printed in self.cases:
                with self.subTest(redirect=redirect, mode=arguments[0]):
                    self.assertFailedWith(self.run_to(arguments, redirect), printed, cause)

    def test_a_closed_stream_takes_nothing_of_the_run(self):
        # With standard output closed, the first file the run opens would be
        # descriptor 1: the listing must not land in the ignore list.
        ignore_list = os.path.join(self.scratch.exe_dir, "grammar_ignore.txt")
        with open(ignore_list, "rb") as f:
            before = f.read()
        result = self.run_to(("-grammar_ignore_add", "fresh"), ">&-")
        self.assertFailedWith(result, "the result", CLOSED)
        with open(ignore_list, "rb") as f:
            self.assertEqual(f.read(), before + b"fresh\n")
        # A mode that prints nothing loses nothing.
        os.remove(ignore_list)
        self.assertEqual(self.run_to(("-grammar_ignore_get",), ">&-").returncode, 0)

    def test_a_full_disk_cuts_no_report_into_success(self):
        folder = mounted_small_tmpfs(self)
        for arguments, printed in self.cases:
            with self.subTest(mode=arguments[0]):
                fill(folder, 0)
                result = self.run_to(arguments, '>"%s"' % os.path.join(folder, "out"))
                self.assertFailedWith(result, printed, FULL)
                os.remove(os.path.join(folder, "filler"))
                os.remove(os.path.join(folder, "out"))
        # A report that fits only in part.
        fill(folder, 4096)
        result = self.run_to(("-grammar_ignore_get",), '>"%s"' % os.path.join(folder, "out"))
        self.assertFailedWith(result, "the ignore list", FULL)
        self.assertLess(os.path.getsize(os.path.join(folder, "out")), 3000 * 10)


if __name__ == "__main__":
    unittest.main()
