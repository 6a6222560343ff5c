"""Thirty-two loomrun runs at once sharing one exe directory and one suite,
while the suite's converter is replaced by another of the same size: every
run ends as it would alone, the shared copies are never seen half-written,
every added word is kept, and no temporary file is left behind."""
import json
import os
import struct
import subprocess
import sys
import threading
import time
import unittest

from harness import TemporaryDirTestCase
from test_json_document import Docx, paragraph, text

try:
    import docx
except ImportError:  # Debian's python3-docx makes the input documents
    docx = None

RUN_TIMEOUT = 600  # seconds; generous for the sanitizer build on two cores
NATIVE = os.path.join("editors", "vellum", "common", "Native", "nimbet.js")
SEARCHED = b"function NativeOpenFileData(t,i,n,e){"
PATCHED = b"function NativeOpenFileData(t,i,n,e){e=e||{};"
MISSPELT = "We recieve letters every morning"


def elf_sections(data):
    """{name: (offset, size)} of a 64-bit little-endian ELF file."""
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        return {}
    shoff = struct.unpack_from("<Q", data, 0x28)[0]
    entsize, count, names_index = struct.unpack_from("<HHH", data, 0x3A)

    def header(i):
        base = shoff + i * entsize
        name, = struct.unpack_from("<I", data, base)
        offset, size = struct.unpack_from("<QQ", data, base + 24)
        return name, offset, size
    _, names_offset, _ = header(names_index)
    sections = {}
    for i in range(count):
        name, offset, size = header(i)
        end = data.index(b"\0", names_offset + name)
        sections[data[names_offset + name:end].decode()] = (offset, size)
    return sections


def same_size_variant(data):
    """The program with one byte changed where running it never looks: the
    compiler's note in .comment, else the build id."""
    sections = elf_sections(data)
    if ".comment" in sections and sections[".comment"][1] > 1:
        position = sections[".comment"][0]
    elif ".note.gnu.build-id" in sections:
        offset, size = sections[".note.gnu.build-id"]
        position = offset + size - 1
    else:
        return None
    changed = bytearray(data)
    changed[position] ^= 0x01
    return bytes(changed)


class Watcher(threading.Thread):
    """Keeps reading the shared copies in the exe directory and records
    every read that is not one of the allowed contents."""

    def __init__(self, exe_dir, allowed):
        super().__init__(daemon=True)
        self.allowed = allowed  # file name -> {content: label}
        self.paths = {name: os.path.join(exe_dir, name) for name in allowed}
        self.seen = {name: {} for name in allowed}  # label -> count
        self.absent = {name: 0 for name in allowed}
        self.appeared = set()
        self.faults = []
        self.versions = []  # converter labels in the order they were seen
        self.stop = threading.Event()

    def read_all(self):
        for name, path in self.paths.items():
            try:
                with open(path, "rb") as f:
                    content = f.read()
            except FileNotFoundError:
                self.absent[name] += 1
                if name in self.appeared:
                    self.faults.append("%s vanished after it appeared" % name)
                continue
            self.appeared.add(name)
            label = self.allowed[name].get(content)
            if label is None:
                self.faults.append("%s read as %d unexpected bytes" % (name, len(content)))
                label = "unexpected"
            self.seen[name][label] = self.seen[name].get(label, 0) + 1
            if name == "morphex" and (not self.versions or self.versions[-1] != label):
                self.versions.append(label)

    def run(self):
        while not self.stop.is_set():
            self.read_all()


class ConcurrentRunsTest(TemporaryDirTestCase):
    def setUp(self):
        super().setUp()
        if docx is None:
            self.skipTest("python3-docx is not installed")
        s = self.scratch
        self.converter = os.path.join(s.suite_dir, "converter", "morphex")
        for needed in (self.converter, os.path.join(s.suite_dir, "libinkvane.so"),
                       os.path.join(s.suite_dir, "dictionaries", "en_US", "en_US.aff")):
            if not os.path.exists(needed):
                self.skipTest("the build's suite has no %s" % os.path.basename(needed))
        with open(self.converter, "rb") as f:
            self.old_converter = f.read()
        self.new_converter = same_size_variant(self.old_converter)
        if self.new_converter is None:
            self.skipTest("the converter has no section to change harmlessly")
        self.out = s.path("out")
        os.makedirs(self.out)
        self.processes = []
        self.addCleanup(self.kill_leftovers)

    def kill_leftovers(self):
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()

    def make_docx(self, path, paragraphs):
        document = docx.Document()
        for line in paragraphs:
            document.add_paragraph(line)
        document.save(path)
        return path

    def new_converter_runs(self):
        """The changed converter converts like the original one."""
        s = self.scratch
        probe = s.path("probe-morphex")
        with open(probe, "wb") as f:
            f.write(self.new_converter)
        os.chmod(probe, 0o755)
        source = self.make_docx(s.path("probe.docx"), ["probe text"])
        target = s.path("probe.txt")
        result = subprocess.run([probe, source, target], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=RUN_TIMEOUT)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(target, encoding="utf-8") as f:
            self.assertEqual(f.read().strip(), "probe text")
        for leftover in (probe, source, target):
            os.remove(leftover)

    def plan(self):
        """(kind, argv, check) for each of the 32 runs; check(stdout, path)
        asserts the run's output content."""
        s = self.scratch
        runs = []
        template = self.make_docx(s.path("work", "template.docx"), ["Intro", "{{body}}", "Outro"])

        for n in range(5):
            source = s.write("work/doc%d.json" % n, json.dumps(
                {"content": [paragraph("json run %d" % n), paragraph("second paragraph")]}))
            out = os.path.join(self.out, "doc%d.docx" % n)

            def check(result, out=out, n=n):
                self.assertEqual(result.stdout.decode(),
                                 "RunTextA(fromjson.js) -> 1\nSaveFile(%s) -> 0\n" % out)
                self.assertEqual([text(p) for p in Docx(out).paragraphs()],
                                 ["json run %d" % n, "second paragraph"])
            runs.append(("json", ["-i", source, "-o", out], check))

        for n in range(3):
            source = s.write("work/fill%d.json" % n, json.dumps(
                {"template": template, "body": [paragraph("template run %d" % n)]}))
            out = os.path.join(self.out, "fill%d.docx" % n)

            def check(result, out=out, n=n):
                self.assertEqual(result.stdout, b"Run(template script) -> 1\n")
                self.assertEqual([text(b) for b in Docx(out).blocks()],
                                 ["Intro", "template run %d" % n, "Outro"])
            runs.append(("template", ["-i", source, "-o", out], check))

        # A script body saved as HTML: the engine saves a native temporary
        # file and the converter copy turns it into the page.
        for n in range(5):
            script = s.write("work/page%d.js" % n,
                             "var p = Api.CreateParagraph(); p.AddText('page run %d');\n"
                             "Api.GetDocument().Push(p);\n" % n)
            out = os.path.join(self.out, "page%d.html" % n)

            def check(result, out=out, n=n, script=script):
                lines = result.stdout.decode().splitlines()
                self.assertEqual(lines[0], "RunTextA(%s) -> 1" % script)
                self.assertRegex(lines[1], r"^SaveFile\(.*/morphex_\d+\.docx\) -> 0$")
                self.assertEqual(len(lines), 2, lines)
                with open(out, encoding="utf-8") as f:
                    page = f.read()
                self.assertIn("<html", page.lower())
                self.assertIn("page run %d" % n, page)
            runs.append(("html", [script, "-o", out], check))

        conversions = [("docx", "html"), ("docx", "txt"), ("html", "docx"),
                       ("docx", "html"), ("html", "txt"), ("docx", "docx")]
        for n, (source_type, target_type) in enumerate(conversions):
            words = "converted text %d" % n
            source = os.path.join(s.work_dir, "conv%d.%s" % (n, source_type))
            if source_type == "docx":
                self.make_docx(source, [words])
            else:
                s.write("work/conv%d.html" % n, "<html><body><p>%s</p></body></html>" % words)
            out = os.path.join(self.out, "conv%d.%s" % (n, target_type))

            def check(result, out=out, words=words, target_type=target_type):
                self.assertEqual(result.stdout, b"")
                if target_type == "docx":
                    self.assertEqual([text(p) for p in Docx(out).paragraphs()], [words])
                    return
                with open(out, encoding="utf-8") as f:
                    converted = f.read()
                if target_type == "txt":
                    self.assertEqual(converted.strip(), words)
                else:
                    self.assertIn("<p>%s</p>" % words, converted)
            runs.append(("conv", ["-conv", "-i", source, "-o", out], check))

        spelled = self.make_docx(s.path("work", "spell.docx"), ["Fine words here", MISSPELT])
        for n in range(5):
            def check(result):
                report = json.loads(result.stdout.decode("utf-8"))
                self.assertEqual([(r["line"], r["col"], r["word"]) for r in report],
                                 [(2, 4, "recieve")])
                self.assertIn("receive", report[0]["suggestions"])
            runs.append(("spell", ["-grammar_check", "-i", spelled], check))

        # Distinct words, one word added by two runs at once, and one word of
        # the list removed meanwhile (the list is rewritten while others
        # append to it).
        self.words = ["zorblax%s" % letter for letter in "abcde"] + ["zorblaxtwice"]
        for word in self.words[:-1]:
            def check(result, word=word):
                self.assertEqual(result.stdout, ("added '%s' to ignore list\n" % word).encode())
            runs.append(("ignore", ["-grammar_ignore_add", word], check))
        self.twice_replies = []
        for _ in range(2):
            def check(result):
                self.twice_replies.append(result.stdout)
            runs.append(("ignore", ["-grammar_ignore_add", self.words[-1]], check))
        s.write("exe/grammar_ignore.txt", "zorblaxseeded\n")

        def check(result):
            self.assertEqual(result.stdout, b"removed 'zorblaxseeded' from ignore list\n")
        runs.append(("ignore", ["-grammar_ignore_del", "zorblaxseeded"], check))
        # Interleave the kinds so that every kind starts early and late.
        order = sorted(range(len(runs)), key=lambda i: (i * 7) % len(runs))
        return [runs[i] for i in order]

    def start(self, index, argv):
        s = self.scratch
        stdout = open(s.path("run%02d.out" % index), "w+b")
        stderr = open(s.path("run%02d.err" % index), "w+b")
        process = self.start_loomrun(*argv, stdout=stdout, stderr=stderr)
        self.processes.append(process)
        return process, stdout, stderr

    def replace_suite_converter(self):
        """Writes the new converter beside the old one and renames it over,
        as an installer does."""
        beside = os.path.join(os.path.dirname(self.converter), ".morphex.installing")
        with open(beside, "wb") as f:
            f.write(self.new_converter)
        os.chmod(beside, 0o755)
        os.replace(beside, self.converter)

    def expected_config(self):
        p = self.scratch.suite_dir.replace("\\", "/").rstrip("/").encode()
        lines = [b"<Settings>", b"<file>nimbet.js</file>",
                 b"<file>" + p + b"/editors/vellum/common/Native/dovrel.js</file>",
                 b"<fonthoard>" + p + b"/editors/vellum/common/Fonthoard.js</fonthoard>",
                 b"<file>" + p + b"/editors/portico/vendor/sarnex/sarnex-all-min.js</file>",
                 b"<vellum>" + p + b"/editors/vellum</vellum>", b"</Settings>"]
        return b"".join(line + b"\r\n" for line in lines)

    def expected_native_script(self):
        with open(os.path.join(self.scratch.suite_dir, NATIVE), "rb") as f:
            source = f.read()
        lines = source.replace(b"\r\n", b"\n")
        if SEARCHED not in lines:
            return source
        return lines.replace(SEARCHED, PATCHED, 1).replace(b"\n", b"\r\n")

    def test_thirty_two_runs_share_one_exe_directory(self):
        s = self.scratch
        self.new_converter_runs()
        runs = self.plan()
        self.assertEqual(len(runs), 32)
        watcher = Watcher(s.exe_dir, {
            "morphex": {self.old_converter: "old", self.new_converter: "new"},
            "Inkvane.config": {self.expected_config(): "whole"},
            "nimbet.js": {self.expected_native_script(): "whole"},
        })
        watcher.start()
        self.addCleanup(watcher.stop.set)

        # Twenty runs start at once; once the first converter copy is in place
        # and a few runs are over, the other twelve start while the rest go
        # on, and the suite's converter is replaced half-way through starting
        # them: those started after it prepare against the new converter.
        first_wave = 20
        started = [self.start(i, runs[i][1]) for i in range(first_wave)]
        deadline = time.monotonic() + RUN_TIMEOUT
        while time.monotonic() < deadline:
            finished = sum(process.poll() is not None for process, _, _ in started)
            if finished == first_wave or (
                    finished >= 3 and os.path.exists(os.path.join(s.exe_dir, "morphex"))):
                break
            time.sleep(0.01)
        running_at_second_wave = sum(process.poll() is None for process, _, _ in started)
        for i in range(first_wave, len(runs)):
            if i == first_wave + (len(runs) - first_wave) // 2:
                self.replace_suite_converter()
            started.append(self.start(i, runs[i][1]))

        for process, _, _ in started:
            process.wait(timeout=max(1, deadline - time.monotonic()))
        watcher.stop.set()
        watcher.join()

        statuses = {}
        for (kind, argv, check), (process, stdout, stderr) in zip(runs, started):
            stdout.seek(0)
            stderr.seek(0)
            result = subprocess.CompletedProcess(argv, process.returncode,
                                                 stdout.read(), stderr.read())
            stdout.close()
            stderr.close()
            with self.subTest(kind=kind, argv=argv):
                statuses.setdefault(kind, []).append(result.returncode)
                self.assertEqual(result.returncode, 0, result.stderr)
                # The shared copies never fail to be replaced, and the
                # converter copy is always there to run.
                for line in result.stderr.splitlines():
                    self.assertFalse(line.startswith((b"[setup] ", b"[convert] ")), line)
                check(result)

        self.assertEqual(sorted(self.twice_replies),
                         [b"'zorblaxtwice' is already in the ignore list\n",
                          b"added 'zorblaxtwice' to ignore list\n"])
        self.assertEqual(watcher.faults, [])
        for name in ("morphex", "Inkvane.config", "nimbet.js"):
            self.assertIn(name, watcher.appeared)

        # One more run refreshes the copy from the new suite converter; the
        # list holds every added word once, on lines of their own.
        result = self.run_loomrun("-grammar_ignore_get")
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(sorted(result.stdout.decode().splitlines()), sorted(self.words))
        with open(os.path.join(s.exe_dir, "grammar_ignore.txt"), "rb") as f:
            listed = f.read()
        self.assertEqual(sorted(listed.split(b"\n")), sorted([b""] + [w.encode() for w in self.words]))
        with open(os.path.join(s.exe_dir, "morphex"), "rb") as f:
            self.assertTrue(f.read() == self.new_converter, "the copy is not the new converter")

        # Nothing temporary is left: not beside the shared copies, not in the
        # temporary directory, not beside the outputs.
        self.assertEqual(s.exe_entries(), ["Inkvane.config", "empty", "grammar_ignore.txt",
                                           "grammar_ignore.txt.lock", "loomrun", "morphex",
                                           "nimbet.js"])
        self.assertTemporaryEmpty()
        self.assertEqual(sorted(os.listdir(self.out)),
                         sorted(os.path.basename(argv[argv.index("-o") + 1])
                                for kind, argv, _ in runs if "-o" in argv))
        # The converter folder was copied whole, once.
        suite_empty = os.path.join(s.suite_dir, "converter", "empty")
        for name in os.listdir(suite_empty):
            with open(os.path.join(suite_empty, name), "rb") as a, \
                    open(os.path.join(s.exe_dir, "empty", name), "rb") as b:
                self.assertTrue(a.read() == b.read(), name)
        self.assertEqual(sorted(os.listdir(os.path.join(s.exe_dir, "empty"))),
                         sorted(os.listdir(suite_empty)))

        sys.stderr.write(
            "\n32 runs: %s; %d of the first 20 still running when the other 12 started; "
            "watcher reads: converter copy %s (absent %d), Inkvane.config %s (absent %d), "
            "nimbet.js %s (absent %d); converter versions in order: %s\n" % (
                ", ".join("%s %d x status %s" % (k, len(v), sorted(set(v)))
                          for k, v in sorted(statuses.items())),
                running_at_second_wave,
                watcher.seen["morphex"], watcher.absent["morphex"],
                watcher.seen["Inkvane.config"], watcher.absent["Inkvane.config"],
                watcher.seen["nimbet.js"], watcher.absent["nimbet.js"],
                " -> ".join(watcher.versions)))


if __name__ == "__main__":
    unittest.main()
