#!/usr/bin/env python3
"""Converts .docx documents of 500, 1,000 and 2,000 lists to HTML with the
suite's converter (morphex) and with pandoc, in the same run, and prints the
time per list of each, which for the converter must stay flat: the largest
document's time per list at most twice the smallest's.

Each list has a numbering definition and instance of its own and three
items (the second one level deeper), between plain paragraphs, with a
footnote and a link, so that notes and links grow with the lists too. The
documents are written as XML directly; each converted page is checked to
hold every list.

    python3 bench/convert_lists_bench.py [--build BUILD_DIR] [--repeat N]
"""
import argparse
import os
import shutil
import sys
import zipfile

from bench_common import best_time, met, require_morphex, scratch_dir

LIST_COUNTS = (500, 1000, 2000)
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def relationships(entries):
    """A .rels part of (id, type name, target) entries; http targets are external."""
    items = "".join('<Relationship Id="%s" Type="%s/%s" Target="%s"%s/>'
                    % (id, R, kind, target,
                       ' TargetMode="External"' if target.startswith("http") else "")
                    for id, kind, target in entries)
    return ('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s'
            '</Relationships>' % items)


def make_docx(path, lists):
    body, numbering, notes, links = [], [], [], []
    for number in range(1, lists + 1):
        body.append('<w:p><w:r><w:t>Before list %d</w:t></w:r></w:p>' % number)
        for item, level in (("one", 0), ("two", 1), ("three", 0)):
            body.append('<w:p><w:pPr><w:numPr><w:ilvl w:val="%d"/><w:numId w:val="%d"/></w:numPr>'
                        '</w:pPr><w:r><w:t>Item %s of list %d</w:t></w:r></w:p>'
                        % (level, number, item, number))
        body.append('<w:p><w:r><w:t>A note</w:t></w:r><w:r><w:footnoteReference w:id="%d"/></w:r>'
                    '<w:hyperlink r:id="rIdLink%d"><w:r><w:t> and a link</w:t></w:r></w:hyperlink>'
                    '</w:p>' % (number, number))
        levels = "".join('<w:lvl w:ilvl="%d"><w:start w:val="1"/><w:numFmt w:val="%s"/>'
                         '<w:lvlText w:val="%%%d."/></w:lvl>'
                         % (level, "decimal" if number % 2 else "bullet", level + 1)
                         for level in range(9))
        numbering.append('<w:abstractNum w:abstractNumId="%d">%s</w:abstractNum>' % (number, levels))
        notes.append('<w:footnote w:id="%d"><w:p><w:r><w:t>Note %d</w:t></w:r></w:p></w:footnote>'
                     % (number, number))
        links.append(("rIdLink%d" % number, "hyperlink", "https://example.com/%d.html" % number))
    numbering += ['<w:num w:numId="%d"><w:abstractNumId w:val="%d"/></w:num>' % (n, n)
                  for n in range(1, lists + 1)]
    declarations = 'xmlns:w="%s" xmlns:r="%s"' % (W, R)
    parts = {
        "[Content_Types].xml":
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "_rels/.rels": relationships([("rIdMain", "officeDocument", "word/document.xml")]),
        "word/_rels/document.xml.rels": relationships(
            [("rIdNumbering", "numbering", "numbering.xml"),
             ("rIdNotes", "footnotes", "footnotes.xml")] + links),
        "word/document.xml":
            '<w:document %s><w:body>%s<w:sectPr/></w:body></w:document>' % (declarations, "".join(body)),
        "word/numbering.xml": '<w:numbering %s>%s</w:numbering>' % (declarations, "".join(numbering)),
        "word/footnotes.xml": '<w:footnotes %s>%s</w:footnotes>' % (declarations, "".join(notes)),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as package:
        for name, text in parts.items():
            package.writestr(name, text)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--repeat", type=int, default=3, help="runs of each; the best counts")
    args = parser.parse_args()
    morphex = require_morphex(args.build)
    pandoc = shutil.which("pandoc")

    per_list = {}
    with scratch_dir("lists-bench-") as root:
        print("lists   morphex s  ms/list   pandoc s  ms/list")
        for lists in LIST_COUNTS:
            source = os.path.join(root, "lists-%d.docx" % lists)
            make_docx(source, lists)
            page_path = os.path.join(root, "lists-%d.html" % lists)
            ours = best_time([morphex, source, page_path], args.repeat, root)
            with open(page_path, encoding="utf-8") as f:
                page = f.read()
            if page.count("<li>Item three of list") != lists or "Note %d" % lists not in page:
                sys.exit("the page of %d lists is incomplete" % lists)
            theirs = (best_time([pandoc, source, "-s", "-o", os.path.join(root, "pandoc.html")],
                                args.repeat, root) if pandoc else float("nan"))
            per_list[lists] = ours / lists
            print("%5d   %9.3f  %7.3f  %9.3f  %7.3f"
                  % (lists, ours, 1000 * ours / lists, theirs, 1000 * theirs / lists))
    growth = per_list[LIST_COUNTS[-1]] / per_list[LIST_COUNTS[0]]
    print("time per list, %d lists against %d: %.2fx (target at most 2x: %s)"
          % (LIST_COUNTS[-1], LIST_COUNTS[0], growth, met(growth <= 2.0)))


if __name__ == "__main__":
    main()
