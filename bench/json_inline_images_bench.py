#!/usr/bin/env python3
"""inlineImages throughput on a 50 MB picture against coreutils base64 on
the same file (both read the file and write Base64; base64's output goes to
/dev/null, ours stays in memory as the rewritten JSON text). The target is
within 2x of base64's time.

    python3 bench/json_inline_images_bench.py [--build BUILD_DIR] [--size-mb N] [--repeat N]

The small driver bench/json_inline_images_bench.cc is compiled against the
build's core library (use a Release build for figures).
"""
import argparse
import os
import subprocess
import sys
import time

from bench_common import compile_driver, scratch_dir


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("LOOMRUN_BUILD_DIR", "build"),
                        help="the build directory holding libloomrun_core.a")
    parser.add_argument("--size-mb", type=int, default=50)
    parser.add_argument("--repeat", type=int, default=5, help="runs of each side; the best counts")
    args = parser.parse_args()

    with scratch_dir() as scratch:
        driver = compile_driver(args.build, "json_inline_images_bench.cc",
                                os.path.join(scratch, "inline_bench"))
        picture = os.path.join(scratch, "big.png")
        with open(picture, "wb") as f:
            f.write(os.urandom(args.size_mb * 1024 * 1024))

        result = subprocess.run([driver, picture, str(args.repeat)], check=True,
                                stdout=subprocess.PIPE).stdout.split()
        ours, output_size = float(result[0]), int(result[1])

        theirs = 1e30
        for _ in range(args.repeat):
            with open(os.devnull, "wb") as sink:
                start = time.perf_counter()
                subprocess.run(["base64", "-w0", picture], stdout=sink, check=True)
                theirs = min(theirs, time.perf_counter() - start)

        megabytes = args.size_mb
        print("file: %d MB of random bytes; rewritten JSON text: %d bytes" % (megabytes, output_size))
        print("inlineImages:   %.3f s  (%.0f MB/s)" % (ours, megabytes / ours))
        print("base64 -w0:     %.3f s  (%.0f MB/s, whole process)" % (theirs, megabytes / theirs))
        print("ratio inlineImages/base64: %.2f  (target at most 2)" % (ours / theirs))


if __name__ == "__main__":
    main()
