#!/usr/bin/env python3
"""Builds the same large document through the tool (a pageloom script run by
the engine library) and with python-docx, and prints both whole-process
times and their ratio.

The document: 5,000 paragraphs of two formatted runs, a "Heading 1"
paragraph before every 50th, and a 10 x 5 table (10 rows, 5 columns, every
cell filled) after every 25th. The target is at most 1/20 of python-docx's
time.

    python3 bench/engine_docx_bench.py [--build BUILD_DIR] [--repeat N]
"""
import argparse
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

PAGELOOM_SCRIPT = r"""
builder.CreateFile("docx");
var doc = Api.GetDocument();
doc.RemoveAllElements();
var heading = doc.GetStyle("Heading 1");
for (var i = 0; i < %(paragraphs)d; i++) {
  if (i %% %(heading_every)d == 0) {
    var h = Api.CreateParagraph();
    h.SetStyle(heading);
    h.AddText("Section " + (i / %(heading_every)d + 1));
    doc.Push(h);
  }
  var p = Api.CreateParagraph();
  var bold = Api.CreateRun();
  bold.AddText("Paragraph " + i + ": ");
  bold.SetBold(true);
  p.AddElement(bold);
  var rest = Api.CreateRun();
  rest.AddText("some italic, coloured text of a typical length for a report.");
  rest.SetItalic(true);
  rest.SetColor(0x33, 0x66, 0x99, false);
  p.AddElement(rest);
  doc.Push(p);
  if ((i + 1) %% %(table_every)d == 0) {
    var t = Api.CreateTable(%(columns)d, %(rows)d);
    for (var r = 0; r < %(rows)d; r++) {
      var row = t.GetRow(r);
      for (var c = 0; c < %(columns)d; c++) {
        var content = row.GetCell(c).GetContent();
        content.RemoveAllElements();
        var cp = Api.CreateParagraph();
        cp.AddText("R" + r + "C" + c);
        content.Push(cp);
      }
    }
    doc.Push(t);
  }
}
builder.SaveFile("docx", "%(output)s");
builder.CloseFile();
"""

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


def timed(argv, **kwargs):
    start = time.perf_counter()
    result = subprocess.run(argv, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(argv),
                                           result.stderr.decode("utf-8", "replace")))
    return elapsed


def check_output(path):
    """The two documents must hold the same content for the times to compare."""
    with zipfile.ZipFile(path) as package:
        xml = package.read("word/document.xml").decode("utf-8")
    counts = (xml.count("<w:p>") + xml.count("<w:p "), xml.count("<w:tbl>"))
    return counts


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
        ours_out = os.path.join(scratch, "ours.docx")
        theirs_out = os.path.join(scratch, "python-docx.docx")
        values = dict(paragraphs=PARAGRAPHS, heading_every=HEADING_EVERY, table_every=TABLE_EVERY,
                      rows=TABLE_ROWS, columns=TABLE_COLUMNS, output=ours_out)
        script = os.path.join(scratch, "build.pageloom")
        with open(script, "w", encoding="utf-8") as f:
            f.write(PAGELOOM_SCRIPT % values)
        python_script = os.path.join(scratch, "build.py")
        with open(python_script, "w", encoding="utf-8") as f:
            f.write(PYTHON_DOCX_SCRIPT % values)

        tool = [os.path.join(exe, "loomrun"), script, "-editor_path", suite]
        timed(tool, cwd=scratch)  # the first run prepares the exe directory
        ours = min(timed(tool, cwd=scratch) for _ in range(args.repeat))
        theirs = min(timed([args.python, python_script, theirs_out], cwd=scratch)
                     for _ in range(args.repeat))

        ours_counts, theirs_counts = check_output(ours_out), check_output(theirs_out)
        if ours_counts != theirs_counts:
            sys.exit("the documents differ: %s vs %s (paragraphs, tables)"
                     % (ours_counts, theirs_counts))
        print("document: %d paragraphs of two runs, %d headings, %d tables of %dx%d"
              % (PARAGRAPHS, PARAGRAPHS // HEADING_EVERY, PARAGRAPHS // TABLE_EVERY,
                 TABLE_ROWS, TABLE_COLUMNS))
        print("loomrun (pageloom script): %.3f s  (%d bytes)" % (ours, os.path.getsize(ours_out)))
        print("python-docx:               %.3f s  (%d bytes)"
              % (theirs, os.path.getsize(theirs_out)))
        print("ratio loomrun/python-docx: %.4f  (1/%.1f; target at most 1/20)"
              % (ours / theirs, theirs / ours))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
