"""Wide text on a console: when standard error is a terminal, Wine gives the
program a console, and messages must reach it as UTF-16 (WriteConsoleW), so
that non-ASCII text shows correctly whatever the console's code page. Bytes
written to a console in place of UTF-16 would be decoded with that code page
and come out garbled."""
import os
import pty
import select
import subprocess
import unittest

from wine_harness import WineTestCase


def run_on_terminal(argv, timeout=60):
    try:
        controller, terminal = pty.openpty()
    except OSError as error:
        raise unittest.SkipTest("no pseudo-terminal: %s" % error)
    try:
        process = subprocess.Popen(["wine", *argv], stdin=terminal, stdout=terminal,
                                   stderr=terminal, close_fds=True)
    finally:
        os.close(terminal)
    output = b""
    try:
        while True:
            ready, _, _ = select.select([controller], [], [], timeout)
            if not ready:
                process.kill()
                raise AssertionError("no output within %s s" % timeout)
            try:
                piece = os.read(controller, 4096)
            except OSError:  # the terminal is closed once the program ends
                break
            if not piece:
                break
            output += piece
    finally:
        os.close(controller)
        status = process.wait(timeout=timeout)
    return status, output


class ConsoleTest(WineTestCase):
    def test_non_ascii_message_reaches_a_console_intact(self):
        status, output = run_on_terminal([self.scratch.loomrun, "-\u0434\u00e9\u20ac"])
        self.assertEqual(status, 1)
        self.assertIn("unknown option: -\u0434\u00e9\u20ac".encode("utf-8"), output)


if __name__ == "__main__":
    unittest.main()
