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
import os
import sys

from bench_common import (PARAGRAPHS, DOCUMENT_VALUES, best_time, body_counts, copy_loomrun,
                          document_summary, parse_docx_bench_arguments,
                          require_built, scratch_dir, timed,
                          write_python_docx_script)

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


def main():
    args = parse_docx_bench_arguments(__doc__.splitlines()[0])
    loomrun, suite = require_built(args.build)

    with scratch_dir() as scratch:
        copy = copy_loomrun(loomrun, os.path.join(scratch, "exe"))
        ours_out = os.path.join(scratch, "ours.docx")
        theirs_out = os.path.join(scratch, "python-docx.docx")
        script = os.path.join(scratch, "build.pageloom")
        with open(script, "w", encoding="utf-8") as f:
            f.write(PAGELOOM_SCRIPT % dict(DOCUMENT_VALUES, output=ours_out))
        python_script = os.path.join(scratch, "build.py")
        write_python_docx_script(python_script)

        tool = [copy, script, "-editor_path", suite]
        timed(tool, cwd=scratch)  # the first run prepares the exe directory
        ours = best_time(tool, args.repeat, cwd=scratch)
        theirs = best_time([args.python, python_script, theirs_out], args.repeat, cwd=scratch)

        # The two documents must hold the same content for the times to compare.
        ours_counts, theirs_counts = body_counts(ours_out), body_counts(theirs_out)
        if ours_counts != theirs_counts:
            sys.exit("the documents differ: %s vs %s (paragraphs, tables)"
                     % (ours_counts, theirs_counts))
        print("document: %d paragraphs of two runs, %s" % (PARAGRAPHS, document_summary()))
        print("loomrun (pageloom script): %.3f s  (%d bytes)" % (ours, os.path.getsize(ours_out)))
        print("python-docx:               %.3f s  (%d bytes)"
              % (theirs, os.path.getsize(theirs_out)))
        print("ratio loomrun/python-docx: %.4f  (1/%.1f; target at most 1/20)"
              % (ours / theirs, theirs / ours))


if __name__ == "__main__":
    main()
