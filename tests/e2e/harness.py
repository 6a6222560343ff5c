"""Scratch directories for end-to-end tests.

A Scratch holds an exe directory with a fresh copy of the built loomrun (and
nothing else), and a suite tree: a copy of the one the build assembled, or an
empty one to fill by hand. Runs pass the suite with -editor_path unless told
otherwise, so the tests never depend on the built-in default.
"""
import io
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

BUILD_DIR = os.environ.get("LOOMRUN_BUILD_DIR", "")
SOURCE_DIR = os.environ.get("LOOMRUN_SOURCE_DIR", "")
BIN_DIR = os.environ.get("LOOMRUN_BIN_DIR", os.path.join(BUILD_DIR, "bin"))
SUITE_TREE = os.environ.get("LOOMRUN_SUITE_TREE", "")
LOOMRUN = os.path.join(BIN_DIR, "loomrun")
TOOLS_DIR = os.path.join(BUILD_DIR, "tests", "tools")
RECORDING_CONVERTER = os.path.join(TOOLS_DIR, "recording_converter")
FIXED_TIME = (2026, 1, 1, 0, 0, 0)  # so that the fixtures are made byte for byte again


def build_setting(name):
    """The value the build's CMake cache holds for name, or None."""
    try:
        with open(os.path.join(BUILD_DIR, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].rstrip("\n")
    except OSError:
        pass
    return None


def default_editor_setting():
    """The build's LOOMRUN_DEFAULT_EDITOR_PATH as configured, or None."""
    return build_setting("LOOMRUN_DEFAULT_EDITOR_PATH")


def sanitized_build():
    """Whether the build is instrumented with the sanitizers."""
    return (build_setting("LOOMRUN_SANITIZE") or "").upper() in ("ON", "1", "TRUE", "YES", "Y")


def read_records(path):
    """The records a recording converter appended: dicts of cwd, path, argv."""
    if not os.path.exists(path):
        return []
    with open(path, "rb") as f:
        data = f.read()
    records = []
    for chunk in data.split(b"\0\n"):
        if not chunk:
            continue
        fields = [field.decode("utf-8", "surrogateescape") for field in chunk.split(b"\0")]
        records.append({"cwd": fields[0], "path": fields[1], "argv": fields[2:]})
    return records


class Scratch:
    def __init__(self, suite="copy"):
        """suite: "copy" (the build's suite tree), "empty" (an empty folder)."""
        self.root = tempfile.mkdtemp(prefix="loomrun-e2e-")
        self.exe_dir = os.path.join(self.root, "exe")
        self.suite_dir = os.path.join(self.root, "suite")
        self.work_dir = os.path.join(self.root, "work")
        os.makedirs(self.exe_dir)
        os.makedirs(self.work_dir)
        self.loomrun = os.path.join(self.exe_dir, "loomrun")
        shutil.copy2(LOOMRUN, self.loomrun)
        if suite == "copy":
            if not SUITE_TREE or not os.path.isdir(SUITE_TREE):
                raise unittest.SkipTest("the build has no suite tree")
            shutil.copytree(SUITE_TREE, self.suite_dir, symlinks=True)
        else:
            os.makedirs(self.suite_dir)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, relative, data):
        """Writes bytes or text under the scratch root; returns the full path."""
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data.encode("utf-8") if isinstance(data, str) else data)
        return full

    def command(self, *args, editor_path=True):
        """The argv of a run of the scratch loomrun on the scratch suite
        (editor_path: True for it, a path for another, None for none)."""
        argv = [self.loomrun, *args]
        if editor_path is True:
            argv += ["-editor_path", self.suite_dir]
        elif editor_path:
            argv += ["-editor_path", editor_path]
        return argv

    @staticmethod
    def environment(env=None):
        """This process's environment without the suite variable, plus env."""
        full_env = dict(os.environ)
        full_env.pop("QUILLMARK_EDITORS_PATH", None)
        if env:
            full_env.update(env)
        return full_env

    def run(self, *args, cwd=None, env=None, editor_path=True, timeout=300, input=None,
            prefix=()):
        """Runs the scratch loomrun (after the words of prefix, if any);
        returns CompletedProcess with bytes output."""
        return subprocess.run([*prefix, *self.command(*args, editor_path=editor_path)],
                              cwd=cwd or self.work_dir, env=self.environment(env),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout, input=input)

    def start(self, *args, cwd=None, env=None, editor_path=True, stdout=subprocess.PIPE,
              stderr=subprocess.PIPE, **popen_options):
        """Starts the scratch loomrun as run does, output to pipes unless told
        otherwise; returns the Popen, which the caller waits for."""
        return subprocess.Popen(self.command(*args, editor_path=editor_path),
                                cwd=cwd or self.work_dir, env=self.environment(env),
                                stdout=stdout, stderr=stderr, **popen_options)

    def exe_entries(self):
        """The names in the exe directory, sorted."""
        return sorted(os.listdir(self.exe_dir))

    def install_recording_converter(self):
        """Puts the recording converter into the suite as its converter and
        returns (environment for runs, path of the record file)."""
        if not os.path.exists(RECORDING_CONVERTER):
            raise unittest.SkipTest("the recording converter is not built")
        converter_dir = os.path.join(self.suite_dir, "converter")
        os.makedirs(converter_dir, exist_ok=True)
        shutil.copy2(RECORDING_CONVERTER, os.path.join(converter_dir, "morphex"))
        record = self.path("converter-record.bin")
        return {"LOOMRUN_RECORD_FILE": record}, record

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class ScratchTestCase(unittest.TestCase):
    """A test case with self.scratch made fresh for every test."""
    suite = "copy"

    def setUp(self):
        if not os.path.exists(LOOMRUN):
            self.skipTest("loomrun is not built")
        self.scratch = Scratch(self.suite)
        self.addCleanup(self.scratch.cleanup)


class TemporaryDirTestCase(ScratchTestCase):
    """A ScratchTestCase whose runs keep their temporary files in a folder of
    the scratch's own, self.temporary_dir, so that a leftover shows.
    self.env is what every run adds to its environment (TMPDIR, and what a
    test puts there); env given to one run is added on top of it."""

    def setUp(self):
        super().setUp()
        self.temporary_dir = self.scratch.path("tmp")
        os.makedirs(self.temporary_dir)
        self.env = {"TMPDIR": self.temporary_dir}

    def run_loomrun(self, *args, env=None, **options):
        """scratch.run with self.env (options: those of Scratch.run)."""
        return self.scratch.run(*args, env=dict(self.env, **(env or {})), **options)

    def start_loomrun(self, *args, env=None, **options):
        """scratch.start with self.env (options: those of Scratch.start)."""
        return self.scratch.start(*args, env=dict(self.env, **(env or {})), **options)

    def assertTemporaryEmpty(self, message=None):
        self.assertEqual(os.listdir(self.temporary_dir), [], message)


def make_png(width, height, rgb):
    """A PNG of one colour (rgb: three 0-255 values), made here so that no
    picture file is needed."""
    import struct
    import zlib

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def zip_bytes(parts):
    """Parts (name -> str or bytes) as a deflated zip archive."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in parts.items():
            entry = zipfile.ZipInfo(name, FIXED_TIME)
            entry.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(entry, data.encode("utf-8") if isinstance(data, str) else data)
    return buffer.getvalue()
