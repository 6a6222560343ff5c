"""The ignore-list commands of the Windows build: words from the UTF-16
command line stored as UTF-8 with CR LF line ends beside the executable,
and the replies as raw UTF-8 bytes."""
import os
import unittest

from wine_harness import WineTestCase, windows_path


class IgnoreListTest(WineTestCase):
    def list_bytes(self):
        return self.scratch.read("exe/grammar_ignore.txt")

    def test_add_list_and_remove(self):
        s = self.scratch
        self.assertEqual(s.run("-grammar_ignore_add", "Hello").stdout,
                         b"added 'Hello' to ignore list\n")
        self.assertEqual(s.run("-grammar_ignore_add", "hello").stdout,
                         b"added 'hello' to ignore list\n")
        self.assertEqual(s.run("-grammar_ignore_add", "\u043c\u0438\u0440").stdout,
                         "added '\u043c\u0438\u0440' to ignore list\n".encode("utf-8"))
        self.assertEqual(self.list_bytes(),
                         "Hello\r\nhello\r\n\u043c\u0438\u0440\r\n".encode("utf-8"))

        again = s.run("-grammar_ignore_add", "Hello")
        self.assertEqual(again.returncode, 0)
        self.assertEqual(again.stdout, b"'Hello' is already in the ignore list\n")

        listed = s.run("-grammar_ignore_get")
        self.assertEqual(listed.returncode, 0)
        self.assertEqual(listed.stdout, "Hello\nhello\n\u043c\u0438\u0440\n".encode("utf-8"))

        removed = s.run("-grammar_ignore_del", "hello")
        self.assertEqual(removed.returncode, 0)
        self.assertEqual(removed.stdout, b"removed 'hello' from ignore list\n")
        self.assertEqual(self.list_bytes(), "Hello\r\n\u043c\u0438\u0440\r\n".encode("utf-8"))

    def test_rewrite_drops_blank_lines_and_uses_cr_lf(self):
        s = self.scratch
        s.write("exe/grammar_ignore.txt", b"one\n\ntwo \r\nthree\r\n")
        self.assertEqual(s.run("-grammar_ignore_get").stdout, b"one\ntwo \nthree\n")
        s.run("-grammar_ignore_del", "three")
        self.assertEqual(self.list_bytes(), b"one\r\ntwo \r\n")

    def test_missing_list(self):
        s = self.scratch
        self.assertEqual(s.run("-grammar_ignore_get").stdout, b"")
        result = s.run("-grammar_ignore_del", "absent")
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"'absent' not found in ignore list\n")
        self.assertFalse(os.path.exists(s.path("exe", "grammar_ignore.txt")))

    def test_unwritable_list_is_reported_with_its_path(self):
        s = self.scratch
        os.makedirs(s.path("exe", "grammar_ignore.txt"))
        result = s.run("-grammar_ignore_add", "word")
        self.assertEqual(result.returncode, 1)
        path = windows_path(s.path("exe", "grammar_ignore.txt"))
        self.assertTrue(result.stderr.decode("utf-8").endswith(
            "cannot open ignore file: %s\n" % path), result.stderr)


if __name__ == "__main__":
    unittest.main()
