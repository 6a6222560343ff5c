"""The progress line of a long spell check: drawn on standard error when it
is a terminal (a pseudo-terminal here) and the check runs past a second,
erased before the report; off a terminal not one byte of it, and the
report is the same bytes either way."""
import fcntl
import os
import pty
import random
import re
import struct
import termios
import threading
import unittest

from harness import ScratchTestCase

LINE = re.compile(rb"spell check: (\d+) words, (\d+) misspellings, suggestions (\d+)/(\d+), "
                  rb"(\d+):(\d\d)")


def nonsense_words(count):
    """Distinct words no dictionary knows, each costing a full search for
    suggestions."""
    chooser = random.Random(15)
    words = set()
    while len(words) < count:
        words.add("".join(chooser.choice("bcdfgklmnprstvz") + chooser.choice("aeiou")
                          for _ in range(5)))
    return sorted(words)


def set_columns(descriptor, columns):
    fcntl.ioctl(descriptor, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))


def one_core():
    # One suggestion thread, so that the check surely outlasts the delay.
    os.sched_setaffinity(0, {sorted(os.sched_getaffinity(0))[0]})


class SpellProgressTest(ScratchTestCase):
    def check(self, path, terminal, columns=0, narrowed_to=None):
        """(exit status, standard output, standard error) of a check of
        path, standard error a pseudo-terminal when terminal is set, of
        columns (0: unknown) narrowed to narrowed_to once the line shows."""
        args = ("-grammar_check", "-i", path, "-grammar_lang", "en_US")
        if not terminal:
            process = self.scratch.start(*args, preexec_fn=one_core)
            output, error = process.communicate(timeout=600)
            return process.returncode, output, error
        controller, terminal_end = pty.openpty()
        set_columns(terminal_end, columns)
        process = self.scratch.start(*args, stderr=terminal_end, preexec_fn=one_core)
        os.close(terminal_end)
        seen = []

        def drain():
            while True:
                try:
                    piece = os.read(controller, 65536)
                except OSError:  # the other end is closed
                    return
                if not piece:
                    return
                if narrowed_to is not None and not seen:
                    set_columns(controller, narrowed_to)
                seen.append(piece)
        reader = threading.Thread(target=drain)
        reader.start()
        with process.stdout:
            output = process.stdout.read()
        status = process.wait(timeout=600)
        reader.join(timeout=60)
        os.close(controller)
        return status, output, b"".join(seen)

    def typos(self):
        """A file of 150 nonsense words, ten a line."""
        words = nonsense_words(150)
        return self.scratch.write("work/typos.txt",
                                    "\n".join(" ".join(words[i:i + 10]) for i in range(0, 150, 10))
                                    + "\n")

    def test_long_check_shows_the_line_on_a_terminal_only(self):
        path = self.typos()
        status, plain_output, plain_error = self.check(path, terminal=False)
        self.assertEqual((status, plain_error), (0, b""))
        self.assertEqual(plain_output.count(b'"word"'), 150)

        status, output, error = self.check(path, terminal=True)
        self.assertEqual(status, 0, error)
        self.assertEqual(output, plain_output)
        # Each drawing starts at the line's beginning; the last covers the
        # line with spaces and returns, so the report starts on a clean line.
        self.assertTrue(error.startswith(b"\rspell check: "), error[:200])
        drawings = error.split(b"\r")[1:-1]
        self.assertGreaterEqual(len(drawings), 2, error)
        self.assertEqual(drawings[-1], b" " * len(drawings[-2]))
        counts = [LINE.fullmatch(d) for d in drawings[:-1]]
        self.assertTrue(all(counts), drawings)
        first_seconds = int(counts[0].group(5)) * 60 + int(counts[0].group(6))
        self.assertGreaterEqual(first_seconds, 1, "drawn before the check ran a second")
        suggested = []
        for match in counts:
            words_checked, misspellings, done, distinct = (int(match.group(i)) for i in range(1, 5))
            self.assertLessEqual(words_checked, 150)
            self.assertLessEqual(misspellings, words_checked)
            self.assertLessEqual(done, distinct)
            suggested.append(done)
        self.assertEqual(suggested, sorted(suggested))
        self.assertLess(suggested[0], 150, "no drawing while suggestions were made")

    def test_line_is_cut_to_the_terminal_width_and_follows_a_narrowing(self):
        path = self.typos()
        status, output, error = self.check(path, terminal=True, columns=50, narrowed_to=24)
        self.assertEqual(status, 0, error)
        self.assertEqual(output.count(b'"word"'), 150)
        # One column short of the width, so the cursor never wraps; the
        # first drawing on 50 columns, the later ones on 24, and the erase
        # as wide as the last drawing.
        drawings = error.split(b"\r")[1:-1]
        self.assertGreaterEqual(len(drawings), 3, error)
        lines = drawings[:-1]
        self.assertEqual(len(lines[0]), 49, lines)
        self.assertEqual(len(lines[-1]), 23, lines)
        self.assertTrue(all(len(line) in (49, 23) for line in lines), lines)
        self.assertEqual([len(line) for line in lines],
                         sorted((len(line) for line in lines), reverse=True))
        self.assertTrue(all(line.startswith(b"spell check: ") for line in lines), lines)
        self.assertEqual(drawings[-1], b" " * 23)
        self.assertTrue(error.endswith(b"\r"))

    def test_short_check_on_a_terminal_writes_nothing(self):
        path = self.scratch.write("work/short.txt", "One wrod\n")
        status, output, error = self.check(path, terminal=True)
        self.assertEqual((status, error), (0, b""))
        self.assertIn(b'"word": "wrod"', output)


if __name__ == "__main__":
    unittest.main()
