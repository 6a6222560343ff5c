#!/usr/bin/env python3
"""Runs a pageloom script that walks a large table with the counts in its
loop conditions and shades every cell, at 1,000, 4,000 and 8,000 rows, and
prints the time per row (target: the most per row at most twice the least,
for each shape).

    for (var i = 0; i < table.GetRowsCount(); i++) {
      var row = table.GetRow(i);
      for (var j = 0; j < row.GetCellsCount(); j++) { ...GetCell(j)... }
    }

The tables have 10 columns. Plain: rows and cells stand in the table and
the row. Wrapped: every row is inside a content control (w:sdt) and every
cell inside a custom XML element. Each run opens the document, walks it,
saves it and is checked: the saved document must hold every cell shaded.
The loop's own time is taken inside the script; the whole-process time and
peak memory are printed beside it.

    python3 bench/table_loop_bench.py [--build BUILD_DIR] [--repeat N]
"""
import os
import sys
import zipfile

from bench_common import (bench_argument_parser, copy_loomrun, measured, met, require_built,
                          scratch_dir)

ROWS = (1000, 4000, 8000)
COLUMNS = 10
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"

SCRIPT = r"""
builder.OpenFile("%(input)s");
var table = Api.GetDocument().GetElement(0);
var start = Date.now();
var shaded = 0;
for (var i = 0; i < table.GetRowsCount(); i++) {
  var row = table.GetRow(i);
  for (var j = 0; j < row.GetCellsCount(); j++) {
    row.GetCell(j).SetBackgroundColor(0xEE, 0xEE, 0xEE);
    shaded++;
  }
}
console.log("loop ms " + (Date.now() - start) + " cells " + shaded);
builder.SaveFile("docx", "%(output)s");
builder.CloseFile();
"""


def cell_xml(row, column, wrapped):
    cell = "<w:tc><w:p><w:r><w:t>R%dC%d</w:t></w:r></w:p></w:tc>" % (row, column)
    return '<w:customXml w:element="cell">%s</w:customXml>' % cell if wrapped else cell


def write_table_docx(path, rows, wrapped):
    grid = "".join('<w:gridCol w:w="900"/>' for _ in range(COLUMNS))
    parts = []
    for row in range(rows):
        tr = "<w:tr>%s</w:tr>" % "".join(cell_xml(row, c, wrapped) for c in range(COLUMNS))
        parts.append("<w:sdt><w:sdtPr/><w:sdtContent>%s</w:sdtContent></w:sdt>" % tr
                     if wrapped else tr)
    body = "<w:tbl><w:tblPr/><w:tblGrid>%s</w:tblGrid>%s</w:tbl><w:sectPr/>" % (grid, "".join(parts))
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
                         '<w:document xmlns:w="%s"><w:body>%s</w:body></w:document>' % (W, body))


def shaded_cells(path):
    with zipfile.ZipFile(path) as package:
        return package.read("word/document.xml").decode("utf-8").count('w:fill="EEEEEE"')


def main():
    args = bench_argument_parser(__doc__.splitlines()[0], repeat=5).parse_args()
    loomrun, suite = require_built(args.build)

    with scratch_dir("table-loop-bench-") as root:
        copy = copy_loomrun(loomrun, os.path.join(root, "exe"))
        ok = True
        print("table of %d columns, every cell shaded; best of %d runs" % (COLUMNS, args.repeat))
        for wrapped in (False, True):
            name = "wrapped (rows in w:sdt, cells in w:customXml)" if wrapped else "plain"
            per_row = []
            print(name)
            for rows in ROWS:
                source = os.path.join(root, "table-%d-%d.docx" % (rows, wrapped))
                output = os.path.join(root, "out-%d-%d.docx" % (rows, wrapped))
                script = os.path.join(root, "walk-%d-%d.pageloom" % (rows, wrapped))
                write_table_docx(source, rows, wrapped)
                with open(script, "w", encoding="utf-8") as f:
                    f.write(SCRIPT % dict(input=source, output=output))
                best_loop, best_whole, peak = None, None, 0.0
                for _ in range(args.repeat):
                    whole, memory, stdout = measured([copy, script, "-editor_path", suite],
                                                     cwd=root)
                    peak = max(peak, memory)
                    words = stdout.decode("utf-8").split()
                    loop = int(words[words.index("ms") + 1]) / 1000.0
                    if int(words[words.index("cells") + 1]) != rows * COLUMNS:
                        sys.exit("the script shaded %s cells of %d" % (words[-1], rows * COLUMNS))
                    best_loop = loop if best_loop is None else min(best_loop, loop)
                    best_whole = whole if best_whole is None else min(best_whole, whole)
                if shaded_cells(output) != rows * COLUMNS:
                    sys.exit("the saved document of %d rows lacks shaded cells" % rows)
                per_row.append(best_loop / rows)
                print("  %5d rows: loop %.3f s (%.2f us per row), whole process %.3f s, "
                      "peak %.0f MiB" % (rows, best_loop, best_loop / rows * 1e6, best_whole, peak))
            spread = max(per_row) / max(min(per_row), 1e-9)
            ok = ok and spread <= 2
            print("  most/least time per row: %.2f" % spread)
        print("target time per row flat within 2x: %s" % met(ok))


if __name__ == "__main__":
    main()
