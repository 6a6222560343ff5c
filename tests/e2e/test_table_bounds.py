"""loomrun -conv on odt and web pages whose few bytes claim tables of
millions of cells: refused with one line naming the input and the
reason, no output left; a wide table that fits still converts whole."""
import os
import unittest
import zipfile

from harness import ScratchTestCase
from test_convert_formats import write_odt

TOO_MANY_CELLS = b"its tables would have more than 1000000 cells"
TOO_MANY_ADDED = (b"its tables would need more than 5000 cells beyond the ones it holds, "
                  b"to fill row spans and short rows")
WIDE_ROW = "<tr>" + '<td colspan="63">w</td>' * 64 + "</tr>"
WIDE_ODT_ROW = ('<table:table-row><table:table-cell table:number-columns-repeated="64" '
                'table:number-columns-spanned="63"><text:p>w</text:p></table:table-cell>'
                '</table:table-row>')


class TableBoundsTest(ScratchTestCase):
    def test_claimed_tables_are_refused_quickly(self):
        odt_wide = self.scratch.path("wide.odt")
        write_odt(odt_wide, "<table:table>" + WIDE_ODT_ROW +
                  '<table:table-row table:number-rows-repeated="1000"><table:table-cell>'
                  "<text:p>r</text:p></table:table-cell></table:table-row></table:table>")
        odt_tall = self.scratch.path("tall.odt")
        write_odt(odt_tall, '<table:table><table:table-row table:number-rows-repeated="1000">'
                  '<table:table-cell table:number-columns-repeated="64" '
                  'table:number-rows-spanned="2147483647"><text:p>s</text:p>'
                  "</table:table-cell></table:table-row></table:table>")
        cases = [
            (odt_wide, TOO_MANY_CELLS),
            (odt_tall, TOO_MANY_ADDED),
            (self.scratch.write("wide.html", "<table>" + WIDE_ROW +
                                "<tr><td>r</td></tr>" * 2000 + "</table>"), TOO_MANY_CELLS),
            (self.scratch.write("stairs.html", "<table>" +
                                "<tr><td rowspan=1000>x</td></tr>" * 300 + "</table>"),
             TOO_MANY_ADDED),
        ]
        for source, reason in cases:
            with self.subTest(source=source):
                target = self.scratch.path("out.docx")
                result = self.scratch.run("-conv", "-i", source, "-o", target)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stderr, b"morphex: " + source.encode() + b": " + reason +
                                 b"\n")
                self.assertFalse(os.path.exists(target))

    def test_a_wide_table_that_fits_converts_whole(self):
        source = self.scratch.write("fits.html", "<table>" + WIDE_ROW +
                                    "<tr><td>last</td></tr></table>")
        target = self.scratch.path("fits.docx")
        result = self.scratch.run("-conv", "-i", source, "-o", target)
        self.assertEqual(result.returncode, 0, result.stderr)
        with zipfile.ZipFile(target) as docx:
            xml = docx.read("word/document.xml").decode("utf-8")
        rows = xml.split("<w:tr>")[1:]
        self.assertEqual(len(rows), 2)
        self.assertEqual(rows[0].count("<w:tc>"), 64)
        self.assertEqual(rows[0].count('<w:gridSpan w:val="63"/>'), 64)
        self.assertEqual(rows[1].count("<w:tc>"), 4032)
        self.assertIn(">last<", rows[1])
        self.assertEqual(xml.count("<w:gridCol "), 4032)


if __name__ == "__main__":
    unittest.main()
