#!/usr/bin/env python3
"""Checks the include rules of docs/architecture.md over the source tree.

    python3 tools/check_layers.py [root]       check; exit 1 listing each breach
    python3 tools/check_layers.py --graph [root]  print folder -> folders it includes

A quoted include is resolved to a file of the tree (the including file's
own folder first, then the same top folder, then anywhere); an angle
include is taken by its text (JavaScriptCore/JavaScript.h). Each breach is
one line: "file:line: includes what (the rule)".
"""
import collections
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".cc", ".cpp")
SCANNED = ("src", "suite", "fuzz", "bench", "tests")


class Only:
    """Only files under `allowed` may include a header matching `pattern`."""

    def __init__(self, rule, pattern, allowed):
        self.rule, self.pattern, self.allowed = rule, re.compile(pattern), allowed

    def breach(self, source, written, target):
        named = target or written
        if not self.pattern.search(named):
            return None
        if any(source == a or source.startswith(a) for a in self.allowed):
            return None
        return self.rule


class Layer:
    """Files under `folder` include files of the tree only from `may_include`;
    its unit tests (*_test.cc) also from `tests_may_include`."""

    def __init__(self, rule, folder, may_include, tests_may_include=()):
        self.rule, self.folder, self.may_include = rule, folder, may_include
        self.tests_may_include = tests_may_include

    def breach(self, source, written, target):
        if not source.startswith(self.folder) or target is None:
            return None
        allowed = list(self.may_include)
        if source.endswith("_test.cc"):
            allowed += self.tests_may_include
        if any(target.startswith(f) for f in allowed):
            return None
        return self.rule


class Never:
    """Files under any of `folders` never include files from `never`."""

    def __init__(self, rule, folders, never):
        self.rule, self.folders, self.never = rule, folders, never

    def breach(self, source, written, target):
        if target is None or not any(source.startswith(f) for f in self.folders):
            return None
        if any(target.startswith(f) for f in self.never):
            return self.rule
        return None


PLATFORM = "src/platform/"
HOST = "src/host/"
TEST_DOUBLES = "src/testing/"
LIBRARIES = ["src/engine/", "src/jsondoc/", "src/spell/", "src/workdir/"]
MODES = "src/modes/"
APP = "src/app/"

BASE = "suite/inkvane/base/"
MODEL = "suite/inkvane/model/"
FORMATS = "suite/inkvane/formats/"
MORPHEX = "suite/morphex/"

RULES = [
    Only("only the C interface's implementations, its tests and the tool's engine binding "
         "include inkvane.h",
         r"(^|/)inkvane\.h$",
         ["suite/inkvane/inkvane.cc", "suite/inkvane/inkvane_test.cc",
          "suite/inkvane/allocation_failure_test.cc", "src/engine/", "tests/wine/doubles/"]),
    Only("only suite/inkvane/script/jsc/ includes JavaScriptCore",
         r"^JavaScriptCore/", ["suite/inkvane/script/jsc/"]),
    Layer("base/ includes nothing else of the suite", BASE, [BASE]),
    Layer("the model includes only base/", MODEL, [BASE, MODEL]),
    Layer("the formats include only the model and base/", FORMATS, [BASE, MODEL, FORMATS]),
    Layer("the converter includes only the formats, the model and base/", MORPHEX,
          [BASE, MODEL, FORMATS, MORPHEX]),
    Layer("platform/ includes nothing of the product", PLATFORM, [PLATFORM]),
    Layer("host/ includes only platform/ (its tests the test doubles too)", HOST, [HOST, PLATFORM],
          tests_may_include=[TEST_DOUBLES]),
    Never("the libraries and the test doubles never include modes/ or app/",
          LIBRARIES + [TEST_DOUBLES], [MODES, APP]),
    Never("modes/ never includes app/", [MODES], [APP]),
]


def source_files(root):
    files = []
    for top in SCANNED:
        for path in sorted((root / top).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and path.is_file():
                files.append(path.relative_to(root).as_posix())
    return files


def resolver(files):
    by_name = collections.defaultdict(list)
    for f in files:
        by_name[f.rsplit("/", 1)[-1]].append(f)

    def resolve(source, written):
        here = source.rsplit("/", 1)[0]
        exact = here + "/" + written
        candidates = [f for f in by_name.get(written.rsplit("/", 1)[-1], [])
                      if f == written or f.endswith("/" + written)]
        if not candidates:
            return None
        if exact in candidates:
            return exact
        top = source.split("/", 1)[0]
        same_top = [c for c in candidates if c.split("/", 1)[0] == top]
        return (same_top or candidates)[0]

    return resolve


def includes(root, files):
    """(source, line number, written name, resolved file or None) for every include."""
    resolve = resolver(files)
    for source in files:
        text = (root / source).read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            quote, written = match.groups()
            target = resolve(source, written) if quote == '"' else None
            yield source, number, written, target


def breaches(root):
    files = source_files(root)
    found = []
    for source, number, written, target in includes(root, files):
        for rule in RULES:
            broken = rule.breach(source, written, target)
            if broken:
                found.append("%s:%d: includes %s (%s)" % (source, number, target or written, broken))
    return found


def graph(root):
    files = source_files(root)
    edges = collections.defaultdict(set)
    for source, _, written, target in includes(root, files):
        folder = source.rsplit("/", 1)[0]
        if target is None:
            if written.startswith("JavaScriptCore/"):
                edges[folder].add("<JavaScriptCore>")
            continue
        if target.rsplit("/", 1)[0] != folder:
            edges[folder].add(target.rsplit("/", 1)[0])
    return ["%s -> %s" % (folder, ", ".join(sorted(edges[folder]))) for folder in sorted(edges)]


def main(arguments):
    show_graph = "--graph" in arguments
    rest = [a for a in arguments if a != "--graph"]
    root = pathlib.Path(rest[0]) if rest else pathlib.Path(__file__).resolve().parent.parent
    if show_graph:
        print("\n".join(graph(root)))
        return 0
    found = breaches(root)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
