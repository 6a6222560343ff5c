#!/usr/bin/env python3
"""Converts the end-to-end corpus (the .docx and .odt files that
tests/e2e/test_corpus.py makes with LibreOffice and pandoc) and the
repository's own document fixtures with the suite's converter morphex and
with pandoc, in the same run, and prints per document the median
whole-process time of the HTML conversion (`morphex in out.html` against
`pandoc -s in -o out.html`) and of the text export (`morphex in out.txt`
against `pandoc in -t plain`), then the median of the ratios against the
target: at most 1/3 of pandoc's time.

    python3 bench/corpus_bench.py [--build BUILD_DIR] [--repeat N]

Use a Release build:
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLOOMRUN_BUILD_TESTS=OFF
"""
import argparse
import glob
import os
import shutil
import statistics
import sys

from bench_common import SOURCE_DIR, met, require_morphex, scratch_dir, timed

sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
from test_corpus import make_corpus  # noqa: E402  (found through the path above)

# Fixtures that are documents a writer made; the hostile ones test limits,
# not speed.
FIXTURES = ["examples/*.docx", "fuzz/corpus/docx_reader/*.docx", "fuzz/corpus/odt_reader/*.odt"]
TARGET = 1 / 3


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build-release"))
    parser.add_argument("--repeat", type=int, default=7, help="runs of each side; the median counts")
    args = parser.parse_args()
    morphex = require_morphex(args.build)
    for tool in ("pandoc", "soffice"):
        if not shutil.which(tool):
            sys.exit("%s is not installed" % tool)
    pandoc = shutil.which("pandoc")

    with scratch_dir("corpus-bench-") as root:
        documents = [path for _, path in make_corpus(os.path.join(root, "corpus"))]
        for pattern in FIXTURES:
            documents += sorted(glob.glob(os.path.join(SOURCE_DIR, pattern)))
        out = os.path.join(root, "out")
        os.makedirs(out)
        kinds = {
            "html": (lambda source: [morphex, source, os.path.join(out, "ours.html")],
                     lambda source: [pandoc, "-s", source, "-o", os.path.join(out, "pandoc.html")]),
            "text": (lambda source: [morphex, source, os.path.join(out, "ours.txt")],
                     lambda source: [pandoc, source, "-t", "plain",
                                     "-o", os.path.join(out, "pandoc.txt")]),
        }
        ratios = {kind: [] for kind in kinds}
        print("runs: %d of each side; median milliseconds, morphex / pandoc" % args.repeat)
        print("%-44s %16s %16s" % ("document", "HTML", "text"))
        for source in documents:
            name = os.path.relpath(source, root if source.startswith(root) else SOURCE_DIR)
            cells = []
            for kind, (ours, theirs) in kinds.items():
                mine, peer = [], []
                for _ in range(args.repeat):
                    mine.append(timed(ours(source), out))
                    peer.append(timed(theirs(source), out))
                ours_median, peer_median = statistics.median(mine), statistics.median(peer)
                ratios[kind].append(ours_median / peer_median)
                cells.append("%6.1f / %6.1f" % (ours_median * 1000, peer_median * 1000))
            print("%-44s %16s %16s" % (name, cells[0], cells[1]))
        print("documents: %d" % len(documents))
        for kind, values in ratios.items():
            median = statistics.median(values)
            print("%s: median ratio morphex/pandoc %.3f = 1/%.1f (target at most 1/3: %s)"
                  % (kind, median, 1 / median, met(median <= TARGET)))


if __name__ == "__main__":
    main()
