#!/usr/bin/env python3
"""Start-up time: a one-paragraph document from JSON through the tool against
pandoc making a .docx from a one-line Markdown file, in the same run.

Each run is a whole process: `loomrun -i one.json -o one.docx` (JSON mode, so
the engine starts, runs the bridge script and saves) and
`pandoc one.md -o one.docx`. After warm-up runs of each, the two run
alternately (loomrun, pandoc, loomrun, pandoc, ...) so that noise on the
machine hits both alike; the medians and the best runs are printed in ms
with their ratios. The target is at most 1/3 of pandoc's time (medians);
whether it is met is printed for information.

Then, for information, the whole-process time of
`loomrun -grammar_check -i small.docx` on a small .docx the tool makes
beforehand: that mode starts the engine too, to read the document's text,
and loads the dictionaries of the default languages. Alternating with it,
the same check of a .txt holding the same text, which needs no engine; the
median of the differences of the paired runs is the engine's share.

    python3 bench/startup_bench.py [--build BUILD_DIR] [--runs N] [--warmup N]

Without pandoc its side is skipped with a message. Use a Release build
(cmake -DCMAKE_BUILD_TYPE=Release) for figures.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import zipfile

from bench_common import copy_loomrun, measured, met, require_built, scratch_dir, timed

TIME_TARGET = 3  # at most 1/TIME_TARGET of pandoc's time

ONE_PARAGRAPH = {"content": [{"type": "paragraph", "text": "hi"}]}

# The grammar check's document, and the misspelt words its report must hold.
SMALL_DOCUMENT = {"content": [
    {"type": "paragraph", "style": "Heading 1", "text": "A short note"},
    {"type": "paragraph", "text": "This is a smal paragraph with a misspeled word or two."},
    {"type": "paragraph", "text": "The second paragraph is plain and spelt correctly."},
]}
SMALL_MISSPELT = {"smal", "misspeled"}
SMALL_TEXT = "".join(paragraph["text"] + "\n" for paragraph in SMALL_DOCUMENT["content"])


def milliseconds(times):
    """Median and best of a list of seconds, in ms."""
    return statistics.median(times) * 1000, min(times) * 1000


def document_text(path):
    with zipfile.ZipFile(path) as package:
        return package.read("word/document.xml").decode("utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("LOOMRUN_BUILD_DIR", "build"),
                        help="the build directory (with bin/loomrun and the suite tree)")
    parser.add_argument("--runs", type=int, default=25, help="timed runs of each program")
    parser.add_argument("--warmup", type=int, default=3, help="untimed runs of each first")
    parser.add_argument("--pandoc", default=shutil.which("pandoc"))
    args = parser.parse_args()
    if args.runs < 1:
        sys.exit("--runs must be at least 1")
    loomrun, suite = require_built(args.build)
    pandoc = args.pandoc if args.pandoc and os.path.exists(args.pandoc) else None

    with scratch_dir("loomrun-startup-bench-") as scratch:
        copy = copy_loomrun(loomrun, os.path.join(scratch, "exe"))
        for name, document in (("one.json", ONE_PARAGRAPH), ("small.json", SMALL_DOCUMENT)):
            with open(os.path.join(scratch, name), "w", encoding="utf-8") as f:
                json.dump(document, f)
        with open(os.path.join(scratch, "one.md"), "w", encoding="utf-8") as f:
            f.write("hi\n")
        with open(os.path.join(scratch, "small.txt"), "w", encoding="utf-8") as f:
            f.write(SMALL_TEXT)

        # The first run prepares the exe directory; it makes the checked document.
        timed([copy, "-i", "small.json", "-o", "small.docx", "-editor_path", suite], scratch)
        ours_argv = [copy, "-i", "one.json", "-o", "one.docx", "-editor_path", suite]
        theirs_argv = [pandoc, "one.md", "-o", "pandoc.docx"] if pandoc else None
        check_argv = [copy, "-grammar_check", "-i", "small.docx", "-editor_path", suite]
        text_check_argv = [copy, "-grammar_check", "-i", "small.txt", "-editor_path", suite]

        for _ in range(args.warmup):
            timed(ours_argv, scratch)
            if theirs_argv:
                timed(theirs_argv, scratch)
            timed(check_argv, scratch)
            timed(text_check_argv, scratch)

        ours, theirs = [], []
        for _ in range(args.runs):
            ours.append(timed(ours_argv, scratch))
            if theirs_argv:
                theirs.append(timed(theirs_argv, scratch))
        checks, text_checks = [], []
        for _ in range(args.runs):
            seconds, _, report = measured(check_argv, scratch)
            checks.append(seconds)
            seconds, _, text_report = measured(text_check_argv, scratch)
            text_checks.append(seconds)

        # The timed runs must have done the work.
        if ">hi<" not in document_text(os.path.join(scratch, "one.docx")):
            sys.exit("loomrun's one.docx lacks the paragraph")
        if pandoc and ">hi<" not in document_text(os.path.join(scratch, "pandoc.docx")):
            sys.exit("pandoc's one.docx lacks the paragraph")
        for name, output in (("small.docx", report), ("small.txt", text_report)):
            found = {record["word"] for record in json.loads(output.decode("utf-8"))}
            if not SMALL_MISSPELT <= found:
                sys.exit("the grammar check of %s missed %s"
                         % (name, ", ".join(sorted(SMALL_MISSPELT - found))))

        print("runs: %d of each%s, after %d warm-up runs; milliseconds, median (best)"
              % (args.runs, ", alternating" if pandoc else "", args.warmup))
        print("  loomrun -i one.json -o one.docx:  %7.1f (%.1f)" % milliseconds(ours))
        if pandoc:
            version = subprocess.run([pandoc, "--version"], stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL).stdout.decode().split("\n")[0]
            print("  pandoc one.md -o one.docx:        %7.1f (%.1f)  [%s]"
                  % (milliseconds(theirs) + (version,)))
            ours_median, ours_best = milliseconds(ours)
            theirs_median, theirs_best = milliseconds(theirs)
            print("ratio loomrun/pandoc: %.3f median, %.3f best  (1/%.1f; target at most 1/%d: %s)"
                  % (ours_median / theirs_median, ours_best / theirs_best,
                     theirs_median / ours_median, TIME_TARGET,
                     met(ours_median * TIME_TARGET <= theirs_median)))
        else:
            print("pandoc is not installed: its side and the ratio are skipped")
        print("for information, loomrun -grammar_check with the default dictionaries, %d runs "
              "each, alternating; median (best)" % args.runs)
        print("  -i small.docx (starts the engine):  %7.1f (%.1f)" % milliseconds(checks))
        print("  -i small.txt, the same text:        %7.1f (%.1f)" % milliseconds(text_checks))
        share = statistics.median(d - t for d, t in zip(checks, text_checks)) * 1000
        print("  the engine's share:                 %7.1f  (median of the runs' differences)"
              % share)


if __name__ == "__main__":
    main()
