"""Faults around the built loomrun: an exe directory it cannot write, a
converter that crashes or is killed, an engine or Hunspell library that is
missing a function, cut short or no library at all, damaged dictionaries and
a full disk. Each gives a clear message and its exit status, nothing crashes,
and nothing already on disk is damaged."""
import errno
import hashlib
import json
import os
import random
import shutil
import signal
import subprocess
import tempfile
import time
import unittest
import zipfile

from harness import LOOMRUN, TOOLS_DIR, ScratchTestCase, TemporaryDirTestCase

IS_ROOT = os.geteuid() == 0
SETPRIV = shutil.which("setpriv")
AS_NOBODY = (SETPRIV, "--reuid=nobody", "--regid=nogroup", "--clear-groups")
PARTIAL_ENGINE = os.path.join(TOOLS_DIR, "partial", "libinkvane.so")
HUNSPELL_NAME = "libhunspell-1.7.so.0"
DOCUMENT_JSON = '{"content": [{"type": "paragraph", "text": "Hello world"}]}'
BODY_SCRIPT = 'var p = Api.CreateParagraph(); p.AddText("Hello body"); Api.GetDocument().Push(p);\n'


def garbage(size):
    """The same random bytes on every run, so that a failure can be seen again."""
    return random.Random(size).randbytes(size)


def setup_lines(result):
    return [l for l in result.stderr.decode("utf-8", "replace").splitlines()
            if l.startswith("[setup] ")]


def other_lines(result):
    return [l for l in result.stderr.decode("utf-8", "replace").splitlines()
            if not l.startswith("[setup] ")]


def document_xml(path):
    with zipfile.ZipFile(path) as archive:
        return archive.read("word/document.xml").decode("utf-8")


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def tree_snapshot(root):
    """Every file under root with a digest of its bytes, and every folder."""
    snapshot = {}
    for folder, folders, files in os.walk(root):
        for name in folders:
            snapshot[os.path.relpath(os.path.join(folder, name), root) + "/"] = None
        for name in files:
            path = os.path.join(folder, name)
            snapshot[os.path.relpath(path, root)] = hashlib.sha256(read_bytes(path)).hexdigest()
    return snapshot


class ReadOnlyExeDirectoryTest(TemporaryDirTestCase):
    """The exe directory cannot be written, and neither can the home where
    the per-user state directory would go, so the files stay where they
    are. As root, whom permissions do not stop, loomrun runs as nobody in a
    directory that nobody may read but not write; otherwise the directory
    is made read-only."""

    def setUp(self):
        if IS_ROOT and SETPRIV is None:
            self.fail("running as root needs setpriv to drop privileges")
        # As root, the scratch goes under /tmp, which everyone may enter,
        # whatever private temporary directory the environment names.
        saved = tempfile.tempdir
        if IS_ROOT:
            tempfile.tempdir = "/tmp"
        try:
            super().setUp()
        finally:
            tempfile.tempdir = saved
        s = self.scratch
        for folder in (s.root, s.exe_dir, s.suite_dir):
            os.chmod(folder, 0o755)
        os.chmod(s.work_dir, 0o777)
        os.chmod(self.temporary_dir, 0o1777)
        if IS_ROOT:
            reach = subprocess.run([*AS_NOBODY, "/bin/sh", "-c", 'test -x "$0"', s.loomrun])
            self.assertEqual(reach.returncode, 0, "nobody cannot reach %s: the temporary "
                             "directory's parents must be open to all" % s.loomrun)
        self.home = s.path("home")
        os.makedirs(self.home)
        os.chmod(self.home, 0o555)
        self.addCleanup(os.chmod, self.home, 0o755)
        self.no_state_line = ("[setup] cannot create %s/.local/state/loomrun (error %d)"
                              % (self.home, errno.EACCES))
        s.write("work/doc.json", DOCUMENT_JSON)
        s.write("work/body.js", BODY_SCRIPT)
        s.write("work/words.txt", "Hello wrld\n")
        s.write("work/make.pageloom",
                "builder.CreateFile('docx');\n"
                "var p = Api.CreateParagraph(); p.AddText('Hello script'); Api.GetDocument().Push(p);\n"
                "builder.SaveFile('docx', '%s');\n" % s.path("work", "script.docx"))

    def make_read_only(self):
        s = self.scratch
        if IS_ROOT:
            return
        for folder, _, files in os.walk(s.exe_dir):
            for name in files:
                os.chmod(os.path.join(folder, name), 0o555 if name in ("loomrun", "morphex") else 0o444)
        os.chmod(s.exe_dir, 0o555)
        self.addCleanup(os.chmod, s.exe_dir, 0o755)

    def run_read_only(self, *args):
        return self.run_loomrun(*args, env={"HOME": self.home},
                                prefix=AS_NOBODY if IS_ROOT else ())

    def test_the_directory_really_is_read_only(self):
        self.make_read_only()
        probe = os.path.join(self.scratch.exe_dir, "probe")
        prefix = AS_NOBODY if IS_ROOT else ()
        result = subprocess.run([*prefix, "/bin/sh", "-c", 'echo x > "$0"', probe],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse(os.path.exists(probe))

    def test_fresh_directory_reports_each_copy_and_every_mode_runs(self):
        s = self.scratch
        self.make_read_only()
        exe = s.exe_dir
        empty_files = sorted(os.listdir(os.path.join(s.suite_dir, "converter", "empty")))

        result = self.run_read_only("-grammar_ignore_get")
        self.assertEqual((result.returncode, result.stdout), (0, b""))
        lines = setup_lines(result)
        self.assertEqual(lines[0], self.no_state_line)
        self.assertRegex(lines[1], r"^\[setup\] failed to copy morphex \(error \d+\)$")
        self.assertEqual(lines[2], "[setup] cannot write Inkvane.config")
        tree = sorted(lines[3:-1])
        self.assertEqual(len(tree), len(empty_files), lines)
        for line, name in zip(tree, empty_files):
            self.assertRegex(line, r"^\[setup\] failed to copy %s \(error \d+\)$"
                             % os.path.join(exe, "empty", name).replace(".", r"\."))
        self.assertRegex(lines[-1], r"^\[setup\] failed to copy nimbet\.js \(error \d+\)$")
        self.assertEqual(other_lines(result), [])

        list_path = os.path.join(exe, "grammar_ignore.txt")
        cases = [
            (("-grammar_ignore_add", "w"), 1, b"", ["cannot open ignore file: " + list_path]),
            (("-grammar_ignore_del", "w"), 0, b"'w' not found in ignore list\n", []),
            (("-conv", "-i", "words.txt", "-o", "c.html"), 2, b"",
             ["[convert] morphex not found: " + os.path.join(exe, "morphex")]),
        ]
        for args, status, stdout, errors in cases:
            with self.subTest(args=args):
                result = self.run_read_only(*args)
                self.assertEqual((result.returncode, result.stdout, other_lines(result)),
                                 (status, stdout, errors))
                self.assertEqual(setup_lines(result), lines)
        # The engine has no configuration to start from: each engine mode
        # says so and fails; the spell check of plain text needs no engine.
        for args in (("-i", "doc.json", "-o", "doc.docx"), ("make.pageloom",),
                     ("body.js", "-o", "body.html")):
            with self.subTest(args=args):
                result = self.run_read_only(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn(os.path.join(exe, "Inkvane.config").encode(), result.stderr)
        result = self.run_read_only("-grammar_check", "-i", "words.txt", "-grammar_lang", "en_US")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([e["word"] for e in json.loads(result.stdout)], ["wrld"])
        self.assertEqual(s.exe_entries(), ["loomrun"])
        self.assertFalse(os.path.exists(s.path("work", "doc.docx")))
        self.assertTemporaryEmpty()

    def test_prepared_directory_keeps_working_with_one_setup_line(self):
        s = self.scratch
        exe = s.exe_dir
        first = self.run_loomrun("-grammar_ignore_add", "kept")
        self.assertEqual((first.returncode, first.stderr), (0, b""))
        self.make_read_only()
        before = tree_snapshot(exe)
        list_path = os.path.join(exe, "grammar_ignore.txt")

        def run(*args):
            result = self.run_read_only(*args)
            self.assertEqual(setup_lines(result),
                             [self.no_state_line, "[setup] cannot write Inkvane.config"])
            return result

        result = run("-grammar_ignore_get")
        self.assertEqual((result.returncode, result.stdout), (0, b"kept\n"))
        for args in (("-grammar_ignore_add", "new"), ("-grammar_ignore_del", "kept")):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual((result.returncode, result.stdout, other_lines(result)),
                                 (1, b"", ["cannot open ignore file: " + list_path]))

        result = run("-i", "doc.json", "-o", "doc.docx")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Hello world", document_xml(s.path("work", "doc.docx")))
        result = run("make.pageloom")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Hello script", document_xml(s.path("work", "script.docx")))
        result = run("body.js", "-o", "body.html")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Hello body", read_bytes(s.path("work", "body.html")))
        result = run("-conv", "-i", s.path("work", "doc.docx"), "-o", "conv.html")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"Hello world", read_bytes(s.path("work", "conv.html")))
        result = run("-grammar_check", "-i", s.path("work", "doc.docx"), "-grammar_lang", "en_US")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout), [])

        self.assertEqual(tree_snapshot(exe), before)
        self.assertTemporaryEmpty()

        # A configuration cut short (left so by some crash) that preparation
        # cannot rewrite: the engine says it is damaged and the mode fails.
        config = os.path.join(exe, "Inkvane.config")
        whole = read_bytes(config)
        os.chmod(config, 0o644)
        for cut in (whole[:len(whole) // 2], b"", b"\0garbage"):
            with open(config, "wb") as f:
                f.write(cut)
            if not IS_ROOT:
                os.chmod(config, 0o444)
            result = run("-i", "doc.json", "-o", "cut.docx")
            self.assertEqual(result.returncode, 2, result.stderr)
            self.assertIn(("inkvane: cannot start: the engine configuration %s is damaged" % config)
                          .encode(), result.stderr)
            self.assertFalse(os.path.exists(s.path("work", "cut.docx")))
            os.chmod(config, 0o644)

        # A list the user may write in a folder they may not: an append
        # works; a delete either rewrites it or, when it can only replace the
        # list whole beside it, fails and leaves it as it was.
        if IS_ROOT:
            os.chown(list_path, 65534, 65534)
        else:
            os.chmod(list_path, 0o644)
        result = run("-grammar_ignore_add", "new")
        self.assertEqual((result.returncode, result.stdout, other_lines(result)),
                         (0, b"added 'new' to ignore list\n", []))
        result = run("-grammar_ignore_del", "kept")
        outcome = (result.returncode, result.stdout, other_lines(result), read_bytes(list_path))
        self.assertIn(outcome, [(0, b"removed 'kept' from ignore list\n", [], b"new\n"),
                                (1, b"", ["cannot open ignore file: " + list_path],
                                 b"kept\nnew\n")])


def install_converter(scratch, script):
    """A shell script as the suite's converter."""
    path = scratch.write("suite/converter/morphex", "#!/bin/sh\n" + script)
    os.chmod(path, 0o755)


def converter_children(parent):
    """Pids of the processes whose parent is `parent`."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == parent:
            children.append(int(entry))
    return children


class BrokenConverterTest(TemporaryDirTestCase):
    """The converter dies by a signal: -conv and HTML output fail with 2, an
    existing output keeps its bytes and no temporary file is left."""
    suite = "copy"

    def setUp(self):
        super().setUp()
        s = self.scratch
        s.write("work/body.js", BODY_SCRIPT)
        s.write("work/in.docx", b"PK not really")
        self.output = s.write("work/out.html", b"<p>the old output</p>")

    def run_both(self, start=None):
        """-conv, then HTML output through the engine; yields (mode, result)."""
        for mode, args in (("conv", ("-conv", "-i", "in.docx", "-o", "out.html")),
                           ("html", ("body.js", "-o", "out.html"))):
            if start is None:
                yield mode, self.run_loomrun(*args)
            else:
                yield mode, start(args)

    def check(self, mode, result, signal_name):
        self.assertEqual(result.returncode, 2, (mode, signal_name, result.stderr))
        expected = ["morphex conversion failed"] if mode == "html" else []
        self.assertEqual(other_lines(result), expected, (mode, signal_name))
        self.assertEqual(read_bytes(self.output), b"<p>the old output</p>")
        self.assertEqual(sorted(os.listdir(self.scratch.work_dir)), ["body.js", "in.docx", "out.html"])
        self.assertTemporaryEmpty()

    def test_converter_that_crashes(self):
        for signal_name in ("SEGV", "ABRT"):
            install_converter(self.scratch, "kill -%s $$\n" % signal_name)
            for mode, result in self.run_both():
                self.check(mode, result, signal_name)

    def test_converter_that_succeeds_without_writing(self):
        # An exit status of 0 alone is no conversion: the output named on
        # the command line must be there afterwards.
        install_converter(self.scratch, "exit 0\n")
        os.remove(self.output)
        for mode, result in self.run_both():
            with self.subTest(mode=mode):
                self.assertEqual(result.returncode, 2, result.stderr)
                lines = ["[convert] morphex reported success but wrote no output: " + self.output]
                if mode == "html":
                    lines.append("morphex conversion failed")
                self.assertEqual(other_lines(result), lines)
                self.assertFalse(os.path.exists(self.output))
                self.assertTemporaryEmpty()

    def test_converter_killed_while_it_runs(self):
        marker = self.scratch.path("converter-started")
        install_converter(self.scratch, 'echo $$ > "%s.part"; mv "%s.part" "%s"; exec sleep 60\n'
                          % (marker, marker, marker))

        def start_and_kill(args):
            process = self.start_loomrun(*args)
            deadline = time.monotonic() + 60
            while not os.path.exists(marker) and time.monotonic() < deadline:
                time.sleep(0.02)
            with open(marker) as f:
                os.kill(int(f.read()), signal.SIGKILL)
            os.remove(marker)
            stdout, stderr = process.communicate(timeout=60)
            return subprocess.CompletedProcess(args, process.returncode, stdout, stderr)

        for mode, result in self.run_both(start_and_kill):
            self.check(mode, result, "KILL")

    def test_real_converter_killed_mid_conversion_leaves_the_old_output(self):
        s = self.scratch
        paragraphs = "".join("<p>paragraph %d of a long page</p>" % i for i in range(60000))
        source = s.write("work/big.html", "<html><body>%s</body></html>" % paragraphs)
        output = s.write("work/big.docx", b"the old document")
        process = self.start_loomrun("-conv", "-i", source, "-o", output)
        converter = os.path.realpath(os.path.join(s.exe_dir, "morphex"))
        deadline = time.monotonic() + 60
        running = []
        while not running and process.poll() is None and time.monotonic() < deadline:
            for child in converter_children(process.pid):
                try:
                    if os.readlink("/proc/%d/exe" % child) == converter:
                        running.append(child)
                except OSError:
                    pass
            time.sleep(0.005)
        self.assertTrue(running, "the converter never started")
        time.sleep(0.05)
        for child in running:
            os.kill(child, signal.SIGKILL)
        process.communicate(timeout=60)
        if process.returncode == 0:
            self.skipTest("the conversion ended before it could be killed")
        self.assertEqual(process.returncode, 2)
        self.assertEqual(read_bytes(output), b"the old document")
        # Killed while writing, the converter could not remove its own
        # hidden part file; nothing else may appear.
        left = [name for name in os.listdir(s.work_dir) if not name.startswith(".big.docx.")]
        self.assertEqual(sorted(left), ["big.docx", "big.html", "body.js", "in.docx", "out.html"])


def folder_snapshot(root):
    """Every file under root as its relative path and bytes."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, root)] = read_bytes(path)
    return files


class KilledPreparationTest(TemporaryDirTestCase):
    """Runs killed at a random moment of the first preparation of a fresh exe
    directory: the converter folder is there whole or not at all, and the
    next run completes it and removes what the killed run left behind."""
    suite = "copy"
    KILLS = 120

    def setUp(self):
        super().setUp()
        # A converter folder large enough that its copy takes a while.
        folder = os.path.join(self.scratch.suite_dir, "converter", "empty")
        for i in range(300):
            self.scratch.write(os.path.join(folder, "part%d" % (i % 7), "file%03d.bin" % i),
                               garbage(2048 + i))
        self.expected = folder_snapshot(folder)

    def fresh_exe_directory(self):
        for name in os.listdir(self.scratch.exe_dir):
            if name != "loomrun":
                path = os.path.join(self.scratch.exe_dir, name)
                shutil.rmtree(path) if os.path.isdir(path) else os.remove(path)

    def assertWholeOrAbsent(self, when):
        folder = os.path.join(self.scratch.exe_dir, "empty")
        if os.path.exists(folder):
            self.assertEqual(folder_snapshot(folder), self.expected, when)

    def test_random_kills_leave_nothing_that_harms_the_next_run(self):
        self.fresh_exe_directory()
        start = time.monotonic()
        self.assertEqual(self.run_loomrun("-grammar_ignore_get").returncode, 0)
        whole_run = time.monotonic() - start
        chance = random.Random(20261225)
        killed_mid_copy = 0
        for kill in range(self.KILLS):
            self.fresh_exe_directory()
            process = self.start_loomrun("-grammar_ignore_get")
            time.sleep(chance.uniform(0, whole_run))
            process.kill()
            process.communicate()
            when = "kill %d" % kill
            self.assertWholeOrAbsent(when)
            if any(name.endswith(".tmp") for name in os.listdir(self.scratch.exe_dir)):
                killed_mid_copy += 1
            result = self.run_loomrun("-grammar_ignore_get")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(setup_lines(result), [], when)
            self.assertWholeOrAbsent(when)
            self.assertTrue(os.path.isdir(os.path.join(self.scratch.exe_dir, "empty")), when)
            self.assertEqual([name for name in os.listdir(self.scratch.exe_dir)
                              if name.endswith(".tmp")], [], when)
        # Enough of the kills fell inside a copy for the test to mean something.
        self.assertGreater(killed_mid_copy, self.KILLS // 10)


class EngineLibraryFaultTest(TemporaryDirTestCase):
    """An engine library that lacks a function, is cut short or is no
    library at all: every engine mode says so in one line and fails with 2;
    an existing output keeps its bytes."""
    suite = "copy"

    def setUp(self):
        super().setUp()
        s = self.scratch
        s.write("work/doc.json", DOCUMENT_JSON)
        s.write("work/body.js", BODY_SCRIPT)
        s.write("work/run.pageloom", "builder.CreateFile('docx');\n")
        s.write("work/in.docx", read_bytes(self.make_docx()))
        self.output = s.write("work/out.docx", b"the old output")
        self.library = os.path.join(s.suite_dir, "libinkvane.so")
        self.whole = read_bytes(self.library)

    def make_docx(self):
        path = self.scratch.path("made.docx")
        result = self.run_loomrun("-i", self.scratch.path("work", "doc.json"), "-o", path)
        self.assertEqual(result.returncode, 0, result.stderr)
        return path

    def check_every_mode(self, expected_line):
        for args in (("-i", "doc.json", "-o", "out.docx"), ("body.js", "-o", "out.docx"),
                     ("body.js", "-i", "in.docx", "-o", "out.docx"), ("run.pageloom",),
                     ("-grammar_check", "-i", "in.docx")):
            with self.subTest(args=args):
                result = self.run_loomrun(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                lines = other_lines(result)
                self.assertEqual(len(lines), 1, lines)
                self.assertRegex(lines[0], expected_line)
                self.assertEqual(read_bytes(self.output), b"the old output")
                self.assertTemporaryEmpty()

    def test_library_missing_a_function(self):
        if not os.path.exists(PARTIAL_ENGINE):
            self.skipTest("the partial engine is not built")
        shutil.copyfile(PARTIAL_ENGINE, self.library)
        self.check_every_mode(r"^libinkvane\.so lacks the function Inkvane_\w+$")

    def test_library_that_is_no_library(self):
        for name, content in (("text", b"this is not a library\n"), ("empty", b""),
                              ("elf header only", self.whole[:64]),
                              ("random", garbage(65536))):
            with self.subTest(file=name):
                with open(self.library, "wb") as f:
                    f.write(content)
                self.check_every_mode(r"^cannot load libinkvane\.so: %s: " % self.library)

    def test_library_cut_short(self):
        # Cut inside what the loader maps; past that (debug sections) the
        # library is whole as far as loading goes.
        loaded = loaded_end(self.whole)
        for length in (4096, loaded // 2, loaded - 100):
            with self.subTest(length=length):
                with open(self.library, "wb") as f:
                    f.write(self.whole[:length])
                self.check_every_mode(r"^cannot load libinkvane\.so: %s: " % self.library)


def loaded_end(elf):
    """Where the last segment the loader maps from a 64-bit ELF file ends."""
    import struct
    phoff, = struct.unpack_from("<Q", elf, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", elf, 0x36)
    end = 0
    for i in range(phnum):
        kind, _, offset, _, _, filesz = struct.unpack_from("<IIQQQQ", elf, phoff + i * phentsize)
        if kind == 1:
            end = max(end, offset + filesz)
    return end


def hunspell_system_library():
    for folder in ("/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu", "/usr/lib"):
        path = os.path.join(folder, HUNSPELL_NAME)
        if os.path.exists(path):
            return os.path.realpath(path)
    return None


class SpellFaultCase(TemporaryDirTestCase):
    suite = "copy"

    def setUp(self):
        super().setUp()
        self.text = self.scratch.write("work/words.txt", "Hello wrld\n")
        self.dictionary = os.path.join(self.scratch.suite_dir, "dictionaries", "en_US")
        if not os.path.isfile(os.path.join(self.dictionary, "en_US.aff")):
            self.skipTest("the suite has no en_US dictionary")

    def check(self, *extra, env=None, prefix=()):
        return self.run_loomrun("-grammar_check", "-i", self.text, "-grammar_lang", "en_US",
                                *extra, env=env, prefix=prefix)


class HunspellLibraryFaultTest(SpellFaultCase):

    def test_broken_library_first_on_the_search_path_is_passed_over(self):
        # The suite's directory heads PATH; a file there under Hunspell's
        # name that cannot be loaded does not hide the one found later.
        system = hunspell_system_library()
        if system is None:
            self.skipTest("no system Hunspell library")
        whole = read_bytes(system)
        target = os.path.join(self.scratch.suite_dir, HUNSPELL_NAME)
        for name, content in (("text", b"not a library"),
                              ("cut short", whole[:loaded_end(whole) // 2])):
            with self.subTest(file=name):
                with open(target, "wb") as f:
                    f.write(content)
                result = self.check()
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual([e["word"] for e in json.loads(result.stdout)], ["wrld"])

    def test_library_that_cannot_be_loaded_anywhere(self):
        system = hunspell_system_library()
        unshare = shutil.which("unshare")
        if system is None or unshare is None or not IS_ROOT:
            self.skipTest("hiding the system Hunspell library needs root and unshare")
        garbage = self.scratch.write("garbage.so", b"not a library")
        # In a mount namespace of its own, the system library is replaced by
        # a file that is no library, so every place loomrun looks fails.
        prefix = (unshare, "--mount", "--propagation", "private", "/bin/sh", "-c",
                  'mount --bind "$0" "$1" && shift && exec "$@"', garbage, system)
        if subprocess.run([*prefix, "/bin/true"]).returncode != 0:
            self.skipTest("mount namespaces are not available")
        for extra in ((), ("-grammar_lang", "")):
            with self.subTest(languages=extra):
                result = self.check(*extra, prefix=prefix)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertEqual(result.stdout, b"")
                lines = other_lines(result)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(
                    "cannot load the Hunspell library %s: " % HUNSPELL_NAME), lines)
                self.assertTemporaryEmpty()


class DamagedDictionaryTest(SpellFaultCase):
    """Affix files and word lists that are empty, cut short or garbage: the
    check never crashes, prints a well-formed report and leaves nothing."""

    def assertWellFormedReport(self, result):
        """A report of words of the text, the misspelt one among them:
        however damaged, a dictionary never makes a misspelling correct."""
        report = json.loads(result.stdout)
        for entry in report:
            self.assertEqual(sorted(entry), ["col", "line", "suggestions", "word"], entry)
            self.assertIn((entry["line"], entry["col"], entry["word"]),
                          [(1, 1, "Hello"), (1, 7, "wrld")])
        self.assertIn("wrld", [entry["word"] for entry in report])

    def assertRefused(self, result):
        affix = os.path.join(self.dictionary, "en_US.aff")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(other_lines(result), ["damaged dictionary: " + affix])
        self.assertTemporaryEmpty()

    def test_damaged_files(self):
        originals = {ext: read_bytes(os.path.join(self.dictionary, "en_US" + ext))
                     for ext in (".aff", ".dic")}
        for ext, original in originals.items():
            # The middle of the affix file lies inside a table, whose count
            # then runs past the end of the file.
            damaged = [("empty", b"", False),
                       ("cut mid-line", original[:len(original) // 2 + 3], ext == ".aff"),
                       ("first line only", original.split(b"\n", 1)[0], False),
                       ("garbage", garbage(20000), False), ("binary zeros", b"\0" * 4096, False)]
            for name, content, refused in damaged:
                with self.subTest(file="en_US" + ext, damage=name):
                    path = os.path.join(self.dictionary, "en_US" + ext)
                    with open(path, "wb") as f:
                        f.write(content)
                    for extra in ((), ("-grammar_lang", "")):
                        result = self.check(*extra)
                        if refused:
                            self.assertRefused(result)
                            continue
                        self.assertEqual(result.returncode, 0, result.stderr)
                        self.assertWellFormedReport(result)
                        self.assertTemporaryEmpty()
            with open(os.path.join(self.dictionary, "en_US" + ext), "wb") as f:
                f.write(original)

    def test_damaged_tables_are_refused_before_the_library_reads_them(self):
        # Each of these crashed the library inside the process (a null
        # pointer, or an allocation of the whole count at once).
        path = os.path.join(self.dictionary, "en_US.aff")
        original = read_bytes(path)
        # The crashing tables are appended to the real dictionary.
        for name, content in (("phone table without entries", original + b"PHONE 1\n"),
                              ("huge suffix count", original + b"SFX Z Y 2147483647\n"),
                              ("huge map count", original + b"MAP 2147483647\n"),
                              ("last table cut short", original[:original.rfind(b"\n", 0, -1) + 1])):
            with self.subTest(damage=name):
                with open(path, "wb") as f:
                    f.write(content)
                for extra in ((), ("-grammar_lang", "")):
                    self.assertRefused(self.check(*extra))
        with open(path, "wb") as f:
            f.write(original)

    def test_missing_word_list(self):
        os.remove(os.path.join(self.dictionary, "en_US.dic"))
        result = self.check()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertWellFormedReport(result)


class FullDiskTest(ScratchTestCase):
    """The exe directory, the outputs and the temporary directory lie on a
    small file system of their own that is filled up: every write fails with
    "no space", each mode reports it with its status, and every file already
    there keeps its bytes. Once space is freed, the next runs complete."""
    suite = "copy"

    def setUp(self):
        super().setUp()
        unshare, nsenter = shutil.which("unshare"), shutil.which("nsenter")
        if not IS_ROOT or unshare is None or nsenter is None:
            self.skipTest("a file system of its own needs root, unshare and nsenter")
        s = self.scratch
        self.disk = s.path("disk")
        os.makedirs(self.disk)
        converter = os.path.join(s.suite_dir, "converter", "morphex")
        size = os.path.getsize(LOOMRUN) + 2 * os.path.getsize(converter) + (2 << 20)
        # The file system lives in a mount namespace held open by a sleeping
        # process; its files are reached through that process's root.
        self.holder = subprocess.Popen(
            [unshare, "--mount", "--propagation", "private", "/bin/sh", "-c",
             'mount -t tmpfs -o size=%d tmpfs "$0" && echo ready && exec sleep 3600' % size,
             self.disk], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(self.holder.stdout.close)
        self.addCleanup(self.holder.wait)
        self.addCleanup(self.holder.kill)
        if self.holder.stdout.readline() != b"ready\n":
            self.skipTest("mount namespaces are not available")
        self.nsenter = (nsenter, "--target", str(self.holder.pid), "--mount")
        self.view = "/proc/%d/root%s" % (self.holder.pid, self.disk)

    def on_disk(self, *parts):
        return os.path.join(self.view, *parts)

    def write(self, relative, data):
        path = self.on_disk(relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def fill(self):
        descriptor = os.open(self.on_disk("filler"), os.O_WRONLY | os.O_CREAT, 0o644)
        try:
            for chunk in (1 << 16, 1):
                try:
                    while True:
                        os.write(descriptor, b"\0" * chunk)
                except OSError:
                    pass
        finally:
            os.close(descriptor)

    def run_on_disk(self, *args):
        argv = [*self.nsenter, os.path.join(self.disk, "exe", "loomrun"), *args,
                "-editor_path", self.scratch.suite_dir]
        env = self.scratch.environment({"TMPDIR": os.path.join(self.disk, "tmp")})
        return subprocess.run(argv, cwd=self.scratch.work_dir, env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=300)

    def test_full_disk(self):
        s = self.scratch
        exe = os.path.join(self.disk, "exe")
        out = os.path.join(self.disk, "out")
        self.write("exe/loomrun", read_bytes(LOOMRUN))
        os.chmod(self.on_disk("exe", "loomrun"), 0o755)
        self.write("exe/Inkvane.config", read_bytes(self.prepared_config()))
        # A list two bytes short of a whole page: an append gets two bytes
        # in before the disk is full.
        entries = b"alpha\n" + b"".join(b"w%05d\n" % i for i in range(584))
        self.assertEqual(len(entries), 4094)
        self.write("exe/grammar_ignore.txt", entries)
        for name in ("out.docx", "body.docx", "conv.html", "body.html"):
            self.write("out/" + name, b"the old " + name.encode())
        os.makedirs(self.on_disk("tmp"))
        s.write("work/doc.json", DOCUMENT_JSON)
        s.write("work/template.json", '{"template": "%s", "content": []}' % s.path("work", "doc.docx"))
        s.write("work/body.js", BODY_SCRIPT)
        made = self.run_on_disk("-i", s.path("work", "doc.json"), "-o", s.path("work", "doc.docx"))
        self.assertEqual(made.returncode, 0, made.stderr)
        # The lock file beside the list is made once and stays.
        self.assertEqual(self.run_on_disk("-grammar_ignore_del", "absent").returncode, 0)
        # What preparation copies is to be copied again, onto the full disk
        # (nimbet.js stays: the engine cannot start without it).
        shutil.rmtree(self.on_disk("exe", "empty"))
        # An older converter that still runs: preparation tries to replace it.
        older = read_bytes(os.path.join(s.suite_dir, "converter", "morphex")) + b"older"
        os.remove(self.on_disk("exe", "morphex"))
        self.write("exe/morphex", older)
        os.chmod(self.on_disk("exe", "morphex"), 0o755)
        self.fill()

        result = self.run_on_disk("-grammar_ignore_get")
        self.assertEqual((result.returncode, result.stdout), (0, entries))
        lines = setup_lines(result)
        self.assertEqual(lines[0], "[setup] failed to copy morphex (error 28)")
        self.assertEqual(lines[1], "[setup] cannot write Inkvane.config")
        tree = os.listdir(os.path.join(s.suite_dir, "converter", "empty"))
        self.assertLessEqual(len(lines[2:]), len(tree))
        for line in lines[2:]:
            self.assertRegex(line, r"^\[setup\] failed to copy %s/empty/\S+ \(error 28\)$" % exe)
        # The folder appears whole or not at all, and no part of it stays;
        # every run tries again.
        self.assertFalse(os.path.exists(self.on_disk("exe", "empty")))
        self.assertEqual([n for n in os.listdir(self.on_disk("exe")) if n.endswith(".tmp")], [])
        without_folder = lambda lines: [line for line in lines if "/empty/" not in line]
        lines = without_folder(lines)
        before = tree_snapshot(self.view)

        list_message = ["cannot open ignore file: " + os.path.join(exe, "grammar_ignore.txt")]
        cases = [
            (("-grammar_ignore_add", "new"), 1, list_message),
            (("-grammar_ignore_del", "alpha"), 1, list_message),
            (("-i", s.path("work", "doc.json"), "-o", os.path.join(out, "out.docx")), 2, None),
            (("-i", s.path("work", "template.json"), "-o", os.path.join(out, "out.docx")), 1,
             ["cannot write temp script: %s/tmp/loomrun-" % self.disk]),
            ((s.path("work", "body.js"), "-o", os.path.join(out, "body.docx")), 2, None),
            ((s.path("work", "body.js"), "-o", os.path.join(out, "body.html")), 2, None),
            (("-conv", "-i", s.path("work", "doc.docx"), "-o", os.path.join(out, "conv.html")), 2,
             None),
            # The document's text cannot be saved for the check: a failure,
            # not a report without misspellings.
            (("-grammar_check", "-i", s.path("work", "doc.docx")), 2,
             ["inkvane: cannot write %s/tmp/loomrun-" % self.disk,
              "SaveFile failed ("]),
        ]
        for args, status, errors in cases:
            with self.subTest(args=args):
                result = self.run_on_disk(*args)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(without_folder(setup_lines(result)), lines)
                if errors is not None:
                    got = other_lines(result)
                    self.assertEqual(len(got), len(errors), got)
                    for line, start in zip(got, errors):
                        self.assertTrue(line.startswith(start), got)
                else:
                    self.assertTrue(other_lines(result), "a failed save names no reason")
                self.assertEqual(tree_snapshot(self.view), before)

        # Space again: the runs that failed now complete.
        os.remove(self.on_disk("filler"))
        result = self.run_on_disk("-grammar_ignore_add", "new")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(read_bytes(self.on_disk("exe", "grammar_ignore.txt")), entries + b"new\n")
        self.assertEqual(sorted(os.listdir(self.on_disk("exe", "empty"))), sorted(tree))
        self.assertEqual(read_bytes(self.on_disk("exe", "morphex")),
                         read_bytes(os.path.join(s.suite_dir, "converter", "morphex")))
        result = self.run_on_disk("-i", s.path("work", "doc.json"), "-o", os.path.join(out, "out.docx"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("Hello world", document_xml(self.on_disk("out", "out.docx")))
        self.assertEqual(os.listdir(self.on_disk("tmp")), [])

    def prepared_config(self):
        """Inkvane.config as a preparation with this suite writes it."""
        result = self.scratch.run("-grammar_ignore_get")
        self.assertEqual(result.returncode, 0, result.stderr)
        return os.path.join(self.scratch.exe_dir, "Inkvane.config")


if __name__ == "__main__":
    unittest.main()
