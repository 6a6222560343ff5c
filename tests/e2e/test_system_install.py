"""A system-wide install: `cmake --install` into a prefix owned by root, run
by unprivileged users. Every mode works for them, each keeps the prepared
files and the ignore list in a state directory of their own, and root's runs
of the same install keep working beside theirs."""
import json
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

from harness import BUILD_DIR, SOURCE_DIR
from test_json_document import Docx, text

SETPRIV = shutil.which("setpriv")
RUNUSER = shutil.which("runuser")
KEPT = ["Inkvane.config", "empty", "grammar_ignore.txt", "morphex", "nimbet.js"]


def paragraph(words):
    return {"type": "paragraph", "text": words}


class User:
    """An account runs are made as: its home, and the words to run as it."""

    def __init__(self, root, name, uid, gid, switch):
        self.name, self.uid, self.gid = name, uid, gid
        self.home = os.path.join(root, "home-" + name)
        self.switch = switch
        self.state_home = None  # XDG_STATE_HOME when set

    @property
    def state_dir(self):
        base = self.state_home or os.path.join(self.home, ".local", "state")
        return os.path.join(base, "loomrun")

    def prefix(self):
        assignments = ["HOME=" + self.home]
        if self.state_home:
            assignments.append("XDG_STATE_HOME=" + self.state_home)
        return [*self.switch, "env", "-u", "XDG_STATE_HOME", *assignments]


class SystemInstallTest(unittest.TestCase):
    def setUp(self):
        if os.geteuid() != 0:
            self.skipTest("installing into a prefix owned by root and switching users needs root")
        if not SETPRIV and not RUNUSER:
            self.skipTest("neither setpriv nor runuser is available to run as another user")
        self.root = tempfile.mkdtemp(prefix="loomrun-install-")
        self.addCleanup(shutil.rmtree, self.root, True)
        os.chmod(self.root, 0o755)
        self.prefix = os.path.join(self.root, "prefix")
        installed = subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", self.prefix],
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(installed.returncode, 0, installed.stdout.decode())
        self.bin_dir = os.path.join(self.prefix, "bin")
        self.loomrun = os.path.join(self.bin_dir, "loomrun")
        if not os.path.isdir(os.path.join(self.prefix, "lib", "quillmark-editors", "converter")):
            self.skipTest("the build installs no suite")
        self.tmp = os.path.join(self.root, "tmp")
        os.makedirs(self.tmp)
        os.chmod(self.tmp, 0o1777)

        if SETPRIV:
            # The second account has no entry in the password database: its
            # home comes from HOME alone.
            accounts = [("nobody", 65534, 65534), ("second", 64123, 64123)]
            switches = [[SETPRIV, "--reuid=%d" % uid, "--regid=%d" % gid, "--clear-groups"]
                        for _, uid, gid in accounts]
        else:
            accounts = [("nobody", 65534, 65534), ("daemon", 1, 1)]
            switches = [[RUNUSER, "-u", name, "--"] for name, _, _ in accounts]
        self.users = [User(self.root, name, uid, gid, switch)
                      for (name, uid, gid), switch in zip(accounts, switches)]
        self.superuser = User(self.root, "root", 0, 0, [])
        for user in self.users + [self.superuser]:
            os.makedirs(os.path.join(user.home, "out"))
            self.write(user, "doc.json", json.dumps({"content": [
                paragraph("Intro for %s" % user.name), paragraph("{{items}}"),
                paragraph("Speling in a sentense")]}))
            self.write(user, "fill.json", json.dumps({
                "template": "out/doc.docx", "items": [paragraph("filled for %s" % user.name)]}))
            self.write(user, "make.pageloom",
                       "builder.CreateFile('docx');\nvar p = Api.CreateParagraph();\n"
                       "p.AddText('made by %s'); Api.GetDocument().Push(p);\n"
                       "builder.SaveFile('docx', '%s');\nbuilder.CloseFile();\n"
                       % (user.name, os.path.join(user.home, "out", "made.docx")))
            shutil.copy(os.path.join(SOURCE_DIR, "examples", "hello.js"), user.home)
            for directory, _, names in os.walk(user.home):
                for entry in [directory] + [os.path.join(directory, n) for n in names]:
                    os.chown(entry, user.uid, user.gid)
        self.installed_entries = sorted(os.listdir(self.bin_dir))

    def write(self, user, name, content):
        with open(os.path.join(user.home, name), "w", encoding="utf-8") as f:
            f.write(content)

    def run_as(self, user, *args):
        env = {k: v for k, v in os.environ.items()
               if k not in ("QUILLMARK_EDITORS_PATH", "XDG_STATE_HOME", "HOME")}
        env["TMPDIR"] = self.tmp
        return subprocess.run([*user.prefix(), self.loomrun, *args], cwd=user.home, env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)

    def succeed(self, user, *args):
        result = self.run_as(user, *args)
        self.assertEqual(result.returncode, 0,
                         "%s %s: %s" % (user.name, args, (result.stdout + result.stderr).decode()))
        # Nothing about the preparation: it all went where this user may write.
        self.assertNotIn(b"[setup]", result.stderr, (user.name, args))
        return result

    def misspelt(self, user, path):
        report = json.loads(self.succeed(user, "-grammar_check", "-i", path).stdout)
        return [entry["word"] for entry in report]

    def every_mode(self, user, word, other_word):
        """Runs each mode as `user` and checks what it made, by content."""
        usage = self.run_as(user)
        self.assertEqual(usage.returncode, 1)
        self.assertIn(b"-grammar_ignore_add <word>", usage.stdout + usage.stderr)
        self.assertFalse(os.path.exists(user.state_dir))

        self.assertEqual(self.succeed(user, "-grammar_ignore_add", word).stdout,
                         ("added '%s' to ignore list\n" % word).encode())
        self.assertEqual(self.succeed(user, "-grammar_ignore_get").stdout, (word + "\n").encode())

        out = os.path.join(user.home, "out")
        self.succeed(user, "-i", "doc.json", "-o", "out/doc.docx")
        self.assertEqual([text(p) for p in Docx(os.path.join(out, "doc.docx")).paragraphs()],
                         ["Intro for %s" % user.name, "{{items}}", "Speling in a sentense"])
        self.succeed(user, "-i", "fill.json", "-o", "out/filled.docx")
        self.assertEqual([text(p) for p in Docx(os.path.join(out, "filled.docx")).paragraphs()],
                         ["Intro for %s" % user.name, "filled for %s" % user.name,
                          "Speling in a sentense"])
        self.succeed(user, "make.pageloom")
        # A new document starts with an empty paragraph.
        self.assertEqual([text(p) for p in Docx(os.path.join(out, "made.docx")).paragraphs()],
                         ["", "made by %s" % user.name])
        # A script body with HTML output, through the converter copy.
        self.succeed(user, "hello.js", "-o", "out/hello.html")
        with open(os.path.join(out, "hello.html"), encoding="utf-8") as f:
            self.assertIn("Hello from loomrun", f.read())
        # The converter runs in the prepared directory: the input is given whole.
        self.succeed(user, "-conv", "-i", os.path.join(out, "doc.docx"), "-o", "out/doc.txt")
        with open(os.path.join(out, "doc.txt"), encoding="utf-8-sig") as f:
            self.assertIn("Speling in a sentense", f.read())

        self.assertEqual(self.misspelt(user, "out/doc.docx"), ["Speling", "sentense"])
        self.write(user, "words.txt", "%s %s\n" % (word, other_word))
        self.assertEqual(self.misspelt(user, "words.txt"), [other_word])

    def assert_kept_in_state_directory(self, user):
        state = user.state_dir
        self.assertEqual(sorted(n for n in os.listdir(state) if not n.endswith(".lock")), KEPT)
        status = os.stat(state)
        self.assertEqual((stat.S_IMODE(status.st_mode), status.st_uid), (0o700, user.uid))
        with open(os.path.join(state, "Inkvane.config"), "rb") as f:
            self.assertIn(os.path.join(self.prefix, "lib", "quillmark-editors").encode(), f.read())

    def test_every_mode_for_two_users_each_with_their_own_files(self):
        first, second = self.users
        second.state_home = os.path.join(second.home, "state")
        self.every_mode(first, "zorblaxian", "quuxwort")
        self.every_mode(second, "quuxwort", "zorblaxian")
        for user in self.users:
            self.assert_kept_in_state_directory(user)
        self.assertFalse(os.path.exists(os.path.join(second.home, ".local")))
        # The install itself is untouched, and each list is its owner's.
        self.assertEqual(sorted(os.listdir(self.bin_dir)), self.installed_entries)
        self.assertEqual(self.succeed(first, "-grammar_ignore_get").stdout, b"zorblaxian\n")
        self.assertEqual(self.succeed(second, "-grammar_ignore_del", "quuxwort").stdout,
                         b"removed 'quuxwort' from ignore list\n")
        self.assertEqual(self.succeed(second, "-grammar_ignore_get").stdout, b"")
        self.assertEqual(self.succeed(first, "-grammar_ignore_get").stdout, b"zorblaxian\n")

    def test_root_keeps_its_files_beside_the_executable_and_users_still_work(self):
        first = self.users[0]
        self.every_mode(first, "zorblaxian", "quuxwort")
        # Root may write to the install, so it keeps today's place.
        self.every_mode(self.superuser, "quuxwort", "zorblaxian")
        self.assertEqual(sorted(n for n in os.listdir(self.bin_dir) if not n.endswith(".lock")),
                         sorted(KEPT + ["loomrun"]))
        self.assertFalse(os.path.exists(os.path.join(self.superuser.home, ".local")))
        # The files root left there are not the user's to write: the user's
        # runs stay in their own directory, silently.
        self.assertEqual(self.succeed(first, "-grammar_ignore_get").stdout, b"zorblaxian\n")
        self.succeed(first, "-i", "doc.json", "-o", "out/again.docx")
        self.assertEqual(self.misspelt(first, "words.txt"), ["quuxwort"])
        self.assert_kept_in_state_directory(first)


if __name__ == "__main__":
    unittest.main()
