#!/usr/bin/env python3
"""Runs pageloom scripts that walk a large table, and a long paragraph, with
the counts in their loop conditions, at 1,000, 4,000 and 8,000 rows (runs),
and prints the time per row or run (target: the most per row or run at most
twice the least, for each shape).

    for (var i = 0; i < table.GetRowsCount(); i++) {
      var row = table.GetRow(i);
      for (var j = 0; j < row.GetCellsCount(); j++) { ...GetCell(j)... }
    }
    for (var i = 0; i < paragraph.GetElementsCount(); i++) { ...GetElement(i)... }

The tables have 10 columns, and every cell is shaded. Plain: rows and cells
stand in the table and the row. Wrapped: every row is inside a content
control (w:sdt) and every cell inside a custom XML element. The paragraph's
runs are made bold, in 10 passes. Each run opens the document, walks it, saves it and is
checked: the saved document must show every edit. The loop's own time is
taken inside the script; the whole-process time and peak memory are printed
beside it.

    python3 bench/count_loop_bench.py [--build BUILD_DIR] [--repeat N]
"""
import os
import sys
import zipfile

from bench_common import (bench_argument_parser, copy_loomrun, measured, met, require_built,
                          scratch_dir)

SIZES = (1000, 4000, 8000)
COLUMNS = 10
# A walk of the runs is quick: it is timed over this many passes.
RUN_PASSES = 10
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"

TABLE_SCRIPT = r"""
builder.OpenFile("%(input)s");
var table = Api.GetDocument().GetElement(0);
var start = Date.now();
var done = 0;
for (var i = 0; i < table.GetRowsCount(); i++) {
  var row = table.GetRow(i);
  for (var j = 0; j < row.GetCellsCount(); j++) {
    row.GetCell(j).SetBackgroundColor(0xEE, 0xEE, 0xEE);
    done++;
  }
}
console.log("loop ms " + (Date.now() - start) + " done " + done);
builder.SaveFile("docx", "%(output)s");
builder.CloseFile();
"""

RUNS_SCRIPT = r"""
builder.OpenFile("%(input)s");
var paragraph = Api.GetDocument().GetElement(0);
var start = Date.now();
var done = 0;
for (var pass = 0; pass < %(passes)d; pass++) {
  for (var i = 0; i < paragraph.GetElementsCount(); i++) {
    paragraph.GetElement(i).SetBold(true);
    done++;
  }
}
console.log("loop ms " + (Date.now() - start) + " done " + done);
builder.SaveFile("docx", "%(output)s");
builder.CloseFile();
"""


def cell_xml(row, column, wrapped):
    cell = "<w:tc><w:p><w:r><w:t>R%dC%d</w:t></w:r></w:p></w:tc>" % (row, column)
    return '<w:customXml w:element="cell">%s</w:customXml>' % cell if wrapped else cell


def table_body(rows, wrapped):
    grid = "".join('<w:gridCol w:w="900"/>' for _ in range(COLUMNS))
    parts = []
    for row in range(rows):
        tr = "<w:tr>%s</w:tr>" % "".join(cell_xml(row, c, wrapped) for c in range(COLUMNS))
        parts.append("<w:sdt><w:sdtPr/><w:sdtContent>%s</w:sdtContent></w:sdt>" % tr
                     if wrapped else tr)
    return "<w:tbl><w:tblPr/><w:tblGrid>%s</w:tblGrid>%s</w:tbl>" % (grid, "".join(parts))


def runs_body(runs):
    return "<w:p>%s</w:p>" % "".join("<w:r><w:t>r%d </w:t></w:r>" % i for i in range(runs))


def write_docx(path, body):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml",
                         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-'
                         'package.relationships+xml"/><Default Extension="xml" ContentType='
                         '"application/xml"/><Override PartName="/word/document.xml" ContentType='
                         '"application/vnd.openxmlformats-officedocument.wordprocessingml.'
                         'document.main+xml"/></Types>')
        package.writestr("_rels/.rels",
                         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/'
                         'relationships"><Relationship Id="rId1" Type="http://schemas.'
                         'openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
                         'Target="word/document.xml"/></Relationships>')
        package.writestr("word/document.xml",
                         '<w:document xmlns:w="%s"><w:body>%s<w:sectPr/></w:body></w:document>'
                         % (W, body))


def document_xml(path):
    with zipfile.ZipFile(path) as package:
        return package.read("word/document.xml").decode("utf-8")


# Name, what one item is, the body of n items, the script, the passes over
# the items, the elements edited in n items, and how many of them the saved
# document shows edited.
SHAPES = (
    ("plain table", "row", lambda n: table_body(n, False), TABLE_SCRIPT, 1, lambda n: n * COLUMNS,
     lambda xml: xml.count('w:fill="EEEEEE"')),
    ("wrapped table (rows in w:sdt, cells in w:customXml)", "row",
     lambda n: table_body(n, True), TABLE_SCRIPT, 1, lambda n: n * COLUMNS,
     lambda xml: xml.count('w:fill="EEEEEE"')),
    ("runs of one paragraph, %d passes" % RUN_PASSES, "run", runs_body, RUNS_SCRIPT, RUN_PASSES,
     lambda n: n, lambda xml: xml.count("<w:b/>")),
)


def main():
    args = bench_argument_parser(__doc__.splitlines()[0], repeat=5).parse_args()
    loomrun, suite = require_built(args.build)

    with scratch_dir("count-loop-bench-") as root:
        copy = copy_loomrun(loomrun, os.path.join(root, "exe"))
        ok = True
        print("tables of %d columns, every cell shaded; runs made bold; best of %d runs"
              % (COLUMNS, args.repeat))
        for number, (name, item, body, script_text, passes, edited, shown) in enumerate(SHAPES):
            per_item = []
            print(name)
            for size in SIZES:
                source = os.path.join(root, "in-%d-%d.docx" % (number, size))
                output = os.path.join(root, "out-%d-%d.docx" % (number, size))
                script = os.path.join(root, "walk-%d-%d.pageloom" % (number, size))
                write_docx(source, body(size))
                with open(script, "w", encoding="utf-8") as f:
                    f.write(script_text % dict(input=source, output=output, passes=passes))
                best_loop, best_whole, peak = None, None, 0.0
                for _ in range(args.repeat):
                    whole, memory, stdout = measured([copy, script, "-editor_path", suite],
                                                     cwd=root)
                    peak = max(peak, memory)
                    words = stdout.decode("utf-8").split()
                    loop = int(words[words.index("ms") + 1]) / 1000.0
                    done = int(words[words.index("done") + 1])
                    if done != edited(size) * passes:
                        sys.exit("the script did %d edits of %d at %d %ss"
                                 % (done, edited(size) * passes, size, item))
                    best_loop = loop if best_loop is None else min(best_loop, loop)
                    best_whole = whole if best_whole is None else min(best_whole, whole)
                if shown(document_xml(output)) != edited(size):
                    sys.exit("the saved document of %d %ss lacks some of the edits" % (size, item))
                per_item.append(best_loop / (size * passes))
                print("  %5d %ss: loop %.3f s (%.2f us per %s), whole process %.3f s, peak %.0f MiB"
                      % (size, item, best_loop, per_item[-1] * 1e6, item, best_whole, peak))
            spread = max(per_item) / max(min(per_item), 1e-9)
            ok = ok and spread <= 2
            print("  most/least time per %s: %.2f" % (item, spread))
        print("target time per row or run flat within 2x: %s" % met(ok))


if __name__ == "__main__":
    main()
