"""Scripts as people write them today: the language of the engine, the one
line an uncaught error ends a run with (file, line, column), and the limits
that stop a runaway script with nothing saved."""
import os
import resource
import subprocess
import unittest

from harness import SOURCE_DIR, ScratchTestCase, sanitized_build
from test_json_document import Docx, text

MODERN_BODY = r"""
class Section {
  #title;
  constructor(title, ...lines) { this.#title = title; this.lines = lines; }
  get heading() { return `${this.#title} (${this.lines.length})`; }
}
const sections = [new Section('Intro', 'a', 'b'), new Section('End')];
const document = Api.GetDocument();
document.RemoveAllElements();
const add = (words, {bold = false} = {}) => {
  const paragraph = Api.CreateParagraph();
  const run = Api.CreateRun();
  run.AddText(words);
  run.SetBold(bold);
  paragraph.AddElement(run);
  document.Push(paragraph);
  return paragraph;
};
for (const {heading, lines} of sections) add(heading, {bold: true});
const counts = new Map(Object.entries({x: 1, y: 2}));
add([...counts].map(([key, value]) => `${key}=${value}`).join(','));
add(String(new Set([1, 1, 2]).size) + (sections[5]?.heading ?? ' none'));
add(['b', 'a'].includes('a') ? 'n'.padStart(3, '-') : 'missing');
add(new Intl.NumberFormat('en-US').format(1234.5));
add(/(?<word>\w+)!/.exec('say hi!').groups.word);
function* numbers() { yield 1; yield 2; }
add(Array.from(numbers(), n => n * 10).join('+'));
// Promise jobs run before the document is saved.
(async () => {
  await Promise.resolve();
  add('after await');
})();
"""


class ModernLanguageTest(ScratchTestCase):
    def test_a_script_body_of_today_builds_its_document(self):
        body = self.scratch.write("work/modern.js", MODERN_BODY)
        out = self.scratch.path("work", "modern.docx")
        result = self.scratch.run(body, "-o", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        paragraphs = [text(p) for p in Docx(out).body.iter(
            "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}p")]
        self.assertEqual(paragraphs, ["Intro (2)", "End (0)", "x=1,y=2", "2 none", "--n",
                                      "1,234.5", "hi", "10+20", "after await"])


class ErrorLineTest(ScratchTestCase):
    """One line on standard error, "inkvane: file:line:column: Name: message",
    and status 2, for each kind of mistake and each way a script is run."""

    def error_lines(self, result):
        return [line for line in result.stderr.decode().splitlines()
                if not line.startswith("[setup]")]

    def test_script_bodies_name_their_file_and_position(self):
        cases = [
            ("missing method at the top", "const o = {};\n\no.nothing();\n",
             ":3:10: TypeError: o.nothing is not a function"),
            ("missing method in a function",
             "function build(o) {\n  const p = 1;\n  return o.nothing();\n}\nbuild({});\n",
             ":3:19: TypeError: o.nothing is not a function"),
            ("an error of a bound method",
             "const p = Api.CreateParagraph();\n\n  p.AddText.call(Api.CreateRun(), 'x');\n",
             ":3:17: TypeError: Paragraph.AddText: this is not a Paragraph"),
            ("a syntax error", "let a = 1;\nlet b = ;\n", ":2:9: SyntaxError: Unexpected token ';'"),
            ("a thrown error", "\n\nthrow new RangeError('too far');\n",
             ":3:21: RangeError: too far"),
        ]
        for what, source, expected in cases:
            with self.subTest(what):
                body = self.scratch.write("work/broken.js", source)
                out = self.scratch.path("work", "broken.docx")
                result = self.scratch.run(body, "-o", out)
                self.assertEqual(result.returncode, 2, result)
                self.assertEqual(result.stdout.decode().splitlines()[0], "RunTextA(%s) -> 0" % body)
                lines = self.error_lines(result)
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith("inkvane: " + body + expected), lines)

    def test_pageloom_scripts_and_the_bridge_name_their_own_lines(self):
        script = self.scratch.write("work/make.pageloom",
                                    "builder.CreateFile('docx');\nconst d = Api.GetDocument();\n"
                                    "d.Nothing();\n")
        result = self.scratch.run(script)
        self.assertEqual(result.returncode, 2, result)
        self.assertEqual(self.error_lines(result),
                         ["inkvane: %s:3:10: TypeError: d.Nothing is not a function. "
                          "(In 'd.Nothing()', 'd.Nothing' is undefined)" % script])

        # A table without rows fails inside the bridge, on the bridge's own line.
        with open(os.path.join(SOURCE_DIR, "scripts", "fromjson.js"), encoding="utf-8") as f:
            line = next(number for number, text in enumerate(f, 1) if "var nRows = rows.length" in text)
        source = self.scratch.write("work/table.json", '{"content": [{"type": "table"}]}')
        result = self.scratch.run("-i", source, "-o", self.scratch.path("work", "table.docx"))
        self.assertEqual(result.returncode, 2, result)
        lines = self.error_lines(result)
        self.assertEqual(len(lines), 2, lines)
        self.assertEqual(lines[0], 'warning: %s:1:14: content[0]: missing required key "rows"' % source)
        self.assertTrue(lines[1].startswith("inkvane: fromjson.js:%d:" % line), lines)


class LimitTest(ScratchTestCase):
    """A runaway script is stopped with one line and status 2; whatever the
    output path held before is left as it was."""

    def run_limited(self, source, env, mode="body"):
        script = self.scratch.write("work/runaway.js", source)
        out = self.scratch.path("work", "kept.docx")
        with open(out, "wb") as f:
            f.write(b"the earlier output")
        args = (script, "-o", out) if mode == "body" else (script,)

        def peak_limit():
            # A safety net far above the memory limit, in case it fails.
            resource.setrlimit(resource.RLIMIT_CPU, (120, 120))

        result = subprocess.run(self.scratch.command(*args), cwd=self.scratch.work_dir,
                                env=self.scratch.environment(env), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=180, preexec_fn=peak_limit)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"the earlier output")
        return script, out, result

    def test_an_endless_loop_stops_at_the_time_limit(self):
        script, out, result = self.run_limited(
            "let n = 0;\nfor (;;) { try { n++; } catch (e) {} }\n", {"INKVANE_SCRIPT_TIME_LIMIT": "2"})
        self.assertEqual(result.returncode, 2, result)
        self.assertEqual(result.stderr, b"inkvane: script stopped: time limit of 2 s reached\n")
        self.assertEqual(result.stdout.decode(),
                         "RunTextA(%s) -> 0\nSaveFile(%s) -> 7\n" % (script, out))

    def test_an_endless_allocation_stops_at_the_memory_limit(self):
        for mode in ("body", "pageloom"):
            with self.subTest(mode):
                before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
                script, out, result = self.run_limited(
                    "builder.CreateFile && 0;\nconst kept = [];\n"
                    "for (;;) kept.push(new Array(4096).fill(kept.length));\n",
                    {"INKVANE_SCRIPT_MEMORY_LIMIT": "512"}, mode)
                self.assertEqual(result.returncode, 2, result)
                self.assertEqual(result.stderr,
                                 b"inkvane: script stopped: memory limit of 512 MiB reached\n")
                first = ("RunTextA(%s) -> 0" if mode == "body" else "Run(%s) -> 0") % script
                self.assertEqual(result.stdout.decode().splitlines()[0], first)
                peak_mib = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
                if peak_mib > before / 1024:
                    self.assertLess(peak_mib, 1024)

    def test_engine_switches_from_the_environment_are_not_taken(self):
        # The engine would log every collection to standard error.
        body = self.scratch.write("work/garbage.js",
                                  "for (let i = 0; i < 200000; i++) ({a: [i, String(i)]});\n")
        result = self.scratch.run(body, "-o", self.scratch.path("work", "g.docx"),
                                  env={"JSC_logGC": "1", "JSC_useJIT": "false"})
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr, b"")

    @unittest.skipIf(sanitized_build(), "the sanitizer reserves more address space than any ceiling")
    def test_too_little_address_space_is_a_message_not_an_abort(self):
        source = self.scratch.write("work/one.json", '{"content": [{"type": "paragraph", "text": "hi"}]}')
        out = self.scratch.path("work", "one.docx")
        space = 4 << 30

        def ceiling():
            resource.setrlimit(resource.RLIMIT_AS, (space, space))

        result = subprocess.run(self.scratch.command("-i", source, "-o", out), cwd=self.scratch.work_dir,
                                env=self.scratch.environment(), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=120, preexec_fn=ceiling)
        self.assertEqual(result.returncode, 2, result)
        self.assertIn(b"inkvane: cannot start: cannot start the script engine: it needs 6144 MiB of "
                      b"address space and the process may have 4096 MiB\n", result.stderr)
        self.assertFalse(os.path.exists(out))

    def test_a_limit_that_is_no_number_is_reported_and_the_default_kept(self):
        body = self.scratch.write("work/quick.js", "const x = 1 + 1;\n")
        result = self.scratch.run(body, "-o", self.scratch.path("work", "q.docx"),
                                  env={"INKVANE_SCRIPT_TIME_LIMIT": "soon"})
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(result.stderr,
                         b"inkvane: INKVANE_SCRIPT_TIME_LIMIT='soon' is not a number of seconds; "
                         b"scripts run without a time limit\n")


if __name__ == "__main__":
    unittest.main()
