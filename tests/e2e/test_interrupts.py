"""Private temporary files and interrupted runs.

Every run keeps its temporary files in one folder of its own in the
temporary directory, so files and links another user planted under the
old names there are neither followed nor removed; the folder goes at the
end of every run. SIGINT, SIGTERM and SIGHUP during a run stop the
converter, remove the temporary files and an output the run began (an
output that was there before stays as it was) and end the run with 128 +
the signal number."""
import glob
import os
import random
import signal
import stat
import time
import unittest

from harness import TemporaryDirTestCase
from test_spell_progress import nonsense_words, one_core

SIGNALS = [(signal.SIGINT, 130), (signal.SIGTERM, 143), (signal.SIGHUP, 129)]

LOOPING_SCRIPT = "while (true) {}\n"
HELLO_SCRIPT = ('var p = Api.CreateParagraph(); p.AddText("Hello planted world");'
                ' Api.GetDocument().Push(p);\n')


def wait_for(predicate, what, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.01)
    raise AssertionError("timed out waiting for " + what)


def process_gone(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


class InterruptTestCase(TemporaryDirTestCase):
    def private_folders(self):
        return glob.glob(os.path.join(self.temporary_dir, "loomrun-*"))

    def scratch_file(self, pattern):
        """Whether a file matching pattern exists in the run's folder."""
        return any(glob.glob(os.path.join(folder, pattern)) for folder in self.private_folders())

    def interrupt(self, process, number):
        process.send_signal(number)
        output, errors = process.communicate(timeout=60)
        return process.returncode, output, errors

    def long_check_document(self):
        words = nonsense_words(600)
        body = "".join("<p>%s</p>" % " ".join(words[i:i + 10]) for i in range(0, len(words), 10))
        return self.scratch.write("work/typos.html", "<html><body>%s</body></html>" % body)


class PrivateTemporaryFilesTest(InterruptTestCase):
    def plant_and_run(self, *args):
        """Runs loomrun with files and links of the old temporary names
        planted for its process id; returns (result, planted names, victim)."""
        victim = self.scratch.write("victim.txt", "the victim's own text\n")
        planter = ('ln -s "$VICTIM" "$TMPDIR/spell_$$.txt";'
                   ' ln -s "$VICTIM" "$TMPDIR/morphex_$$.docx";'
                   ' printf "planted" > "$TMPDIR/pageloom_tpl_$$.pageloom";'
                   ' exec "$@"')
        result = self.run_loomrun(*args, env={"VICTIM": victim}, prefix=("sh", "-c", planter, "sh"))
        return result, victim

    def assert_planted_untouched(self, victim):
        names = sorted(os.listdir(self.temporary_dir))
        self.assertEqual([n.split("_")[0] for n in names], ["morphex", "pageloom", "spell"], names)
        for name in names:
            path = os.path.join(self.temporary_dir, name)
            if name.startswith("pageloom"):
                self.assertFalse(os.path.islink(path))
                with open(path) as f:
                    self.assertEqual(f.read(), "planted")
            else:
                self.assertEqual(os.readlink(path), victim)
        with open(victim) as f:
            self.assertEqual(f.read(), "the victim's own text\n")

    def test_planted_files_and_links_are_neither_followed_nor_removed(self):
        s = self.scratch
        template = s.path("work", "template.docx")
        result = self.run_loomrun(s.write("work/hello.js", HELLO_SCRIPT), "-o", template)
        self.assertEqual(result.returncode, 0, result.stderr)
        s.write("work/filled.json", '{"template": "template.docx", "name": "x"}')
        cases = [
            ((s.path("work", "hello.js"), "-o", s.path("work", "page.html")), 0, "page.html"),
            (("-grammar_check", "-i", template, "-grammar_lang", "en_US"), 0, None),
            (("-i", s.path("work", "filled.json"), "-o", s.path("work", "filled.docx")), 0,
             "filled.docx"),
        ]
        for args, status, output in cases:
            with self.subTest(args=args):
                result, victim = self.plant_and_run(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                if output:
                    with open(s.path("work", output), "rb") as f:
                        self.assertNotIn(b"victim", f.read())
                self.assert_planted_untouched(victim)
                for name in os.listdir(self.temporary_dir):
                    os.remove(os.path.join(self.temporary_dir, name))

    def test_the_text_of_a_check_lies_in_a_folder_only_its_user_may_enter(self):
        process = self.start_loomrun("-grammar_check", "-i", self.long_check_document(),
                                     "-grammar_lang", "en_US", preexec_fn=one_core)
        try:
            wait_for(lambda: self.scratch_file("spell_%d.txt" % process.pid), "the text file")
            folder, = self.private_folders()
            self.assertEqual(stat.S_IMODE(os.lstat(folder).st_mode), 0o700)
            text = os.path.join(folder, "spell_%d.txt" % process.pid)
            self.assertEqual(stat.S_IMODE(os.lstat(text).st_mode) & 0o077, 0)
        finally:
            process.kill()
            process.communicate()

    def test_nothing_is_left_after_success_or_an_engine_failure(self):
        s = self.scratch
        broken = s.write("work/broken.docx", b"PK\x03\x04 not a package")
        script = s.write("work/hello.js", HELLO_SCRIPT)
        failing = s.write("work/failing.js", "throw new Error('no');\n")
        cases = [
            (("-grammar_check", "-i", broken), 1),
            ((failing, "-o", s.path("work", "failed.html")), 2),
            ((script, "-i", broken, "-o", s.path("work", "broken.html")), 2),
            ((script, "-o", s.path("work", "fine.html")), 0),
        ]
        for args, status in cases:
            with self.subTest(args=args):
                result = self.run_loomrun(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertTemporaryEmpty()


class InterruptedRunTest(InterruptTestCase):
    def test_an_interrupted_spell_check_leaves_nothing(self):
        document = self.long_check_document()
        for number, status in SIGNALS:
            with self.subTest(signal=number):
                process = self.start_loomrun("-grammar_check", "-i", document,
                                             "-grammar_lang", "en_US", preexec_fn=one_core)
                wait_for(lambda: self.scratch_file("spell_%d.txt" % process.pid),
                         "the text file")
                got, output, errors = self.interrupt(process, number)
                self.assertEqual(got, status, errors)
                self.assertEqual(output, b"", "a report of an interrupted check")
                self.assertTemporaryEmpty()

    def test_an_interrupted_script_leaves_no_output_and_keeps_an_old_one(self):
        s = self.scratch
        script = s.write("work/loop.js", LOOPING_SCRIPT)
        old = s.write("work/old.docx", b"the output of an earlier run")
        for number, status in SIGNALS:
            for output, temporary in ((s.path("work", "new.docx"), None),
                                      (s.path("work", "new.html"), "morphex_*"),
                                      (old, None)):
                with self.subTest(signal=number, output=output):
                    process = self.start_loomrun(script, "-o", output)
                    # The script runs once its engine session is open.
                    wait_for(lambda: os.path.exists(s.path("exe", "Inkvane.config")),
                             "the preparation")
                    if temporary:
                        wait_for(lambda: self.scratch_file(temporary), "the native file")
                    time.sleep(0.3)
                    got, _, errors = self.interrupt(process, number)
                    self.assertEqual(got, status, errors)
                    if output == old:
                        with open(old, "rb") as f:
                            self.assertEqual(f.read(), b"the output of an earlier run")
                    else:
                        self.assertFalse(os.path.exists(output))
                    self.assertEqual(sorted(os.listdir(s.work_dir)), ["loop.js", "old.docx"])
                    self.assertTemporaryEmpty()

    def install_sleeping_converter(self):
        """A converter that begins its output, says its process id and
        sleeps: in place for a new output, beside it for an existing one,
        as the suite's writes its files."""
        s = self.scratch
        converter = s.write("suite/converter/morphex",
                            '#!/bin/sh\n'
                            'echo $$ > "$SLEEPER_PID"\n'
                            'if [ -e "$2" ]; then\n'
                            '  printf half > "$(dirname "$2")/.$(basename "$2").inkvane-AbC123"\n'
                            'else\n'
                            '  printf half > "$2"\n'
                            'fi\n'
                            'exec sleep 300\n')
        os.chmod(converter, 0o755)
        self.env["SLEEPER_PID"] = s.path("sleeper.pid")
        return self.env["SLEEPER_PID"]

    def test_an_interrupted_conversion_stops_the_converter(self):
        s = self.scratch
        pid_file = self.install_sleeping_converter()
        source = s.write("work/in.txt", "some text\n")
        old = s.write("work/old.html", b"<html>earlier</html>")
        new = s.path("work", "new.html")
        for number, status in SIGNALS:
            for output in (new, old):
                with self.subTest(signal=number, output=output):
                    if os.path.exists(pid_file):
                        os.remove(pid_file)
                    process = self.start_loomrun("-conv", "-i", source, "-o", output)
                    wait_for(lambda: os.path.exists(pid_file) and os.path.getsize(pid_file) > 0,
                             "the converter")
                    wait_for(lambda: os.path.exists(new) or len(os.listdir(s.work_dir)) > 2,
                             "the converter's output")
                    with open(pid_file) as f:
                        sleeper = int(f.read())
                    got, _, errors = self.interrupt(process, number)
                    self.assertEqual(got, status, errors)
                    wait_for(lambda: process_gone(sleeper), "the converter's end", seconds=10)
                    self.assertEqual(sorted(os.listdir(s.work_dir)), ["in.txt", "old.html"])
                    with open(old, "rb") as f:
                        self.assertEqual(f.read(), b"<html>earlier</html>")
                    self.assertTemporaryEmpty()

    def test_the_ignore_list_is_whole_whatever_moment_a_rewrite_is_ended(self):
        s = self.scratch
        path = os.path.join(s.exe_dir, "grammar_ignore.txt")
        entries = b"".join(b"word%06d\n" % i for i in range(200000))
        with open(path, "wb") as f:
            f.write(entries)
        self.assertEqual(self.run_loomrun("-grammar_ignore_get").returncode, 0)  # prepared
        chooser = random.Random(15)
        content = entries
        ended = 0
        for round_number in range(30):
            word = b"word%06d" % round_number
            process = self.start_loomrun("-grammar_ignore_del", word.decode())
            time.sleep(chooser.uniform(0, 0.08))
            got, _, errors = self.interrupt(process, signal.SIGTERM)
            # -15: ended the system's way before the handlers were in place,
            # when nothing was touched yet.
            self.assertIn(got, (0, 143, -signal.SIGTERM), errors)
            with open(path, "rb") as f:
                now = f.read()
            removed = content.replace(word + b"\n", b"", 1)
            self.assertIn(now, (content, removed), "a part of the list after round %d" % round_number)
            ended += got == 143
            content = now
            self.assertEqual([n for n in os.listdir(s.exe_dir) if n.endswith(".tmp")], [])
        self.assertGreater(ended, 0, "no run was interrupted")


if __name__ == "__main__":
    unittest.main()
