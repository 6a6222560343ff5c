"""The spell check reads every story of a document: the body first, its line
numbers as they are without the others, then headers, footers, footnotes,
endnotes, comments and text boxes. The documents are written here from small
XML strings; pandoc and LibreOffice, where installed, read the same stories
out of them (pandoc the notes and comments, LibreOffice the headers, footers
and text boxes)."""
import html
import json
import os
import re
import shutil
import subprocess
import unittest

from harness import zip_bytes
from test_spell import EngineSpellCheckCase, errors

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NAMESPACES = (
    'xmlns:w="%s" xmlns:r="%s" '
    'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" '
    'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
    'xmlns:v="urn:schemas-microsoft-com:vml"' % (W, R))
MAIN_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml"


def paragraph(*runs):
    return "<w:p>%s</w:p>" % "".join(runs)


def run(text):
    return '<w:r><w:t xml:space="preserve">%s</w:t></w:r>' % text


def drawing_box(text):
    return ('<w:r><w:drawing><wp:anchor><wp:extent cx="914400" cy="457200"/>'
            '<wp:docPr id="1" name="Box"/><a:graphic><a:graphicData uri="http://schemas.'
            'microsoft.com/office/word/2010/wordprocessingShape"><wps:wsp><wps:txbx>'
            '<w:txbxContent>%s</w:txbxContent></wps:txbx><wps:bodyPr/></wps:wsp>'
            '</a:graphicData></a:graphic></wp:anchor></w:drawing></w:r>' % paragraph(run(text)))


def vml_box(text):
    return ('<w:r><w:pict><v:shape style="width:72pt;height:36pt"><v:textbox><w:txbxContent>'
            '%s</w:txbxContent></v:textbox></v:shape></w:pict></w:r>' % paragraph(run(text)))


def alternate_box(choice, fallback):
    """A DrawingML box with its VML fallback, as word processors write them."""
    return ('<w:r><mc:AlternateContent><mc:Choice Requires="wps">%s</mc:Choice>'
            '<mc:Fallback>%s</mc:Fallback></mc:AlternateContent></w:r>'
            % (drawing_box(choice)[5:-6], vml_box(fallback)[5:-6]))


BODY = (
    paragraph(run("Hello wrld")),
    paragraph(run("Body with a noote"),
              '<w:r><w:footnoteReference w:id="1"/></w:r>',
              '<w:r><w:endnoteReference w:id="1"/></w:r>',
              '<w:commentRangeStart w:id="0"/>', run(" and more"), '<w:commentRangeEnd w:id="0"/>',
              '<w:r><w:commentReference w:id="0"/></w:r>',
              alternate_box("Drawingg here", "Fallbak here")),
    paragraph(run("Field "),
              '<w:r><w:fldChar w:fldCharType="begin"/></w:r>',
              '<w:r><w:instrText xml:space="preserve"> DOCPROPERTY Xyzzyq </w:instrText></w:r>',
              '<w:r><w:fldChar w:fldCharType="separate"/></w:r>', run("resullt"),
              '<w:r><w:fldChar w:fldCharType="end"/></w:r>',
              '<w:fldSimple w:instr=" DOCPROPERTY Qwzzyx "><w:r><w:t> simpel</w:t></w:r></w:fldSimple>',
              '<w:del w:id="7" w:author="a"><w:r><w:delText> deletted</w:delText></w:r></w:del>',
              '<w:ins w:id="8" w:author="a">%s</w:ins>' % run(" insertted")),
    paragraph(run("Last line"), vml_box("Vmml here")),
)
# What the body's lines report, with or without the other stories.
BODY_RECORDS = [(1, 7, "wrld"), (2, 13, "noote"), (3, 7, "resullt"), (3, 15, "simpel"),
                (3, 22, "insertted")]
STORY_RECORDS = [(5, 1, "Headr"), (6, 1, "Footr"), (7, 1, "Footnoot"), (8, 1, "Endnoot"),
                 (9, 1, "Commentt"), (10, 1, "Drawingg"), (11, 1, "Vmml")]

SEPARATORS = ('<w:%(n)s w:type="separator" w:id="-1"><w:p><w:r><w:separator/></w:r></w:p></w:%(n)s>'
              '<w:%(n)s w:type="continuationSeparator" w:id="0"><w:p><w:r>'
              '<w:continuationSeparator/></w:r></w:p></w:%(n)s>')
STORY_PARTS = [
    # relationship id, type, part, content type, root element, its content
    ("rIdH", "header", "header1.xml", "header", "hdr", paragraph(run("Headr here"))),
    ("rIdF", "footer", "footer1.xml", "footer", "ftr", paragraph(run("Footr here"))),
    ("rIdN", "footnotes", "footnotes.xml", "footnotes", "footnotes",
     SEPARATORS % {"n": "footnote"} + '<w:footnote w:id="1">%s</w:footnote>'
     % paragraph(run("Footnoot here"))),
    ("rIdE", "endnotes", "endnotes.xml", "endnotes", "endnotes",
     SEPARATORS % {"n": "endnote"} + '<w:endnote w:id="1">%s</w:endnote>'
     % paragraph(run("Endnoot here"))),
    ("rIdC", "comments", "comments.xml", "comments", "comments",
     '<w:comment w:id="0" w:author="a">%s</w:comment>' % paragraph(run("Commentt here"))),
]


def story_docx(with_stories):
    """The body above; with_stories adds its header, footer, notes, comment
    and text boxes (without them, the same body lines)."""
    body = list(BODY)
    if not with_stories:
        body = [re.sub(r"<w:r><(w:drawing|w:pict|mc:AlternateContent)>.*?</\1></w:r>", "",
                       re.sub(r"<w:r><w:(footnote|endnote|comment)Reference[^>]*/></w:r>", "", p))
                for p in body]
    section = ('<w:sectPr><w:headerReference w:type="default" r:id="rIdH"/>'
               '<w:footerReference w:type="default" r:id="rIdF"/></w:sectPr>'
               if with_stories else "<w:sectPr/>")
    overrides = ('<Override PartName="/word/document.xml" ContentType="%s.document.main+xml"/>'
                 % MAIN_TYPE)
    relationships = ""
    parts = {}
    if with_stories:
        for rid, kind, name, content_type, root, content in STORY_PARTS:
            overrides += ('<Override PartName="/word/%s" ContentType="%s.%s+xml"/>'
                          % (name, MAIN_TYPE, content_type))
            relationships += ('<Relationship Id="%s" Type="%s/%s" Target="%s"/>'
                              % (rid, R, kind, name))
            parts["word/" + name] = ('<?xml version="1.0" encoding="UTF-8"?><w:%s %s>%s</w:%s>'
                                     % (root, NAMESPACES, content, root))
    parts.update({
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
            'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
            + overrides + "</Types>",
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" '
            'Type="%s/officeDocument" Target="word/document.xml"/></Relationships>' % R,
        "word/_rels/document.xml.rels":
            '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.'
            'openxmlformats.org/package/2006/relationships">%s</Relationships>' % relationships,
        "word/document.xml":
            '<?xml version="1.0" encoding="UTF-8"?><w:document %s><w:body>%s%s</w:body>'
            '</w:document>' % (NAMESPACES, "".join(body), section),
    })
    return zip_bytes(parts)


ODT_NAMESPACES = (
    'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
    'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
    'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
    'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
    'xmlns:dc="http://purl.org/dc/elements/1.1/"')
ODT_BODY = (
    '<text:p>Hello wrld<text:note text:note-class="footnote"><text:note-citation>1'
    '</text:note-citation><text:note-body><text:p>Footnoot here</text:p></text:note-body>'
    '</text:note> and <draw:rect><svg:title>Titel</svg:title><svg:desc>Descripshun</svg:desc>'
    '</draw:rect>moar</text:p>'
    '<text:p>Second<office:annotation><dc:creator>Ann</dc:creator><text:p>Remarkk here</text:p>'
    '</office:annotation> linne<draw:frame svg:width="4cm"><draw:text-box><text:p>Boxx here'
    '</text:p><text:p>Boxxes</text:p></draw:text-box></draw:frame></text:p>'
    '<text:p>Third lyne</text:p>')


def story_odt():
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content %s>'
               '<office:body><office:text>%s</office:text></office:body>'
               '</office:document-content>' % (ODT_NAMESPACES, ODT_BODY))
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest='
                '"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/'
                'vnd.oasis.opendocument.text"/><manifest:file-entry manifest:full-path='
                '"content.xml" manifest:media-type="text/xml"/></manifest:manifest>')
    return zip_bytes({"mimetype": "application/vnd.oasis.opendocument.text",
                      "content.xml": content, "META-INF/manifest.xml": manifest,
                      "styles.xml": '<?xml version="1.0" encoding="UTF-8"?><office:document-'
                                    'styles %s><office:styles/></office:document-styles>'
                                    % ODT_NAMESPACES})


class StorySpellCheckTest(EngineSpellCheckCase):
    def records(self, path):
        result = self.check("-i", path)
        self.assertEqual(result.returncode, 0, errors(result))
        self.assertTemporaryEmpty()
        return [(r["line"], r["col"], r["word"]) for r in json.loads(result.stdout.decode())]

    def test_every_story_is_checked_after_the_body(self):
        path = self.scratch.write("stories.docx", story_docx(True))
        self.assertEqual(self.records(path), BODY_RECORDS + STORY_RECORDS)

    def test_body_lines_are_those_of_the_body_alone(self):
        path = self.scratch.write("body.docx", story_docx(False))
        self.assertEqual(self.records(path), BODY_RECORDS)

    def test_odt_notes_annotations_and_text_boxes_follow_the_body(self):
        path = self.scratch.write("stories.odt", story_odt())
        self.assertEqual(self.records(path), [(1, 7, "wrld"), (1, 16, "moar"), (2, 8, "linne"),
                                              (3, 7, "lyne"), (4, 1, "Footnoot"),
                                              (5, 1, "Remarkk"), (6, 1, "Boxx"), (7, 1, "Boxxes")])
        if shutil.which("pandoc"):
            text = subprocess.run(["pandoc", "-f", "odt", "-t", "plain", path],
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
            self.assertIn("Footnoot", text)
            self.assertNotIn("Titel", text)

    def test_pandoc_reads_the_same_notes_comments_and_fields(self):
        if shutil.which("pandoc") is None:
            self.skipTest("pandoc is not installed")
        path = self.scratch.write("stories.docx", story_docx(True))

        def words(track_changes):
            text = subprocess.run(["pandoc", "-f", "docx", "-t", "plain",
                                   "--track-changes=" + track_changes, path],
                                  stdout=subprocess.PIPE, check=True).stdout.decode()
            return set(re.findall(r"[A-Za-z]+", text))
        accepted = words("accept")
        self.assertLessEqual({"Footnoot", "Endnoot", "resullt", "insertted"}, accepted)
        self.assertFalse({"Fallbak", "deletted", "Xyzzyq", "Qwzzyx"} & accepted)
        self.assertIn("Commentt", words("all"))  # pandoc shows comments with the changes

    def test_libreoffice_shows_the_same_headers_footers_and_boxes(self):
        program = shutil.which("soffice")
        if program is None:
            self.skipTest("LibreOffice is not installed")
        path = self.scratch.write("stories.docx", story_docx(True))
        out = self.scratch.path("libreoffice")
        subprocess.run([program, "-env:UserInstallation=file://" + self.scratch.path("profile"),
                        "--headless", "--convert-to", "html", "--outdir", out, path],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300,
                       check=True)
        with open(os.path.join(out, "stories.html"), encoding="utf-8", errors="replace") as f:
            shown = set(re.findall(r"[A-Za-z]+", html.unescape(re.sub(r"<[^>]+>", " ", f.read()))))
        self.assertLessEqual({"Headr", "Footr", "Footnoot", "Endnoot", "Drawingg", "Vmml"}, shown)
        self.assertNotIn("Fallbak", shown)

if __name__ == "__main__":
    unittest.main()
