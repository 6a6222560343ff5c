#!/usr/bin/env python3
"""Converts and spell-checks web pages of about 1 MB that nest deeply and a
flat page of the same size, in the same run, and prints the whole-process
times of each and their ratio to the flat page's (target: at most 3).

The nested pages, each ending with a word at the deepest level: 200,000
<div>s one inside the other, none closed; misnested formatting elements,
<i><b><u>x</i> over and over (the parser reopens <b> and <u> each time);
the same around blocks, <a><div>x</a> and <b><div><i>x</b> (the parser
moves the block out and reopens the formatting element inside it). The
flat page holds as many bytes of sibling <div>s, each closed, each with a
word. Both modes are timed:
`loomrun -conv` to .docx (the suite's converter, a child process) and
`loomrun -grammar_check` (the engine's reader in the process). Each run is
checked: the deepest word must be in the document and in the report. A run
past --timeout seconds is stopped and shown as such.

    python3 bench/html_nesting_bench.py [--build BUILD_DIR] [--repeat N] [--timeout S]
"""
import argparse
import json
import os
import subprocess
import sys
import time
import zipfile

from bench_common import copy_loomrun, met, require_built, scratch_dir

LEVELS = 200_000
DEEP_WORD = "Deepestword"
SIZE = len("<div>") * LEVELS
# Name and the markup repeated to make up the page.
NESTED = [("nested <div>", "<div>"), ("<i><b><u>x</i>", "<i><b><u>x</i>"),
          ("<a><div>x</a>", "<a><div>x</a>"), ("<b><div><i>x</b>", "<b><div><i>x</b>")]


def nested_page(unit):
    return "<html><body>" + unit * (SIZE // len(unit)) + " " + DEEP_WORD + "</body></html>"


def flat_page(size):
    head, tail = "<html><body>", DEEP_WORD + "</body></html>"
    item = "<div>a</div>"
    return head + item * ((size - len(head) - len(tail)) // len(item)) + tail


def timed_run(argv, cwd, timeout):
    """Seconds and standard output, or None for the seconds when stopped."""
    start = time.perf_counter()
    try:
        result = subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, b""
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(argv),
                                          result.stderr.decode("utf-8", "replace")))
    return elapsed, result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--repeat", type=int, default=3, help="runs of each; the best counts")
    parser.add_argument("--timeout", type=float, default=300, help="seconds before a run is stopped")
    args = parser.parse_args()
    loomrun, suite = require_built(args.build)

    with scratch_dir("html-nesting-bench-") as root:
        copy = copy_loomrun(loomrun, os.path.join(root, "exe"))
        pages = {name: nested_page(unit) for name, unit in NESTED}
        pages["flat"] = flat_page(len(pages[NESTED[0][0]]))
        times = {}
        for number, (name, text) in enumerate(pages.items()):
            page = os.path.join(root, "page%d.html" % number)
            with open(page, "w", encoding="utf-8") as f:
                f.write(text)
            output = os.path.join(root, "page%d.docx" % number)
            conversions, checks = [], []
            for _ in range(args.repeat):
                seconds, _ = timed_run([copy, "-editor_path", suite, "-conv", "-i", page,
                                        "-o", output], root, args.timeout)
                conversions.append(seconds)
                if seconds is None:
                    break
            if conversions[-1] is not None:
                with zipfile.ZipFile(output) as package:
                    if DEEP_WORD not in package.read("word/document.xml").decode("utf-8"):
                        sys.exit("the %s page's document lacks its deepest word" % name)
            for _ in range(args.repeat):
                seconds, report = timed_run([copy, "-editor_path", suite, "-grammar_check",
                                             "-grammar_lang", "en_US", "-i", page],
                                            root, args.timeout)
                checks.append(seconds)
                if seconds is None:
                    break
                if DEEP_WORD not in [entry["word"] for entry in json.loads(report)]:
                    sys.exit("the %s page's report lacks its deepest word" % name)
            best = lambda runs: None if None in runs else min(runs)
            times[name] = {"-conv": best(conversions), "-grammar_check": best(checks)}
            print("%s page: %d bytes" % (name, len(text.encode())))

        print("runs: %d each, best seconds; a run past %g s is stopped" % (args.repeat, args.timeout))
        ok = True
        shown = lambda t: "stopped" if t is None else "%.3f" % t
        for mode in ("-conv", "-grammar_check"):
            flat_time = times["flat"][mode]
            print("  %s: flat %s" % (mode, shown(flat_time)))
            for name, _ in NESTED:
                nested_time = times[name][mode]
                if nested_time is None:
                    ratio, ok = "> %.1f" % (args.timeout / flat_time), False
                else:
                    ratio = "%.2f" % (nested_time / flat_time)
                    ok = ok and nested_time / flat_time <= 3
                print("    %-18s %8s  ratio to flat %s" % (name, shown(nested_time), ratio))
        print("target ratio <= 3: %s" % met(ok))


if __name__ == "__main__":
    main()
