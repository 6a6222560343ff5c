#!/usr/bin/env python3
"""Prints, for each folder under src/, the folders its files include.

    python3 tools/include_graph.py [root]

Each line is "folder -> folder, folder (count)" where count is the number
of include lines from the first folder into the second; a folder's includes
of its own files are left out. Only quoted includes that name a file of the
tree (or the engine's inkvane.h) are counted.
"""
import collections
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path, src):
    relative = path.relative_to(src)
    return relative.parts[0] if len(relative.parts) > 1 else "."


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    src = root / "src"
    edges = collections.defaultdict(collections.Counter)
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cc", ".h"):
            continue
        source = folder_of(path, src)
        edges.setdefault(source, collections.Counter())
        for name in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            target = name.split("/")[0] if "/" in name else None
            if target is None:
                target = "<" + name + ">"
            elif not (src / target).is_dir():
                continue
            if target != source:
                edges[source][target] += 1
    for source in sorted(edges):
        targets = ", ".join(f"{t} ({n})" for t, n in sorted(edges[source].items()))
        print(f"{source} -> {targets}" if targets else f"{source} ->")


if __name__ == "__main__":
    main()
