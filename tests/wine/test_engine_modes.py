"""Engine-using modes of the Windows build against the recording engine
library inkvane.dll, which is found through the PATH that start-up extends:
JSON generation (normal and template mode), a pageloom script, and a script
body whose HTML output goes through a temporary native file and the
converter."""
import json
import os
import re
import unittest

from wine_harness import WineTestCase, unix_path, windows_path


class EngineModesTest(WineTestCase):
    def setUp(self):
        super().setUp()
        self.scratch.install_converter()
        self.scratch.install_engine()
        self.exe = windows_path(self.scratch.exe_dir)

    def engine_start(self):
        return ["Initialize(%s)" % self.exe, "Create",
                "SetProperty(--work-directory,%s)" % self.exe]

    def test_json_document_normal_mode(self):
        s = self.scratch
        document = '{"content": [{"type": "paragraph", "text": "caf\u00e9 \u043c\u0438\u0440"}]}'
        s.write("work/doc.JSON", document)
        result = s.run("-i", "doc.JSON", "-o", "out.docx")
        output = windows_path(s.path("work", "out.docx"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.stdout.decode("utf-8"),
                         "RunTextA(fromjson.js) -> 1\nSaveFile(%s) -> 0\n" % output)
        calls = s.engine_calls()
        script = s.read("engine.log.text")
        self.assertEqual(calls, self.engine_start() + [
            "CreateFile(docx)", "RunTextA(%d)" % len(script),
            "SaveFile(docx,%s,null)" % output, "CloseFile", "Dispose", "Destroy"])
        self.assertTrue(script.startswith(
            b"var __docJson = " + document.encode("utf-8") + b";\n"), script[:80])
        self.assertIn(b"function", script)
        # The recording engine saves the script text it ran.
        self.assertEqual(s.read("work/out.docx"), script)

    def test_json_document_inlines_images_named_by_windows_paths(self):
        s = self.scratch
        picture = s.write("pics/\u043a\u0430\u0440\u0442\u0430 1.PNG", b"\x89PN")
        named = windows_path(picture)
        document = json.dumps({"content": [
            {"type": "image", "src": named},
            {"type": "image", "src": named + ".missing"}]}, ensure_ascii=False)
        s.write("work/doc.json", document)
        result = s.run("-i", "doc.json", "-o", "out.docx")
        self.assertEqual(result.returncode, 0, result.stderr)
        script = s.read("engine.log.text")
        # The white space after the key goes with the rewrite.
        self.assertTrue(b'"src":"data:image/png;base64,iVBO"}' in script)
        kept = '"src":' + json.dumps(named + ".missing", ensure_ascii=False)
        self.assertTrue(kept.encode("utf-8") in script)
        self.assertEqual(
            result.stderr,
            ("[image] inlined '%s' -> image/png;base64,... (3 -> 4 chars)\n" % named)
            .encode("utf-8") +
            ("[image] cannot read '%s.missing' " % named).encode("utf-8") +
            b"\x97 keeping path as-is\n")

    def test_json_document_template_mode(self):
        s = self.scratch
        s.write("work/doc.json", json.dumps({"template": "t.docx", "content": []}))
        result = s.run("-i", windows_path(s.path("work", "doc.json")), "-o", "out.docx")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"Run(template script) -> 1\n")
        calls = s.engine_calls()
        self.assertEqual(calls[:3], self.engine_start())
        run = re.fullmatch(r"Run\((.*\\pageloom_tpl_\d+\.pageloom)\)", calls[3])
        self.assertIsNotNone(run, calls)
        self.assertEqual(calls[4:], ["Dispose", "Destroy"])
        self.assertFalse(os.path.exists(unix_path(run.group(1))))
        script = s.read("engine.log.run")
        escaped_template = windows_path(s.path("work", "t.docx")).replace("\\", "\\\\")
        escaped_output = windows_path(s.path("work", "out.docx")).replace("\\", "\\\\")
        self.assertTrue(script.startswith(
            ('builder.OpenFile("%s", "");\r\nvar __docJson = ' % escaped_template).encode("utf-8")))
        self.assertTrue(script.endswith(
            ('builder.SaveFile("docx", "%s");\r\nbuilder.CloseFile();\r\n'
             % escaped_output).encode("utf-8")))
        self.assertNotIn(b"\n", script.replace(b"\r\n", b""))

    def test_pageloom_script_runs_the_path_as_given(self):
        s = self.scratch
        s.write("work/build.pageloom", "builder.CloseFile();")
        for run_result, status in (("1", 0), ("0", 2)):
            with self.subTest(run_result=run_result):
                os.makedirs(s.path("w dir"), exist_ok=True)
                if os.path.exists(s.engine_log):
                    os.remove(s.engine_log)
                result = s.run("build.pageloom", "-w", windows_path(s.path("w dir")),
                               env={"LOOMRUN_TEST_ENGINE_RUN": run_result})
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(result.stdout,
                                 ("Run(build.pageloom) -> %s\n" % run_result).encode("utf-8"))
                work = windows_path(s.path("w dir"))
                self.assertEqual(s.engine_calls(), [
                    "Initialize(%s)" % work, "Create", "SetProperty(--work-directory,%s)" % work,
                    "Run(build.pageloom)", "Dispose", "Destroy"])

    def test_script_body_html_output_is_converted_from_a_temporary_native_file(self):
        s = self.scratch
        s.write("work/body.js", b"Api.GetDocument();\r\nvar x = 1;\r\n")
        s.write("work/in.xls", b"sheet")
        result = s.run("body.js", "-i", "in.xls", "-o", "page.HTML")
        output = windows_path(s.path("work", "page.HTML"))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.decode("utf-8").splitlines()
        self.assertEqual(lines[0], "RunTextA(body.js) -> 1")
        saved = re.fullmatch(r"SaveFile\((.*\\morphex_\d+\.xlsx)\) -> 0", lines[1])
        self.assertIsNotNone(saved, lines)
        temporary = saved.group(1)
        # Read in text mode (CR LF became LF), with the closing comment that
        # names the script in the engine's error messages.
        body = b"Api.GetDocument();\nvar x = 1;\n\n//# sourceURL=body.js\n"
        self.assertEqual(s.engine_calls(), self.engine_start() + [
            "OpenFile(in.xls,)", "RunTextA(%d)" % len(body), "SaveFile(xlsx,%s,null)" % temporary,
            "CloseFile", "Dispose", "Destroy"])
        [record] = s.converter_records()
        self.assertEqual(record["command_line"],
                         '"%s\\morphex.exe" "%s" "%s"' % (self.exe, temporary, output))
        self.assertEqual(s.read("work/page.HTML"), body)
        self.assertFalse(os.path.exists(unix_path(temporary)))

    def test_engine_library_in_the_current_directory_is_not_loaded(self):
        s = self.scratch
        s.write("work/inkvane.dll", b"planted, not a library")
        s.write("work/build.pageloom", "")
        result = s.run("build.pageloom")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"Run(build.pageloom) -> 1\n")
        self.assertIn("Run(build.pageloom)", s.engine_calls())

    def test_missing_engine_library_fails_with_two(self):
        s = self.scratch
        os.remove(os.path.join(s.suite_dir, "inkvane.dll"))
        s.write("work/build.pageloom", "")
        result = s.run("build.pageloom")
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"inkvane.dll", result.stderr)
        self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    unittest.main()
