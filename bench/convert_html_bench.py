#!/usr/bin/env python3
"""Converts one large .docx to HTML with the tool (loomrun -conv, which runs
the suite's converter morphex as a child process) and with pandoc, in the
same run, and prints whole-process times, their ratio and the share of
pandoc's time the tool takes against its target (at most 1/40).

The document, written with python-docx: 5,000 paragraphs of two formatted
runs (bold, then italic and coloured), a "Heading 1" before every 50th,
and 200 tables of 10 rows by 5 columns (one after every 25th paragraph),
every cell filled. The timed converter run is also checked: the page must
hold every paragraph and table.

    python3 bench/convert_html_bench.py [--build BUILD_DIR] [--repeat N]
"""
import argparse
import os
import shutil
import statistics
import sys

from bench_common import (HEADING_EVERY, PARAGRAPHS, TABLE_COLUMNS, TABLE_EVERY, TABLE_ROWS,
                          built_paths, copy_loomrun, document_summary, met, scratch_dir, timed)


def make_docx(path):
    import docx
    from docx.shared import RGBColor
    document = docx.Document()
    for i in range(PARAGRAPHS):
        if i % HEADING_EVERY == 0:
            document.add_heading("Section %d" % (i // HEADING_EVERY + 1), 1)
        paragraph = document.add_paragraph()
        paragraph.add_run("Paragraph %d: " % i).bold = True
        rest = paragraph.add_run("some italic, coloured text of a typical length for a report.")
        rest.italic = True
        rest.font.color.rgb = RGBColor(0x33, 0x66, 0x99)
        if (i + 1) % TABLE_EVERY == 0:
            table = document.add_table(rows=TABLE_ROWS, cols=TABLE_COLUMNS)
            for r in range(TABLE_ROWS):
                cells = table.rows[r].cells
                for c in range(TABLE_COLUMNS):
                    cells[c].text = "R%dC%d" % (r, c)
    document.save(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    loomrun, suite = built_paths(args.build)
    morphex = os.path.join(suite, "converter", "morphex")
    for needed in (loomrun, morphex):
        if not os.path.exists(needed):
            sys.exit("not built: %s" % needed)
    pandoc = shutil.which("pandoc")
    if not pandoc:
        sys.exit("pandoc is not installed")

    with scratch_dir("convert-bench-") as root:
        copy = copy_loomrun(loomrun, os.path.join(root, "exe"))
        source = os.path.join(root, "big.docx")
        make_docx(source)
        size = os.path.getsize(source)
        ours, direct, theirs = [], [], []
        for _ in range(args.repeat):
            ours.append(timed([copy, "-editor_path", suite, "-conv",
                               "-i", source, "-o", os.path.join(root, "ours.html")], root))
            direct.append(timed([morphex, source, os.path.join(root, "direct.html")], root))
            theirs.append(timed([pandoc, source, "-s", "-o", os.path.join(root, "pandoc.html")],
                                root))
        with open(os.path.join(root, "ours.html"), encoding="utf-8") as f:
            page = f.read()
        expected_tables = PARAGRAPHS // TABLE_EVERY
        if page.count("<table>") != expected_tables or "Paragraph %d: " % (PARAGRAPHS - 1) not in page:
            sys.exit("the converted page is incomplete")
        best = lambda times: min(times)
        print("document: %d paragraphs, %s; %d bytes" % (PARAGRAPHS, document_summary(), size))
        print("runs: %d each; best (median) seconds" % args.repeat)
        print("  loomrun -conv (morphex child): %.3f (%.3f)" % (best(ours), statistics.median(ours)))
        print("  morphex alone:                 %.3f (%.3f)" % (best(direct), statistics.median(direct)))
        print("  pandoc -s:                     %.3f (%.3f)" % (best(theirs), statistics.median(theirs)))
        print("ratio loomrun/pandoc: %.3f (best), %.3f (median)"
              % (best(ours) / best(theirs), statistics.median(ours) / statistics.median(theirs)))
        share = statistics.median(theirs) / statistics.median(ours)
        print("loomrun takes 1/%.0f of pandoc's median time (target at most 1/40: %s)"
              % (share, met(share >= 40)))


if __name__ == "__main__":
    main()
