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


    def test_the_tools_layers(self):
        keeping = {
            "src/platform/paths.h": "",
            "src/platform/paths_posix.cc": '#include "platform/paths.h"\n#include <unistd.h>\n',
            "src/host/host.h": '#include "platform/paths.h"\n',
            "src/testing/fake_host.h": '#include "host/host.h"\n',
            "src/host/host_test.cc": '#include "testing/fake_host.h"\n',
            "src/spell/ignore_list.h": '#include "host/host.h"\n',
            "src/modes/modes.h": '#include "spell/ignore_list.h"\n',
            "src/app/dispatch.cc": '#include "modes/modes.h"\n',
        }
        self.assertEqual(check_layers.breaches(self.tree(keeping)), [])
        breaking = {
            "src/platform/environment.cc": '#include "host/host.h"\n',
            "src/host/scratch_file.cc": '#include "testing/fake_host.h"\n',
            "src/spell/spell_check.cc": '#include "modes/modes.h"\n',
            "src/testing/fake_system.h": '#include "app/dispatch.cc"\n',
            "src/modes/usage.cc": '\n#include "app/dispatch.cc"\n',
        }
        found = check_layers.breaches(self.tree({**keeping, **breaking}))
        self.assertEqual(sorted(line.split(" (")[0] for line in found), [
            "src/host/scratch_file.cc:1: includes src/testing/fake_host.h",
            "src/modes/usage.cc:2: includes src/app/dispatch.cc",
            "src/platform/environment.cc:1: includes src/host/host.h",
            "src/spell/spell_check.cc:1: includes src/modes/modes.h",
            "src/testing/fake_system.h:1: includes src/app/dispatch.cc",
        ])


if __name__ == "__main__":
    unittest.main()
