#!/usr/bin/env python3
"""Per-run cost of the exe-directory preparation.

Every loomrun run that gets past parsing compares the converter copy with
the suite's converter byte for byte, rewrites Inkvane.config and checks the
other items. This measures whole-process times, in the same run, of:

  true          /bin/true (a process that does nothing)
  no converter  loomrun -grammar_ignore_get with a suite lacking a converter
  5 MB equal    the same with a 5 MB converter whose copy is already equal
  5 MB refresh  the same with the copy made different before every run
                (so it is replaced each time)

and prints the medians, means and their ratios to /bin/true.

    python3 bench/prepare_cost.py [--loomrun build/bin/loomrun] [--runs 200]
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

from bench_common import SOURCE_DIR, copy_loomrun, scratch_dir

CONVERTER_SIZE = 5 * 1024 * 1024


def timed(argv, runs, before=None):
    samples = []
    env = dict(os.environ)
    env.pop("QUILLMARK_EDITORS_PATH", None)
    for _ in range(runs):
        if before:
            before()
        start = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                       check=False)
        samples.append(time.perf_counter() - start)
    return samples


def make_suite(root, with_converter):
    suite = os.path.join(root, "suite" if with_converter else "suite-bare")
    os.makedirs(os.path.join(suite, "converter", "empty"))
    native = os.path.join(suite, "editors", "vellum", "common", "Native")
    os.makedirs(native)
    with open(os.path.join(native, "nimbet.js"), "w") as f:
        f.write("function NativeOpenFileData(t,i,n,e){return e;}\n")
    if with_converter:
        path = os.path.join(suite, "converter", "morphex")
        with open(path, "wb") as f:
            f.write(os.urandom(CONVERTER_SIZE))
        os.chmod(path, 0o755)
    return suite


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--loomrun", default=os.path.join(SOURCE_DIR, "build", "bin", "loomrun"))
    parser.add_argument("--runs", type=int, default=200)
    args = parser.parse_args()
    if not os.path.exists(args.loomrun):
        sys.exit("loomrun not found: %s (build it, or pass --loomrun)" % args.loomrun)

    with scratch_dir("loomrun-prepare-bench-") as root:
        suite = make_suite(root, True)
        bare = make_suite(root, False)
        exe_dirs = {}
        for name in ("bare", "equal", "refresh"):
            exe = os.path.join(root, "exe-" + name)
            copy_loomrun(args.loomrun, exe)
            exe_dirs[name] = exe

        def command(name, editor_path):
            return [os.path.join(exe_dirs[name], "loomrun"), "-grammar_ignore_get",
                    "-editor_path", editor_path]

        # First runs fill the exe directories.
        for name, editor_path in (("bare", bare), ("equal", suite), ("refresh", suite)):
            subprocess.run(command(name, editor_path), stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, check=False)
        copy = os.path.join(exe_dirs["refresh"], "morphex")

        def spoil_last_byte():
            # Same size, last byte different: the comparison reads everything
            # before it finds the difference, then the copy is replaced.
            with open(copy, "r+b") as f:
                f.seek(CONVERTER_SIZE - 1)
                last = f.read(1)
                f.seek(CONVERTER_SIZE - 1)
                f.write(bytes([last[0] ^ 0xFF]))

        cases = [
            ("true", ["/bin/true"], None),
            ("no converter", command("bare", bare), None),
            ("5 MB equal", command("equal", suite), None),
            ("5 MB refresh", command("refresh", suite), spoil_last_byte),
        ]
        results = {}
        for label, argv, before in cases:
            timed(argv, 5, before)  # warm the page cache
            results[label] = timed(argv, args.runs, before)

        baseline = statistics.median(results["true"])
        print("%-14s %10s %10s %10s" % ("case", "median ms", "mean ms", "x true"))
        for label, _, _ in cases:
            samples = results[label]
            median = statistics.median(samples)
            print("%-14s %10.3f %10.3f %10.2f" % (label, median * 1000,
                                                  statistics.mean(samples) * 1000,
                                                  median / baseline))
        equal = statistics.median(results["5 MB equal"])
        bare_median = statistics.median(results["no converter"])
        print("comparison of an equal 5 MB converter: %.3f ms per run" %
              ((equal - bare_median) * 1000))


if __name__ == "__main__":
    main()
