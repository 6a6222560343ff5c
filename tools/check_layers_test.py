"""The layer checker over small trees: each rule reports its breach, and a
tree that keeps the rules gives none."""
import pathlib
import tempfile
import unittest

import check_layers


class CheckLayersTest(unittest.TestCase):
    def tree(self, files):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        root = pathlib.Path(folder.name)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return root

    def test_a_tree_that_keeps_the_rules_passes(self):
        root = self.tree({
            "suite/inkvane/base/status.h": "",
            "suite/inkvane/model/document.h": '#include "status.h"\n',
            "suite/inkvane/formats/registry.h": '#include "document.h"\n',
            "suite/inkvane/include/inkvane.h": "",
            "suite/inkvane/inkvane.cc": '#include "inkvane.h"\n',
            "suite/inkvane/script/jsc/jsc_engine.h": "#include <JavaScriptCore/JavaScript.h>\n",
            "src/engine/library.cc": '#include "inkvane.h"\n',
        })
        self.assertEqual(check_layers.breaches(root), [])

    def test_each_rule_reports_its_breach(self):
        root = self.tree({
            "suite/inkvane/base/status.h": '#include "document.h"\n',
            "suite/inkvane/model/document.h": '#include "registry.h"\n',
            "suite/inkvane/formats/registry.h": '#include "pageloom.h"\n',
            "suite/inkvane/pageloom.h": '#include "inkvane.h"\n',
            "suite/inkvane/include/inkvane.h": "",
            "suite/inkvane/script/realm.h": "#include <JavaScriptCore/JSBase.h>\n",
            "suite/morphex/morphex.cc": '#include "pageloom.h"\n',
        })
        found = check_layers.breaches(root)
        expected = [
            "suite/inkvane/base/status.h:1: includes suite/inkvane/model/document.h",
            "suite/inkvane/formats/registry.h:1: includes suite/inkvane/pageloom.h",
            "suite/inkvane/model/document.h:1: includes suite/inkvane/formats/registry.h",
            "suite/inkvane/pageloom.h:1: includes suite/inkvane/include/inkvane.h",
            "suite/inkvane/script/realm.h:1: includes JavaScriptCore/JSBase.h",
            "suite/morphex/morphex.cc:1: includes suite/inkvane/pageloom.h",
        ]
        self.assertEqual(sorted(line.split(" (")[0] for line in found), expected)
        self.assertIn("(only suite/inkvane/script/jsc/ includes JavaScriptCore)", "\n".join(found))


if __name__ == "__main__":
    unittest.main()
