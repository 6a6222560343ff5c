"""The engine library through the tool: pageloom scripts and script bodies
building and editing .docx files, read back by independent readers
(python3-docx and pandoc)."""
import base64
import os
import re
import shutil
import subprocess
import unittest
import zipfile

from harness import LOOMRUN, SOURCE_DIR, SUITE_TREE, ScratchTestCase, make_png

try:
    import docx
    from docx.enum.text import WD_ALIGN_PARAGRAPH
    from docx.shared import Pt, RGBColor
except ImportError:  # the readers are Debian packages; without them, skip
    docx = None

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


PNG = make_png(2, 1, (255, 0, 0))

BUILD_SCRIPT = r"""
builder.CreateFile("docx");
var oDoc = Api.GetDocument();
oDoc.RemoveAllElements();
var oSection = oDoc.GetFinalSection();
oSection.SetTitlePage(true);
function fill(container, text) {
  container.RemoveAllElements();
  var p = Api.CreateParagraph();
  p.AddText(text);
  container.Push(p);
  return p;
}
fill(oSection.GetHeader("default", true), "Default header");
fill(oSection.GetHeader("first", true), "First header");
var footer = fill(oSection.GetFooter("default", true), "Page ");
footer.AddPageNumber();
footer.AddText(" of ");
footer.AddPagesCount();

var title = Api.CreateParagraph();
title.SetStyle(oDoc.GetStyle("Heading 1"));
title.AddText("Quarterly report");
oDoc.Push(title);

var body = Api.CreateParagraph();
body.SetJc("both");
body.SetSpacingBefore(240);
body.SetSpacingAfter(120);
body.SetIndLeft(720);
var r1 = Api.CreateRun();
r1.AddText("Bold red ");
r1.SetBold(true);
r1.SetColor(255, 0, 0, false);
r1.SetFontSize(28);
body.AddElement(r1);
var r2 = Api.CreateRun();
r2.AddText("italic underlined");
r2.SetItalic(true);
r2.SetUnderline(true);
body.AddElement(r2);
oDoc.Push(body);

var table = Api.CreateTable(3, 2);
for (var r = 0; r < 2; r++) {
  for (var c = 0; c < 3; c++) {
    var cell = table.GetRow(r).GetCell(c);
    var content = cell.GetContent();
    content.RemoveAllElements();
    var cp = Api.CreateParagraph();
    cp.AddText("r" + r + "c" + c);
    content.Push(cp);
  }
}
table.GetRow(0).GetCell(0).SetBackgroundColor(0, 128, 255, false);
oDoc.Push(table);
oDoc.Push(Api.CreateTable(0, 0));

var picture = Api.CreateParagraph();
var pictureRun = Api.CreateRun();
pictureRun.AddDrawing(Api.CreateImage("data:image/png;base64,@PNG@", 720000, 360000));
pictureRun.AddDrawing(Api.CreateImage("@PNGFILE@", 360000, 180000));
picture.AddElement(pictureRun);
oDoc.Push(picture);

var breakParagraph = Api.CreateParagraph();
var breakRun = Api.CreateRun();
breakRun.AddPageBreak();
breakParagraph.AddElement(breakRun);
oDoc.Push(breakParagraph);

var last = Api.CreateParagraph();
last.AddText("After the break");
oDoc.Push(last);
builder.SaveFile("docx", "@OUT@");
builder.CloseFile();
"""


def pandoc_text(path):
    return subprocess.run(["pandoc", "-f", "docx", "-t", "plain", "--wrap=none", path],
                          check=True, stdout=subprocess.PIPE).stdout.decode("utf-8")


@unittest.skipIf(docx is None, "python3-docx is not installed")
class EngineThroughTheToolTest(ScratchTestCase):
    def js(self, text):
        return text.replace("\\", "\\\\").replace('"', '\\"')

    def assertBlankDocument(self, path):
        # A new document reads back as one empty section, nothing more.
        document = docx.Document(path)
        self.assertEqual(len(document.sections), 1, path)
        self.assertEqual("".join(p.text for p in document.paragraphs), "", path)

    def run_script(self, name, text):
        path = self.scratch.write(name, text)
        return self.scratch.run(path)

    def test_pageloom_script_builds_what_independent_readers_see(self):
        s = self.scratch
        out = s.path("work", "report.docx")
        png_file = s.write("work/picture.png", PNG)
        script = (BUILD_SCRIPT.replace("@PNG@", base64.b64encode(PNG).decode())
                  .replace("@PNGFILE@", self.js(png_file)).replace("@OUT@", self.js(out)))
        result = self.run_script("build.pageloom", script)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertIn(b"-> 1", result.stdout)

        document = docx.Document(out)
        paragraphs = document.paragraphs
        self.assertEqual(paragraphs[0].text, "Quarterly report")
        self.assertEqual(paragraphs[0].style.name, "Heading 1")
        body = paragraphs[1]
        self.assertEqual(body.text, "Bold red italic underlined")
        self.assertEqual(body.alignment, WD_ALIGN_PARAGRAPH.JUSTIFY)
        self.assertEqual(body.paragraph_format.space_before, Pt(12))
        self.assertEqual(body.paragraph_format.space_after, Pt(6))
        self.assertEqual(body.paragraph_format.left_indent, Pt(36))
        bold, italic = body.runs
        self.assertTrue(bold.bold)
        self.assertFalse(bool(bold.italic))
        self.assertEqual(bold.font.size, Pt(14))
        self.assertEqual(bold.font.color.rgb, RGBColor(0xFF, 0, 0))
        self.assertTrue(italic.italic)
        self.assertIs(italic.underline, True)

        self.assertEqual(len(document.tables), 2)
        table = document.tables[0]
        self.assertEqual([[c.text for c in row.cells] for row in table.rows],
                         [["r0c0", "r0c1", "r0c2"], ["r1c0", "r1c1", "r1c2"]])
        shading = table.cell(0, 0)._tc.find(W + "tcPr/" + W + "shd")
        self.assertEqual(shading.get(W + "fill").upper(), "0080FF")
        self.assertEqual(len(document.tables[1].rows), 0)

        shapes = document.inline_shapes
        self.assertEqual([(shape.width, shape.height) for shape in shapes],
                         [(720000, 360000), (360000, 180000)])
        with zipfile.ZipFile(out) as package:
            media = [n for n in package.namelist() if n.startswith("word/media/")]
            document_xml = package.read("word/document.xml").decode("utf-8")
            settings_xml = package.read("word/settings.xml").decode("utf-8")
        self.assertEqual(len(media), 1, "one picture stored once: %s" % media)
        self.assertIn('w:type="page"', document_xml)
        self.assertIn("updateFields", settings_xml)

        section = document.sections[-1]
        self.assertTrue(section.different_first_page_header_footer)
        self.assertEqual(section.header.paragraphs[0].text, "Default header")
        self.assertEqual(section.first_page_header.paragraphs[0].text, "First header")
        footer_xml = section.footer._element.xml
        self.assertIn("PAGE", footer_xml)
        self.assertIn("NUMPAGES", footer_xml)

        text = pandoc_text(out)
        for expected in ("Quarterly report", "Bold red italic underlined", "r1c2",
                         "After the break"):
            self.assertIn(expected, text)

    def test_documents_from_other_writers_survive_a_round_trip(self):
        s = self.scratch
        markdown = s.write("work/in.md", "# Title\n\nSome **bold** text.\n\n"
                           "| a | b |\n|---|---|\n| 1 | 2 |\n")
        from_pandoc = s.path("work", "pandoc.docx")
        subprocess.run(["pandoc", markdown, "-o", from_pandoc], check=True)
        from_python = s.path("work", "python.docx")
        made = docx.Document()
        made.add_heading("Made by python-docx", level=1)
        paragraph = made.add_paragraph("plain ")
        paragraph.add_run("italic").italic = True
        made.add_table(rows=2, cols=2).cell(1, 1).text = "corner"
        made.sections[0].header.paragraphs[0].text = "Kept header"
        made.save(from_python)
        # A part no reader knows, and an extension element inside the body.
        with zipfile.ZipFile(from_python) as source:
            entries = [(i, source.read(i.filename)) for i in source.infolist()]
        with zipfile.ZipFile(from_python, "w", zipfile.ZIP_DEFLATED) as target:
            for info, content in entries:
                if info.filename == "word/document.xml":
                    content = content.replace(
                        b"<w:body>", b'<w:body><w:p><w:r><w:t>marked</w:t></w:r>'
                        b'<w:customXml w:element="kept"/></w:p>', 1)
                target.writestr(info, content)
            target.writestr("extra/unknown-part.xml", b"<data><kept>yes</kept></data>")

        body = s.write("work/append.js",
                       "var p = Api.CreateParagraph(); p.AddText('Appended');\n"
                       "Api.GetDocument().Push(p);\n")
        for source in (from_pandoc, from_python):
            out = source.replace(".docx", "-out.docx")
            result = s.run(body, "-i", source, "-o", out)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            before = pandoc_text(source)
            after = pandoc_text(out)
            self.assertEqual(after.rstrip("\n"), before.rstrip("\n") + "\n\nAppended")
            original, saved = docx.Document(source), docx.Document(out)
            self.assertEqual([p.text for p in saved.paragraphs][:-1],
                             [p.text for p in original.paragraphs])
            self.assertEqual([[c.text for c in r.cells] for t in saved.tables for r in t.rows],
                             [[c.text for c in r.cells] for t in original.tables for r in t.rows])
            self.assertEqual(saved.sections[0].header.paragraphs[0].text,
                             original.sections[0].header.paragraphs[0].text)
            # Parts the engine does not edit are carried over byte for byte.
            with zipfile.ZipFile(source) as a, zipfile.ZipFile(out) as b:
                for name in a.namelist():
                    if (name.startswith(("docProps/", "customXml/", "extra/"))
                            or name.endswith("theme1.xml")):
                        self.assertEqual(a.read(name), b.read(name), name)
                if source == from_python:
                    self.assertIn(b'w:element="kept"', b.read("word/document.xml"))

    def test_opening_needs_the_patched_native_script(self):
        s = self.scratch
        made = docx.Document()
        made.add_paragraph("hello")
        source = s.path("work", "in.docx")
        made.save(source)
        body = s.write("work/noop.js", "var d = Api.GetDocument();\n")
        # A copy the preparation did not patch is kept as it is.
        shutil.copy(os.path.join(s.suite_dir, "editors/vellum/common/Native/nimbet.js"),
                    os.path.join(s.exe_dir, "nimbet.js"))
        result = s.run(body, "-i", source, "-o", s.path("work", "out.docx"))
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"NativeOpenFileData", result.stderr)
        self.assertFalse(os.path.exists(s.path("work", "out.docx")))

        os.remove(os.path.join(s.exe_dir, "nimbet.js"))
        result = s.run(body, "-i", source, "-o", s.path("work", "out.docx"))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertEqual(docx.Document(s.path("work", "out.docx")).paragraphs[0].text, "hello")

    def test_a_missing_script_of_the_config_fails_the_start(self):
        s = self.scratch
        dovrel = os.path.join(s.suite_dir, "editors/vellum/common/Native/dovrel.js")
        os.remove(dovrel)
        result = self.run_script("a.pageloom", "builder.CreateFile('docx');\n")
        self.assertEqual(result.returncode, 2)
        self.assertIn(dovrel.encode(), result.stderr)

    def test_a_work_directory_without_a_config_fails_the_start(self):
        s = self.scratch
        other = s.path("other")
        os.makedirs(other)
        script = s.write("work/b.pageloom", "builder.CreateFile('docx');\n")
        result = s.run(script, "-w", other)
        self.assertEqual(result.returncode, 2)
        self.assertIn(os.path.join(other, "Inkvane.config").encode(), result.stderr)

    def test_script_errors_end_the_run_with_one_line_naming_the_line(self):
        s = self.scratch
        out = s.path("work", "never.docx")
        result = self.run_script(
            "bad.pageloom",
            "builder.CreateFile('docx');\nvar p = Api.CreateParagraph(); console.log('built', 1);\n"
            "p.AddText.call(Api.CreateRun(), 'x');\nbuilder.SaveFile('docx', '%s');\n" % self.js(out))
        self.assertEqual(result.returncode, 2)
        lines = [line for line in result.stderr.decode().splitlines()
                 if not line.startswith("[setup]")]
        self.assertEqual(len(lines), 1, lines)
        self.assertIn("bad.pageloom:3:", lines[0])
        self.assertIn("TypeError", lines[0])
        self.assertIn("Paragraph.AddText", lines[0])
        self.assertFalse(os.path.exists(out))
        self.assertIn(b"built 1\n", result.stdout)

        # A save that fails inside the script is a failed run, not a silent success.
        result = self.run_script(
            "save.pageloom", "builder.CreateFile('docx');\n"
            "builder.SaveFile('docx', '/no/such/folder/x.docx');\n")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"/no/such/folder/x.docx", result.stderr)

    def test_damaged_inputs_fail_cleanly(self):
        s = self.scratch
        made = docx.Document()
        made.add_paragraph("x" * 1000)
        good = s.path("work", "good.docx")
        made.save(good)
        with open(good, "rb") as f:
            data = f.read()
        # A document.xml nested far too deep, and one whose XML is broken.
        deep = s.path("work", "deep.docx")
        broken = s.path("work", "broken.docx")
        with zipfile.ZipFile(good) as source:
            entries = {n: source.read(n) for n in source.namelist()}
        for path, xml in ((deep, b"<w:document xmlns:w='%s'>" % W[1:-1].encode()
                           + b"<w:body>" + b"<w:p>" * 100000 + b"</w:p>" * 100000
                           + b"</w:body></w:document>"),
                          (broken, b"<w:document><w:body><w:p></w:body>")):
            with zipfile.ZipFile(path, "w") as target:
                for name, content in entries.items():
                    target.writestr(name, xml if name == "word/document.xml" else content)
        cases = {
            "truncated.docx": data[: len(data) // 2],
            "notzip.docx": b"plain text, not a package",
            "empty.docx": b"",
        }
        paths = [deep, broken] + [s.write("work/" + name, content) for name, content in cases.items()]
        body = s.write("work/noop.js", "Api.GetDocument();\n")
        out = s.path("work", "out.docx")
        for path in paths:
            result = s.run(body, "-i", path, "-o", out, timeout=60)
            self.assertEqual(result.returncode, 2, path)
            self.assertIn(os.path.basename(path).encode(), result.stderr, path)
            self.assertFalse(os.path.exists(out), path)

    def test_a_relative_installation_path_is_found(self):
        s = self.scratch
        out = s.path("work", "relative.docx")
        script = s.write("work/relative.pageloom",
                         "builder.CreateFile('docx');\nbuilder.SaveFile('docx', 'relative.docx');\n")
        result = s.run(script, editor_path=os.path.relpath(s.suite_dir, s.work_dir))
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertBlankDocument(out)

    def test_the_built_in_default_finds_the_tree_beside_the_executable(self):
        # The installed layout: <prefix>/bin/loomrun and <prefix>/lib/quillmark-editors.
        s = self.scratch
        prefix = s.path("prefix")
        os.makedirs(os.path.join(prefix, "bin"))
        shutil.copy2(LOOMRUN, os.path.join(prefix, "bin"))
        shutil.copytree(SUITE_TREE, os.path.join(prefix, "lib", "quillmark-editors"))
        script = s.write("work/default.pageloom",
                         "builder.CreateFile('docx');\nbuilder.SaveFile('docx', 'default.docx');\n")
        env = dict(os.environ)
        env.pop("QUILLMARK_EDITORS_PATH", None)
        result = subprocess.run([os.path.join(prefix, "bin", "loomrun"), script], cwd=s.work_dir,
                                env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        self.assertBlankDocument(s.path("work", "default.docx"))

    def test_other_formats_open_and_save_through_the_engine(self):
        s = self.scratch
        html = s.write("work/in.html", "<html><body><h1>Web title</h1>"
                       "<p>Some <b>bold</b> words</p></body></html>")
        odt = s.path("work", "in.odt")
        subprocess.run(["pandoc", html, "-o", odt], check=True)
        text = s.write("work/in.txt", "first line\nsecond line\n")
        for source, expected in ((html, "Some bold words"), (odt, "Some bold words"),
                                 (text, "second line")):
            out_docx, out_html = source + ".docx", source + ".html"
            script = s.write("work/convert.pageloom",
                             "builder.OpenFile('%s', '');\nbuilder.SaveFile('docx', '%s');\n"
                             "builder.SaveFile('html', '%s');\nbuilder.CloseFile();\n"
                             % (self.js(source), self.js(out_docx), self.js(out_html)))
            result = s.run(script)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            self.assertIn(expected, [p.text for p in docx.Document(out_docx).paragraphs])
            with open(out_html, encoding="utf-8") as f:
                self.assertIn(expected.split()[-1], f.read())

        old = s.write("work/old.doc", b"\xd0\xcf\x11\xe0 not really")
        result = self.run_script("old.pageloom", "builder.OpenFile('%s', '');\n" % self.js(old))
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"old.doc", result.stderr)

    def test_unsupported_types_are_named(self):
        s = self.scratch
        out = s.path("work", "out.pdf")
        result = self.run_script(
            "pdf.pageloom", "builder.CreateFile('docx');\nbuilder.SaveFile('pdf', '%s');\n" % self.js(out))
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"'pdf'", result.stderr)


class EngineLibraryExportsTest(unittest.TestCase):
    def test_exactly_the_functions_of_the_header_are_exported(self):
        library = os.path.join(SUITE_TREE, "libinkvane.so")
        if not os.path.exists(library) or shutil.which("nm") is None:
            self.skipTest("no engine library or no nm")
        with open(os.path.join(SOURCE_DIR, "suite/inkvane/include/inkvane.h"), encoding="utf-8") as f:
            declared = set(re.findall(r"INKVANE_API\s[^;]*?\b(Inkvane_\w+)\(", f.read()))
        listing = subprocess.run(["nm", "-D", "--defined-only", library], check=True,
                                 stdout=subprocess.PIPE).stdout.decode()
        exported = {line.split()[-1] for line in listing.splitlines() if line.strip()}
        self.assertEqual(len(declared), 12)
        self.assertEqual(exported, declared)


if __name__ == "__main__":
    unittest.main()
