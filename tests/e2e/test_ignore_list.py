"""The ignore-list commands of the built loomrun."""
import fcntl
import os
import time
import unittest

from harness import ScratchTestCase


class IgnoreListTest(ScratchTestCase):
    suite = "empty"

    def list_path(self):
        return os.path.join(self.scratch.exe_dir, "grammar_ignore.txt")

    def ignore(self, *args):
        result = self.scratch.run(*args)
        return result.returncode, result.stdout

    def content(self):
        with open(self.list_path(), "rb") as f:
            return f.read()

    def test_add_get_del(self):
        self.assertEqual(self.ignore("-grammar_ignore_get"), (0, b""))
        self.assertFalse(os.path.exists(self.list_path()))
        self.assertEqual(self.ignore("-grammar_ignore_del", "Hello"),
                         (0, b"'Hello' not found in ignore list\n"))
        self.assertFalse(os.path.exists(self.list_path()))

        self.assertEqual(self.ignore("-grammar_ignore_add", "Hello"),
                         (0, b"added 'Hello' to ignore list\n"))
        self.assertEqual(self.ignore("-grammar_ignore_add", "hello"),
                         (0, b"added 'hello' to ignore list\n"))
        self.assertEqual(self.ignore("-grammar_ignore_add", "Hello"),
                         (0, b"'Hello' is already in the ignore list\n"))
        self.assertEqual(self.ignore("-grammar_ignore_add", "\u0441\u043b\u043e\u0432\u043e"),
                         (0, "added '\u0441\u043b\u043e\u0432\u043e' to ignore list\n".encode()))
        self.assertEqual(self.content(), "Hello\nhello\n\u0441\u043b\u043e\u0432\u043e\n".encode())
        self.assertEqual(self.ignore("-grammar_ignore_get"),
                         (0, "Hello\nhello\n\u0441\u043b\u043e\u0432\u043e\n".encode()))

        # The shared word slot: the later value wins, add wins over delete,
        # and get wins over both.
        self.assertEqual(self.ignore("-grammar_ignore_del", "Hello", "-grammar_ignore_add", "x"),
                         (0, b"added 'x' to ignore list\n"))
        self.assertEqual(self.ignore("-grammar_ignore_get", "-grammar_ignore_add", "y")[1],
                         "Hello\nhello\n\u0441\u043b\u043e\u0432\u043e\nx\n".encode())

        self.assertEqual(self.ignore("-grammar_ignore_del", "hello"),
                         (0, b"removed 'hello' from ignore list\n"))
        self.assertEqual(self.content(), "Hello\n\u0441\u043b\u043e\u0432\u043e\nx\n".encode())

    def test_delete_rewrites_hand_edited_lists(self):
        long_entry = b"a" * 600
        with open(self.list_path(), "wb") as f:
            f.write(b"one\r\n\r\n\ntwo \r\nthree\rx\n" + long_entry + b"\ntwo\ntwo\n")
        self.assertEqual(self.ignore("-grammar_ignore_get")[1],
                         b"one\ntwo \nthree\rx\n" + b"a" * 511 + b"\n" + b"a" * 89 + b"\ntwo\ntwo\n")
        self.assertEqual(self.ignore("-grammar_ignore_add", "two")[1],
                         b"'two' is already in the ignore list\n")
        self.assertEqual(self.ignore("-grammar_ignore_del", "two"),
                         (0, b"removed 'two' from ignore list\n"))
        self.assertEqual(self.content(),
                         b"one\ntwo \nthree\rx\n" + b"a" * 511 + b"\n" + b"a" * 89 + b"\ntwo\n")
        self.assertEqual(self.ignore("-grammar_ignore_del", ""),
                         (0, b"'' not found in ignore list\n"))
        # No temporary file is left beside the list.
        self.assertEqual(sorted(n for n in os.listdir(self.scratch.exe_dir) if "grammar" in n),
                         ["grammar_ignore.txt", "grammar_ignore.txt.lock"])

    def test_empty_word_is_appended_as_an_empty_line(self):
        self.assertEqual(self.ignore("-grammar_ignore_add", "")[0], 0)
        self.assertEqual(self.content(), b"\n")
        self.assertEqual(self.ignore("-grammar_ignore_get"), (0, b""))

    def test_words_the_list_cannot_hold_are_refused(self):
        with open(self.list_path(), "wb") as f:
            f.write(b"keep1\n")
        line_break = b"the ignore list cannot hold a word with a line break or a NUL\n"
        too_long = b"the ignore list cannot hold a word longer than 511 bytes\n"
        for word, message in (("evil\nkeep1", line_break), ("evil\r", line_break),
                              ("\r\n", line_break), ("x" * 512, too_long),
                              ("\u0436" * 256, too_long)):
            for command in ("-grammar_ignore_add", "-grammar_ignore_del"):
                with self.subTest(word=word[:20], command=command):
                    result = self.scratch.run(command, word)
                    self.assertEqual(result.returncode, 1)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual([l for l in result.stderr.splitlines(keepends=True)
                                      if not l.startswith(b"[setup] ")], [message])
                    self.assertEqual(self.content(), b"keep1\n")
        self.assertEqual(self.ignore("-grammar_ignore_add", "y" * 511)[0], 0)
        self.assertEqual(self.ignore("-grammar_ignore_get"), (0, b"keep1\n" + b"y" * 511 + b"\n"))

    def test_list_that_is_a_symbolic_link_stays_one(self):
        shared = self.scratch.path("shared")
        os.makedirs(shared)
        target = os.path.join(shared, "words.txt")
        with open(target, "wb") as f:
            f.write(b"a\nb\n")
        # A relative link through a second one, as a shared installation has.
        os.symlink("words.txt", os.path.join(shared, "current.txt"))
        os.symlink(os.path.join(shared, "current.txt"), self.list_path())
        self.assertEqual(self.ignore("-grammar_ignore_add", "c"), (0, b"added 'c' to ignore list\n"))
        self.assertEqual(self.ignore("-grammar_ignore_del", "a"),
                         (0, b"removed 'a' from ignore list\n"))
        self.assertTrue(os.path.islink(self.list_path()))
        self.assertTrue(os.path.islink(os.path.join(shared, "current.txt")))
        with open(target, "rb") as f:
            self.assertEqual(f.read(), b"b\nc\n")
        self.assertEqual(sorted(os.listdir(shared)), ["current.txt", "words.txt"])

    def test_list_that_cannot_be_written(self):
        os.makedirs(self.list_path())
        result = self.scratch.run("-grammar_ignore_add", "w")
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.endswith(
            ("cannot open ignore file: %s\n" % self.list_path()).encode()), result.stderr)

    def test_twenty_concurrent_adds_all_survive(self):
        seeds = ["seed%02d" % n for n in range(10)]
        with open(self.list_path(), "w") as f:
            f.write("".join(seed + "\n" for seed in seeds))
        words = ["word%02d" % n for n in range(20)]
        # Deletes racing the adds must not lose any of them either.
        processes = [self.scratch.start("-grammar_ignore_add", word) for word in words]
        processes += [self.scratch.start("-grammar_ignore_del", seed) for seed in seeds]
        for process in processes:
            process.communicate(timeout=120)
            self.assertEqual(process.returncode, 0)
        self.assertEqual(sorted(self.content().decode().split()), words)

    def test_add_and_delete_wait_for_the_lock_beside_the_list(self):
        with open(self.list_path(), "w") as f:
            f.write("old\n")
        with open(self.list_path() + ".lock", "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            processes = [self.scratch.start("-grammar_ignore_add", "new"),
                         self.scratch.start("-grammar_ignore_del", "old")]
            time.sleep(0.5)
            self.assertEqual([p.poll() for p in processes], [None, None])
            self.assertEqual(self.content(), b"old\n")
            fcntl.flock(lock, fcntl.LOCK_UN)
            for process in processes:
                process.communicate(timeout=120)
                self.assertEqual(process.returncode, 0)
        self.assertEqual(self.content(), b"new\n")


if __name__ == "__main__":
    unittest.main()
