#!/usr/bin/env python3
"""Generates a large document from a document JSON through the tool (JSON
mode: image inlining, syntax check, bridge script, engine, save) and builds
the same document with python-docx; prints both whole-process times, their
ratio, and the peak resident memory of the tool's run.

The document: 5,000 paragraphs of two formatted runs, a "Heading 1"
paragraph before every 50th, and a 10 x 5 table (every cell filled) after
every 25th, so 200 tables. The targets are at most 1/50 of python-docx's
time, and a peak memory of at most 2x 41 MiB = 82 MiB (the highest of the
tool's timed runs, as wait4 reports it for the loomrun process). It also
times the document check (parse into a positioned tree and the walk against
the document schema, by the small driver bench/json_schema_check_bench.cc)
on the same JSON; that parse is also the syntax check, so what the check adds
is its time less that of the plain syntax check, printed as a share of the
tool's run with a target of at most 5%. Whether each is met is printed for information; the exit status is
0 unless a run fails.

    python3 bench/json_docx_bench.py [--build BUILD_DIR] [--repeat N]

Use a Release build (cmake -DCMAKE_BUILD_TYPE=Release) for figures.
"""
import json
import os
import subprocess
import sys

from bench_common import (HEADING_EVERY, PARAGRAPHS, TABLE_COLUMNS, TABLE_EVERY, TABLE_ROWS,
                          best_time, body_counts, compile_driver, copy_loomrun, document_summary,
                          measured, met,
                          parse_docx_bench_arguments, require_built, scratch_dir, timed,
                          write_python_docx_script)

TIME_TARGET = 50  # at most 1/TIME_TARGET of python-docx's time
CHECK_SHARE_TARGET = 0.05  # the document check's share of the tool's run
MEMORY_BASE_MIB = 41  # the peak may be at most twice this


def document_json():
    content = []
    for i in range(PARAGRAPHS):
        if i % HEADING_EVERY == 0:
            content.append({"type": "paragraph", "style": "Heading 1",
                            "text": "Section %d" % (i // HEADING_EVERY + 1)})
        content.append({"type": "paragraph", "runs": [
            {"text": "Paragraph %d: " % i, "bold": True},
            {"text": "some italic, coloured text of a typical length for a report.",
             "italic": True, "color": "#336699"}]})
        if (i + 1) % TABLE_EVERY == 0:
            content.append({"type": "table", "rows": [
                ["R%dC%d" % (r, c) for c in range(TABLE_COLUMNS)] for r in range(TABLE_ROWS)]})
    return {"content": content}


def main():
    args = parse_docx_bench_arguments(__doc__.splitlines()[0])
    loomrun, suite = require_built(args.build)

    with scratch_dir() as scratch:
        copy = copy_loomrun(loomrun, os.path.join(scratch, "exe"))
        source = os.path.join(scratch, "big.json")
        with open(source, "w", encoding="utf-8") as f:
            json.dump(document_json(), f, indent=1)
        ours_out = os.path.join(scratch, "ours.docx")
        theirs_out = os.path.join(scratch, "python-docx.docx")
        python_script = os.path.join(scratch, "build.py")
        write_python_docx_script(python_script)

        tool = [copy, "-i", source, "-o", ours_out, "-editor_path", suite]
        timed(tool, cwd=scratch)  # the first run prepares the exe directory
        runs = [measured(tool, cwd=scratch) for _ in range(args.repeat)]
        ours = min(seconds for seconds, _, _ in runs)
        peak = max(memory for _, memory, _ in runs)
        theirs = best_time([args.python, python_script, theirs_out], args.repeat, cwd=scratch)

        check_driver = compile_driver(args.build, "json_schema_check_bench.cc",
                                      os.path.join(scratch, "check_bench"))
        result = subprocess.run([check_driver, source, str(max(args.repeat, 5))], check=True,
                                stdout=subprocess.PIPE).stdout.split()
        check_seconds, syntax_seconds = float(result[0]), float(result[1])
        check_warnings = int(result[2])
        added = check_seconds - syntax_seconds
        if check_warnings:
            sys.exit("the bench document draws %d warnings" % check_warnings)

        ours_counts, theirs_counts = body_counts(ours_out), body_counts(theirs_out)
        if ours_counts[1] != theirs_counts[1]:
            sys.exit("the documents differ: %s vs %s (paragraphs, tables)"
                     % (ours_counts, theirs_counts))
        print("document: %d paragraphs of two runs, %s; JSON %d bytes"
              % (PARAGRAPHS, document_summary(), os.path.getsize(source)))
        print("loomrun (JSON mode): %.3f s  (%d bytes)" % (ours, os.path.getsize(ours_out)))
        print("python-docx:         %.3f s  (%d bytes)" % (theirs, os.path.getsize(theirs_out)))
        print("ratio loomrun/python-docx: %.4f  (1/%.1f; target at most 1/%d: %s)"
              % (ours / theirs, theirs / ours, TIME_TARGET,
                 met(ours * TIME_TARGET <= theirs)))
        print("document check: %.1f ms, in place of the plain syntax check's %.1f ms: adds %.1f ms"
              " = %.1f%% of the loomrun run  (target at most %d%%: %s)"
              % (check_seconds * 1000, syntax_seconds * 1000, added * 1000, 100 * added / ours,
                 100 * CHECK_SHARE_TARGET, met(added <= CHECK_SHARE_TARGET * ours)))
        print("loomrun peak memory: %.1f MiB  (highest of %d runs; target: at most 2x %d MiB"
              " = %d MiB: %s)" % (peak, len(runs), MEMORY_BASE_MIB, 2 * MEMORY_BASE_MIB,
                                   met(peak <= 2 * MEMORY_BASE_MIB)))


if __name__ == "__main__":
    main()
