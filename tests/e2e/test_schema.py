"""The document JSON schema: it is a valid draft 2020-12 schema, every example
JSON in the repository conforms to it, the JSON snippets of the format
reference conform to the part of the schema they show, and it refuses the
mistakes it is there to catch."""
import glob
import json
import os
import re
import unittest

try:
    import jsonschema
except ImportError:  # Debian's python3-jsonschema; without it, skip
    jsonschema = None

SOURCE_DIR = os.environ.get("LOOMRUN_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
SCHEMA_PATH = os.path.join(SOURCE_DIR, "docs", "document.schema.json")
REFERENCE_PATH = os.path.join(SOURCE_DIR, "docs", "document-json.md")


def example_documents():
    """Every document JSON under examples/, at any depth."""
    return sorted(glob.glob(os.path.join(SOURCE_DIR, "examples", "**", "*.json"), recursive=True))


@unittest.skipIf(jsonschema is None, "python3-jsonschema is not installed")
class DocumentSchemaTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(SCHEMA_PATH, encoding="utf-8") as f:
            cls.schema = json.load(f)
        cls.validator = jsonschema.Draft202012Validator(cls.schema)

    def errors(self, document):
        return sorted(e.message for e in self.validator.iter_errors(document))

    def test_schema_is_a_2020_12_schema(self):
        self.assertEqual(self.schema["$schema"], "https://json-schema.org/draft/2020-12/schema")
        jsonschema.Draft202012Validator.check_schema(self.schema)

    def test_every_example_document_conforms(self):
        paths = example_documents()
        self.assertTrue(paths, "no example JSON found under examples/")
        for path in paths:
            with self.subTest(path=os.path.relpath(path, SOURCE_DIR)):
                with open(path, encoding="utf-8") as f:
                    document = json.load(f)
                self.assertEqual(self.errors(document), [])
                # Usable from an editor: "$schema" leads to this schema file.
                target = os.path.normpath(os.path.join(os.path.dirname(path), document["$schema"]))
                self.assertEqual(target, os.path.normpath(SCHEMA_PATH))

    def test_snippets_of_the_reference_conform(self):
        with open(REFERENCE_PATH, encoding="utf-8") as f:
            snippets = re.findall(r"```json\n(.*?)```", f.read(), re.S)
        self.assertGreater(len(snippets), 10)
        for snippet in snippets:
            with self.subTest(snippet=snippet[:60]):
                # A snippet is a whole document, one element, or some
                # top-level keys ("key": value, ...).
                try:
                    value = json.loads(snippet)
                except ValueError:
                    value = json.loads("{" + snippet + "}")
                if isinstance(value, dict) and "type" in value:
                    value = {"content": [value]}
                self.assertEqual(self.errors(value), [])

    def test_template_mode_keys_of_any_name_are_admitted(self):
        document = {
            "template": "t.docx",
            "Items": [{"type": "paragraph", "text": "x"}],
            "signature_block": [{"type": "table", "rows": [["a"]]}],
            "empty": [],
        }
        self.assertEqual(self.errors(document), [])

    def test_mistakes_are_reported(self):
        cases = [
            {"content": [{"type": "paragraph", "colour": "#FF0000"}]},
            {"content": [{"type": "paragraph", "color": "#FFF"}]},
            {"content": [{"type": "paragraph", "align": "centre"}]},
            {"content": [{"type": "paragraph", "runs": [{"type": "ref", "bookmark": "b", "bold": True}]}]},
            {"content": [{"type": "table"}]},
            {"content": [{"type": "table", "rows": [[42]]}]},
            {"content": [{"type": "image", "src": "a.png", "width": "5cm"}]},
            {"content": [{"type": "picture", "src": "a.png"}]},
            {"content": [{"text": "no type"}]},
            {"styles": [{"fontSize": 12}]},
            {"styles": [{"name": "Normal", "underline": True}]},
            {"header": {"headerType": "first", "content": []}},
            {"heder": {"content": []}},
            {"stlyes": [{"name": "Normal"}]},  # no template: no placeholder content either
            {"template": "t.docx", "signature": {"type": "paragraph"}},
            {"content": [{"type": "table", "rows": [[{"runs": [{"type": "pageNumber"}]}]]}]},
            {"template": 5},
        ]
        for document in cases:
            with self.subTest(document=document):
                self.assertNotEqual(self.errors(document), [])


if __name__ == "__main__":
    unittest.main()
