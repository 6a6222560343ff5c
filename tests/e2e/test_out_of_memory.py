"""Running out of memory is a failure with a message, never an abort: JSON
mode with large inlined pictures under address-space ceilings that stop it
in each of its parts (the JSON check of the inlined text, the preamble, the
start of the script engine, the engine's run), by `prlimit --as`."""
import os
import shutil
import subprocess
import unittest
import zipfile

from harness import ScratchTestCase, sanitized_build

MIB = 1 << 20
PICTURE_BYTES = 200 * MIB
PICTURES = 4


@unittest.skipIf(sanitized_build(), "the sanitizer reserves more address space than any ceiling")
@unittest.skipIf(shutil.which("prlimit") is None, "prlimit is not installed")
class OutOfMemoryTest(ScratchTestCase):

    def test_json_mode_with_large_pictures_fails_in_words_under_every_ceiling(self):
        s = self.scratch
        # A sparse file: zeros that take no disk, inlined as about 1 GiB of
        # Base64 text in all.
        picture = s.path("work", "large.png")
        with open(picture, "wb") as f:
            f.truncate(PICTURE_BYTES)
        source = s.write("work/pictures.json", '{"content": [%s]}' % ", ".join(
            ['{"type": "image", "src": "%s", "width": 3, "height": 3}' % picture] * PICTURES))
        out = s.path("work", "pictures.docx")
        # (ceiling in MiB, status, a line of standard error, whether the
        # output is saved)
        cases = [
            # The check of the inlined text cannot hold its values, or (when
            # the engine's library, loading meanwhile, took the room first)
            # inlining keeps some paths and the preamble cannot be made.
            (704, (1, 2), ("not enough memory to read %s" % source,
                            "not enough memory to make %s" % out), False),
            # The preamble cannot be made.
            (1216, 2, "not enough memory to make %s" % out, False),
            # The text leaves the engine too little room to start.
            (6400, 2, "inkvane: cannot start: cannot start the script engine: it needs 5632 MiB of "
                      "free address space", False),
            # The engine starts but the text is too large to run: the run
            # fails and the new document is saved, as after any failed run.
            (8000, 2, "inkvane: not enough memory to run a script of 1066 MiB", True),
        ]
        for ceiling, status, line, saved in cases:
            with self.subTest(ceiling=ceiling):
                if os.path.exists(out):
                    os.remove(out)
                result = s.run("-i", source, "-o", out, prefix=("prlimit", "--as=%d" % (ceiling * MIB)))
                errors = [l for l in result.stderr.decode("utf-8", "replace").splitlines()
                          if not l.startswith(("[image] ", "[setup] "))]
                statuses = status if isinstance(status, tuple) else (status,)
                lines = line if isinstance(line, tuple) else (line,)
                self.assertIn(result.returncode, statuses, errors)
                self.assertTrue(any(l.startswith(lines[statuses.index(result.returncode)])
                                    for l in errors), errors)
                self.assertEqual(os.path.exists(out), saved)
                if saved:
                    with zipfile.ZipFile(out) as archive:
                        self.assertIn("word/document.xml", archive.namelist())
                leftovers = [name for name in os.listdir(s.path("work")) if name.startswith(".")]
                self.assertEqual(leftovers, [])


if __name__ == "__main__":
    unittest.main()
