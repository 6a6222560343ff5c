/*
 * Runs the JSON document mode against the fixture's files, console and engine, and checks what
 * each of them recorded. A test sets the options or makes one part fail, hands a JSON text to
 * run(), then compares the exit status, the order of engine calls, the script and the console
 * lines. A normal-mode script is read from engine.scriptTexts; a template script is a file gone by
 * the end of the run, so it is caught in templateScript. Records add up over several runs in one
 * test and are cleared where a later check depends on them.
 */
#include "modes/modes.h"

#include <gtest/gtest.h>

#include "jsondoc/bridge_script.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "testing/mode_test.h"

namespace loomrun {
namespace {

class JsonDocumentTest : public ModeTest {
 protected:
  JsonDocumentTest() {
    // The temporary path ends with a separator, cut off here to add the directory itself;
    // scriptPath() relies on it being there.
    files.addDirectory(system.temporary.substr(0, system.temporary.size() - 1));
    options.inputPath = u"/data/doc.json";
    options.outputPath = u"/out/report.docx";
    // The template script as it stands when the engine runs it.
    engine.onRun = [this](const std::string& path) {
      // The mode deletes the script once Run returns, so the content must be copied during the
      // call. "<missing>" turns a Run on an absent file into a mismatch.
      templateScript = files.isFile(fromUtf8(path)) ? files.content(fromUtf8(path)) : "<missing>";
    };
  }

  std::string scriptPath() const {
    return toUtf8(system.temporary) + "pageloom_tpl_4711.pageloom";
  }

  // Stores the text at the current options.inputPath, so a changed path must be set before the
  // call.
  int run(const std::string& json) {
    files.addFile(options.inputPath, json);
    return runJsonDocumentMode(options, host);
  }

  // Holds the script of the last Run; a run that stops earlier leaves the previous text here.
  std::string templateScript;
};

TEST(BridgeScriptTest, IsOneTextEndingWithOneLineFeed) {
  std::string_view script = bridgeScriptText();
  // An ASSERT, because back() on an empty view would be undefined.
  ASSERT_GT(script.size(), 1000u);
  EXPECT_EQ(script.back(), '\n');
  EXPECT_EQ(script.find('\0'), std::string_view::npos);
  // Line ends are LF alone; on Windows, template mode converts the whole script to CR LF itself.
  EXPECT_EQ(script.find('\r'), std::string_view::npos);
  EXPECT_NE(script.find("function populateContent(doc, container, items)"), std::string_view::npos);
}

TEST_F(JsonDocumentTest, NormalModeRunsPreambleAndBridgeThenSaves) {
  const std::string json = "{\"content\": [{\"type\": \"paragraph\", \"text\": \"Hi\"}]}\n";
  EXPECT_EQ(run(json), 0);
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)",
                                 "CreateFile(docx)", "RunTextA", "SaveFile(docx,/out/report.docx,null)",
                                 "CloseFile", "Dispose", "destroy"}));
  ASSERT_EQ(engine.scriptTexts.size(), 1u);
  // The JSON's own final line feed is kept, so the closing ";" stands on a line by itself.
  EXPECT_EQ(engine.scriptTexts[0], "var __docJson = " + json + ";\n" + std::string(bridgeScriptText()));
  EXPECT_EQ(console.output, "RunTextA(fromjson.js) -> 1\nSaveFile(/out/report.docx) -> 0\n");
  EXPECT_EQ(console.error, "");
}

TEST_F(JsonDocumentTest, NormalModeSavesWhatWasBuiltAfterAFailedRun) {
  engine.runTextResult = false;
  // A failed script does not skip the save. SaveFile gives 0 here, yet the status is 2 because
  // both steps must succeed.
  EXPECT_EQ(run("{}"), 2);
  EXPECT_EQ(engine.calls[5], "SaveFile(docx,/out/report.docx,null)");
  EXPECT_EQ(engine.calls[6], "CloseFile");
  EXPECT_EQ(engine.calls[7], "Dispose");
  EXPECT_EQ(console.output, "RunTextA(fromjson.js) -> 0\nSaveFile(/out/report.docx) -> 0\n");

  engine.calls.clear();
  console.output.clear();
  engine.runTextResult = true;
  // The reverse case: the script succeeds and the save gives 5. The status is still 2; the code
  // itself appears only in the output line.
  engine.saveResult = 5;
  EXPECT_EQ(run("{}"), 2);
  EXPECT_EQ(console.output, "RunTextA(fromjson.js) -> 1\nSaveFile(/out/report.docx) -> 5\n");
}

TEST_F(JsonDocumentTest, NormalModeTypeIsTheOutputExtension) {
  // The type is lower-cased. A path without a dot gives an empty type, which normal mode passes on
  // as it is, while template mode puts "docx" in its place.
  const std::pair<std::u16string, std::string> cases[] = {
      {u"/out/REPORT.PDF", "pdf"}, {u"/out/noext", ""}, {u"/out.d/noext", "d/noext"}};
  for (const auto& [output, type] : cases) {
    // Without this, the indexes 3 and 5 below would still point at the first run's calls.
    engine.calls.clear();
    options.outputPath = output;
    run("{}");
    EXPECT_EQ(engine.calls[3], "CreateFile(" + type + ")");
    EXPECT_EQ(engine.calls[5], "SaveFile(" + type + "," + toUtf8(output) + ",null)");
  }
}

TEST_F(JsonDocumentTest, WarningsGoBeforeTheEngineAndStrictModeStopsThere) {
  const std::string json = "{\"content\": [{\"type\": \"paragraph\", \"text\": \"Hi\", \"colour\": \"#FF0000\"}]}";
  // Column 50 is the opening quote of "colour", counting from 1: the comma after "Hi" is at 48 and
  // the space at 49.
  const std::string warning =
      "warning: /data/doc.json:1:50: content[0]: unknown key \"colour\" (did you mean \"color\"?)\n";
  EXPECT_EQ(run(json), 0);
  EXPECT_EQ(console.error, warning);
  ASSERT_EQ(engine.scriptTexts.size(), 1u);
  EXPECT_EQ(engine.scriptTexts[0], "var __docJson = " + json + ";\n" + std::string(bridgeScriptText()));

  // Only "1" is strict.
  for (const std::u16string value : {u"0", u"", u"yes"}) {
    system.environment[u"LOOMRUN_STRICT_JSON"] = value;
    console.error.clear();
    EXPECT_EQ(run(json), 0);
    EXPECT_EQ(console.error, warning);
  }
  system.environment[u"LOOMRUN_STRICT_JSON"] = u"1";
  // Earlier runs left calls here; the check for an empty list needs a fresh start.
  engine.calls.clear();
  console.error.clear();
  console.output.clear();
  EXPECT_EQ(run(json), 1);
  EXPECT_EQ(console.error, warning + "LOOMRUN_STRICT_JSON=1: 1 warning about /data/doc.json, no document made\n");
  EXPECT_EQ(console.output, "");
  EXPECT_TRUE(engine.calls.empty());
  console.error.clear();
  // Strict mode is still on: a document without warnings is made as usual.
  EXPECT_EQ(run("{\"content\": []}"), 0);
  EXPECT_EQ(console.error, "");
}

TEST_F(JsonDocumentTest, UnreadableOrIllFormedJsonNeverReachesTheEngine) {
  options.inputPath = u"/data/missing.json";
  EXPECT_EQ(runJsonDocumentMode(options, host), 1);
  EXPECT_EQ(console.error, "cannot open JSON: /data/missing.json\n");

  options.inputPath = u"/data/doc.json";
  // In turn: no text, a comment, two trailing commas, two texts with something after the value,
  // and an unclosed object. The last names a template, but the syntax check comes before the
  // template lookup.
  const std::string bad[] = {"", "// note\n{}", "{\"a\": [1,]}", "{\"a\": 1,}", "{} var x = 1;", "{\"a\": 1};",
                             "{\"template\": \"t.docx\""};
  for (const std::string& text : bad) {
    console.error.clear();
    EXPECT_EQ(run(text), 1) << text;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(console.error.rfind("no valid JSON in /data/doc.json: ", 0), 0u) << console.error;
    EXPECT_NE(console.error.find(" (line 1, column "), std::string::npos) << console.error;
  }
  EXPECT_TRUE(engine.calls.empty());
  // Nothing but the reads.
  EXPECT_TRUE(files.operations.empty());
  // One read for each bad text; the failed open of missing.json is not counted.
  EXPECT_EQ(files.reads, static_cast<int>(std::size(bad)));
}

TEST_F(JsonDocumentTest, PreambleKeepsTheTextButEscapesLineSeparators) {
  // The literal is split before "b" because a hex escape takes in every hex digit that follows,
  // and "b" is one.
  const std::string json = "\xEF\xBB\xBF{\"content\": [{\"type\": \"paragraph\", \"text\": \"a\xE2\x80\xA8" "b\xE2\x80\xA9\"}]}";
  EXPECT_EQ(run(json), 0);
  ASSERT_EQ(engine.scriptTexts.size(), 1u);
  // The byte order mark passes through, while the raw bytes of U+2028 and U+2029 become
  // six-character escapes. JSON allows both raw inside strings; older JavaScript reads them as
  // line ends.
  const std::string expected = "var __docJson = \xEF\xBB\xBF{\"content\": [{\"type\": \"paragraph\", \"text\": \"a\\u2028b\\u2029\"}]};\n";
  EXPECT_EQ(engine.scriptTexts[0].substr(0, expected.size()), expected);

  // The file is read as text: CR LF line ends become LF.
  EXPECT_EQ(run("{\r\n\"content\": []\r\n}\r\n"), 0);
  // The 36 characters are the whole first statement: 16 up to the "{", then 20 through the line
  // feed after ";".
  EXPECT_EQ(engine.scriptTexts[1].substr(0, 36), "var __docJson = {\n\"content\": []\n}\n;\n");
}

TEST_F(JsonDocumentTest, ImagesAreInlinedBeforeTheScriptIsBuilt) {
  files.addFile(u"/pics/logo.png", "foo");
  EXPECT_EQ(run("{\"content\": [{\"type\": \"image\", \"src\" : \"/pics/logo.png\"}]}"), 0);
  ASSERT_EQ(engine.scriptTexts.size(), 1u);
  // The three bytes "foo" become the four characters "Zm9v". The rewritten member also loses the
  // space that stood before its colon.
  EXPECT_NE(engine.scriptTexts[0].find("{\"type\": \"image\", \"src\":\"data:image/png;base64,Zm9v\"}"),
            std::string::npos);
  EXPECT_EQ(console.error, "[image] inlined '/pics/logo.png' -> image/png;base64,... (3 -> 4 chars)\n");
}

TEST_F(JsonDocumentTest, TemplateModeRunsAScriptFileAndDeletesIt) {
  const std::string json = "{\"template\": \"forms/t.docx\", \"items\": []}";
  EXPECT_EQ(run(json), 0);
  // No CreateFile, SaveFile or CloseFile from the mode here: the script opens, saves and closes
  // the document itself.
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)",
                                 "Run(" + scriptPath() + ")", "Dispose", "destroy"}));
  // The relative template path is resolved against the directory of the JSON file, /data, not the
  // work directory.
  std::string expected = "builder.OpenFile(\"/data/forms/t.docx\", \"\");\n"
                         "var __docJson = " + json + ";\n" + std::string(bridgeScriptText()) + "\n" +
                         "builder.SaveFile(\"docx\", \"/out/report.docx\");\n"
                         "builder.CloseFile();\n";
#ifdef _WIN32
  expected = toCrLfLineEnds(expected);
#endif
  EXPECT_EQ(templateScript, expected);
  EXPECT_EQ(console.output, "Run(template script) -> 1\n");
  EXPECT_FALSE(files.isFile(fromUtf8(scriptPath())));

  engine.runResult = false;
  console.output.clear();
  // A failed Run gives 2, and the script file is removed all the same.
  EXPECT_EQ(run(json), 2);
  EXPECT_EQ(console.output, "Run(template script) -> 0\n");
  EXPECT_FALSE(files.isFile(fromUtf8(scriptPath())));
}

TEST_F(JsonDocumentTest, TemplateScriptEscapesPathsAndDefaultsTheType) {
  // Both the directory and the template name hold a quote and a backslash; each must come out
  // escaped, or the script's string literal would end early or change its meaning.
  options.inputPath = u"/data/in\"q\\/doc.json";
  // No dot in this path, so the type falls back to "docx"; the line feed must appear in the script
  // as a backslash and "n".
  options.outputPath = u"/out/new\nline";
  EXPECT_EQ(run(R"({"template": "t\"1\\.docx"})"), 0);
  // Line ends as the script reads them (the file is text: CR LF on Windows).
  templateScript = fromCrLfLineEnds(templateScript);
  EXPECT_EQ(templateScript.substr(0, templateScript.find('\n') + 1),
            "builder.OpenFile(\"/data/in\\\"q\\\\/t\\\"1\\\\.docx\", \"\");\n");
  EXPECT_NE(templateScript.find("builder.SaveFile(\"docx\", \"/out/new\\nline\");\nbuilder.CloseFile();\n"),
            std::string::npos);

  // An input path without a directory leaves the template path as written. The type is lower-cased
  // below, but the output path keeps its capitals.
  options.inputPath = u"doc.json";
  options.outputPath = u"/out/report.PDF";
  run(R"({"template": "t.docx"})");
  templateScript = fromCrLfLineEnds(templateScript);
  EXPECT_EQ(templateScript.substr(0, templateScript.find('\n') + 1), "builder.OpenFile(\"t.docx\", \"\");\n");
  EXPECT_NE(templateScript.find("builder.SaveFile(\"pdf\", \"/out/report.PDF\");\n"), std::string::npos);
}

TEST_F(JsonDocumentTest, TheFirstTemplateKeyAnywhereDecidesTheMode) {
  // The key is found inside "meta" as well, and the absolute path is used unchanged.
  run(R"({"meta": {"template": "/nested.docx"}, "content": []})");
  EXPECT_EQ(templateScript.substr(0, 32), "builder.OpenFile(\"/nested.docx\",");

  // An empty string, a value that is not a string and an absent key all yield an empty template
  // path, which means normal mode.
  const std::string normal[] = {R"({"template": ""})", R"({"template": 5})", R"({"template": true})", "{}"};
  for (const std::string& json : normal) {
    engine.calls.clear();
    run(json);
    EXPECT_EQ(engine.calls[3], "CreateFile(docx)") << json;
  }
}

TEST_F(JsonDocumentTest, UnwritableTemplateScriptEndsTheRun) {
  files.failures.insert({"write", fromUtf8(scriptPath())});
  EXPECT_EQ(run(R"({"template": "/t.docx"})"), 1);
  EXPECT_EQ(console.error, "cannot write temp script: " + scriptPath() + "\n");
  // The engine starts before the script is written, so it must still be shut down; there is no Run
  // between.
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)",
                                 "Dispose", "destroy"}));
  EXPECT_FALSE(files.isFile(fromUtf8(scriptPath())));
}

TEST_F(JsonDocumentTest, TemplateScriptCutShortByAFullDiskIsNotRunAndNotLeft) {
  // With 0 nothing can be written; with 100 the script is cut short, as the bridge alone is over
  // 1000 characters.
  for (std::size_t space : {std::size_t{0}, std::size_t{100}}) {
    SCOPED_TRACE("space " + std::to_string(space));
    files.spaceLeft = space;
    engine.calls.clear();
    console.error.clear();
    EXPECT_EQ(run(R"({"template": "/t.docx"})"), 1);
    EXPECT_EQ(console.error, "cannot write temp script: " + scriptPath() + "\n");
    // The five are the three start-up calls, Dispose and destroy.
    EXPECT_EQ(engine.calls.size(), 5u);  // no Run
    EXPECT_FALSE(files.isFile(fromUtf8(scriptPath())));
  }
}

TEST_F(JsonDocumentTest, EngineThatCannotStartEndsWithTwo) {
  engine.initializeResult = false;
  EXPECT_EQ(run("{}"), 2);
  // After a failed Initialize nothing is constructed, so there is nothing to dispose of or
  // destroy.
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)"}));
}

}  // namespace
}  // namespace loomrun
