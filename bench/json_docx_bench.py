#!/usr/bin/env python3
"""Generates a large document from a document JSON through the tool (JSON
mode: image inlining, syntax check, bridge script, engine, save) and builds
the same document with python-docx; prints both whole-process times and
their ratio.

The document: 5,000 paragraphs of two formatted runs, a "Heading 1"
paragraph before every 50th, and a 10 x 5 table (every cell filled) after
every 25th, so 200 tables. The target is at most 1/20 of python-docx's time.

    python3 bench/json_docx_bench.py [--build BUILD_DIR] [--repeat N]

Use a Release build (cmake -DCMAKE_BUILD_TYPE=Release) for figures.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

PARAGRAPHS = 5000
HEADING_EVERY = 50
TABLE_EVERY = 25
TABLE_ROWS = 10
TABLE_COLUMNS = 5

PYTHON_DOCX_SCRIPT = r"""
import sys
import docx
from docx.shared import RGBColor
document = docx.Document()
for i in range(%(paragraphs)d):
    if i %% %(heading_every)d == 0:
        document.add_paragraph("Section %%d" %% (i // %(heading_every)d + 1), style="Heading 1")
    p = document.add_paragraph()
    bold = p.add_run("Paragraph %%d: " %% i)
    bold.bold = True
    rest = p.add_run("some italic, coloured text of a typical length for a report.")
    rest.italic = True
    rest.font.color.rgb = RGBColor(0x33, 0x66, 0x99)
    if (i + 1) %% %(table_every)d == 0:
        table = document.add_table(rows=%(rows)d, cols=%(columns)d)
        table.style = "Table Grid"
        for r, row in enumerate(table.rows):
            for c, cell in enumerate(row.cells):
                cell.text = "R%%dC%%d" %% (r, c)
document.save(sys.argv[1])
"""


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


def timed(argv, **kwargs):
    start = time.perf_counter()
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(argv),
                                           result.stderr.decode("utf-8", "replace")))
    return elapsed


def counts(path):
    """Paragraphs and tables of the body, so that the two documents compare."""
    with zipfile.ZipFile(path) as package:
        xml = package.read("word/document.xml").decode("utf-8")
    return xml.count("<w:p>") + xml.count("<w:p "), xml.count("<w:tbl>")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.environ.get("LOOMRUN_BUILD_DIR", "build"),
                        help="the build directory (with bin/loomrun and the suite tree)")
    parser.add_argument("--repeat", type=int, default=3, help="runs of each side; the best counts")
    parser.add_argument("--python", default="/usr/bin/python3", help="Python with python3-docx")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    loomrun = os.path.join(build, "bin", "loomrun")
    suite = os.path.join(build, "lib", "quillmark-editors")
    if not os.path.exists(loomrun) or not os.path.isdir(suite):
        sys.exit("no built loomrun or suite tree under %s" % build)

    scratch = tempfile.mkdtemp(prefix="loomrun-bench-")
    try:
        exe = os.path.join(scratch, "exe")
        os.makedirs(exe)
        shutil.copy2(loomrun, exe)
        source = os.path.join(scratch, "big.json")
        with open(source, "w", encoding="utf-8") as f:
            json.dump(document_json(), f, indent=1)
        ours_out = os.path.join(scratch, "ours.docx")
        theirs_out = os.path.join(scratch, "python-docx.docx")
        python_script = os.path.join(scratch, "build.py")
        with open(python_script, "w", encoding="utf-8") as f:
            f.write(PYTHON_DOCX_SCRIPT % dict(paragraphs=PARAGRAPHS, heading_every=HEADING_EVERY,
                                               table_every=TABLE_EVERY, rows=TABLE_ROWS,
                                               columns=TABLE_COLUMNS))

        tool = [os.path.join(exe, "loomrun"), "-i", source, "-o", ours_out, "-editor_path", suite]
        timed(tool, cwd=scratch)  # the first run prepares the exe directory
        ours = min(timed(tool, cwd=scratch) for _ in range(args.repeat))
        theirs = min(timed([args.python, python_script, theirs_out], cwd=scratch)
                     for _ in range(args.repeat))

        ours_counts, theirs_counts = counts(ours_out), counts(theirs_out)
        if ours_counts[1] != theirs_counts[1]:
            sys.exit("the documents differ: %s vs %s (paragraphs, tables)"
                     % (ours_counts, theirs_counts))
        print("document: %d paragraphs of two runs, %d headings, %d tables of %dx%d; JSON %d bytes"
              % (PARAGRAPHS, PARAGRAPHS // HEADING_EVERY, PARAGRAPHS // TABLE_EVERY,
                 TABLE_ROWS, TABLE_COLUMNS, os.path.getsize(source)))
        print("loomrun (JSON mode): %.3f s  (%d bytes)" % (ours, os.path.getsize(ours_out)))
        print("python-docx:         %.3f s  (%d bytes)" % (theirs, os.path.getsize(theirs_out)))
        print("ratio loomrun/python-docx: %.4f  (1/%.1f; target at most 1/20)"
              % (ours / theirs, theirs / ours))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
