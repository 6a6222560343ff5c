"""Scratch directories for the end-to-end tests of the Windows build, run
under Wine by tools/test-windows.sh.

A WineScratch holds an exe directory with a fresh copy of loomrun.exe and an
empty suite tree; tests add the test doubles (a converter that records its
command line, an engine library that records its calls) and suite files as
they need them. The scratch root has a space in its name, so every path that
reaches a command line must survive quoting. Runs pass the suite with
-editor_path unless told otherwise.
"""
import os
import shutil
import subprocess
import tempfile
import unittest

BIN_DIR = os.environ.get("LOOMRUN_WINDOWS_BIN_DIR", "")
DOUBLES_DIR = os.environ.get("LOOMRUN_WINDOWS_DOUBLES_DIR", "")
LOOMRUN_EXE = os.path.join(BIN_DIR, "loomrun.exe")
CONVERTER_EXE = os.path.join(DOUBLES_DIR, "record_converter.exe")
ENGINE_DLL = os.path.join(DOUBLES_DIR, "inkvane.dll")
HUNSPELL_DLL = os.path.join(DOUBLES_DIR, "hunspell.dll")
DEFAULT_EDITOR_PATH = "C:\\Program Files\\Quillmark\\Editors"
REGISTRY_KEY = "HKLM\\SOFTWARE\\Quillmark\\Editors"


def windows_path(unix_path):
    """The path as Windows programs under Wine see it (drive Z: is /)."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def unix_path(windows):
    """The path a Windows program under Wine names, as this machine sees it."""
    result = subprocess.run(["winepath", "-u", windows], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=True)
    return result.stdout.decode("utf-8").strip()


def wine(*args, env=None, cwd=None, timeout=120):
    """Runs a Windows program under Wine, the environment extended by env;
    bytes output."""
    full_env = dict(os.environ)
    if env:
        full_env.update(env)
    return subprocess.run(["wine", *args], cwd=cwd, env=full_env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)


def set_registry_value(value_type, data):
    result = wine("reg", "add", REGISTRY_KEY, "/v", "AppPath", "/t", value_type, "/d", data, "/f")
    if result.returncode != 0:
        raise AssertionError("reg add failed: %r" % result.stderr)


def delete_registry_key():
    wine("reg", "delete", REGISTRY_KEY, "/f")


def log_lines(path):
    """The lines a test double appended to its log; none when it wrote none."""
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        return f.read().splitlines()


class WineScratch:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="loomrun wine ")
        self.exe_dir = os.path.join(self.root, "exe")
        self.suite_dir = os.path.join(self.root, "suite")
        self.work_dir = os.path.join(self.root, "work")
        for folder in (self.exe_dir, self.suite_dir, self.work_dir):
            os.makedirs(folder)
        self.loomrun = os.path.join(self.exe_dir, "loomrun.exe")
        shutil.copy2(LOOMRUN_EXE, self.loomrun)
        self.converter_log = os.path.join(self.root, "converter.log")
        self.engine_log = os.path.join(self.root, "engine.log")
        self.hunspell_log = os.path.join(self.root, "hunspell.log")

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def write(self, relative, data):
        """Writes bytes or text under the scratch root; returns the full path."""
        full = self.path(relative)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data.encode("utf-8") if isinstance(data, str) else data)
        return full

    def read(self, relative):
        with open(self.path(relative), "rb") as f:
            return f.read()

    def install_converter(self):
        """The recording converter as the suite's converter\\morphex.exe, with
        an empty converter folder and a native script, so that preparation
        has nothing to report."""
        target = os.path.join(self.suite_dir, "converter", "morphex.exe")
        os.makedirs(os.path.join(self.suite_dir, "converter", "empty"), exist_ok=True)
        shutil.copy2(CONVERTER_EXE, target)
        native = os.path.join(self.suite_dir, "editors", "vellum", "common", "Native")
        os.makedirs(native, exist_ok=True)
        with open(os.path.join(native, "nimbet.js"), "wb") as f:
            f.write(b"function NativeOpenFileData(t,i,n,e){}\n")
        return target

    def install_engine(self):
        """The recording engine library in the suite's folder, found through PATH."""
        shutil.copy2(ENGINE_DLL, os.path.join(self.suite_dir, "inkvane.dll"))

    def install_hunspell(self, suite_dir=None):
        """The recording Hunspell library in the suite's folder."""
        shutil.copy2(HUNSPELL_DLL, os.path.join(suite_dir or self.suite_dir, "hunspell.dll"))

    def hunspell_calls(self):
        return log_lines(self.hunspell_log)

    def converter_records(self):
        """One dict per converter run: command_line, current_directory, path."""
        records, current = [], {}
        for line in log_lines(self.converter_log):
            key, _, value = line.partition("=")
            current[key] = value
            if key == "path":
                records.append(current)
                current = {}
        return records

    def engine_calls(self):
        return log_lines(self.engine_log)

    def run(self, *args, editor_path=True, env=None, cwd=None, timeout=120):
        """Runs the scratch loomrun.exe under Wine; bytes output."""
        argv = [self.loomrun, *args]
        if editor_path is True:
            argv += ["-editor_path", windows_path(self.suite_dir)]
        elif editor_path is not None:
            argv += ["-editor_path", editor_path]
        full_env = {
            "LOOMRUN_TEST_CONVERTER_LOG": windows_path(self.converter_log),
            "LOOMRUN_TEST_ENGINE_LOG": windows_path(self.engine_log),
            "LOOMRUN_TEST_HUNSPELL_LOG": windows_path(self.hunspell_log),
        }
        full_env.update(env or {})
        return wine(*argv, env=full_env, cwd=cwd or self.work_dir, timeout=timeout)

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


_warmed_up = False


def warm_up():
    """Starts Wine's background services with no pipes attached: started by a
    test's run instead, they would keep its output pipes open."""
    global _warmed_up
    if not _warmed_up:
        subprocess.run(["wine", "cmd", "/c", "exit"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        _warmed_up = True


class WineTestCase(unittest.TestCase):
    """A test case with self.scratch made fresh for every test."""

    def setUp(self):
        if not os.path.exists(LOOMRUN_EXE) or not os.path.exists(CONVERTER_EXE):
            self.skipTest("the Windows build or its test doubles are not built")
        if not os.environ.get("WINEPREFIX"):
            self.skipTest("no scratch WINEPREFIX (run tools/test-windows.sh)")
        warm_up()
        self.scratch = WineScratch()
        self.addCleanup(self.scratch.cleanup)
