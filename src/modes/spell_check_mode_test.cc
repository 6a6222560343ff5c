/*
 * Runs the spell check mode from its options to its report over fakes for files, engine,
 * dictionaries and system. A document's text reaches the check through the engine's save hook,
 * which writes documentText to the path the mode asks for; plain text inputs come straight from
 * the fake file system. The library keeps a log for each dictionary handle it makes, so tests can
 * tell which were made, which words they were taught and when they were destroyed.
 */
#include "modes/modes.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "spell/spell_report.h"
#include "testing/fake_dictionary.h"
#include "testing/fake_engine.h"
#include "testing/fake_process_runner.h"
#include "testing/fake_system.h"
#include "testing/virtual_file_system.h"

namespace loomrun {
namespace {

using Strings = std::vector<std::string>;

// The test's paths with the platform's separator.
std::string native(std::string path) {
  for (char& c : path) {
    if (c == '/') c = static_cast<char>(kPathSeparator);
  }
  return path;
}

// These serve both as files that must exist and as keys into the fake library, so they have to
// equal the paths the mode builds from the editor path /suite.
const std::string kEnglishAffix = native("/suite/dictionaries/en_US/en_US.aff");
const std::string kRussianAffix = native("/suite/dictionaries/ru_RU/ru_RU.aff");
const std::u16string kTextPath = u"/tmp/spell_4711.txt";

class SpellCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The affix files can be empty: they only have to be found, while the words come from
    // library.languages.
    fileSystem.addFile(fromUtf8(kEnglishAffix), "");
    fileSystem.addFile(fromUtf8(kRussianAffix), "");
    fileSystem.addDirectory(u"/tmp");
    system.temporary = u"/tmp/";
    // The first list holds the accepted words, the second gives the suggestions for a misspelled
    // one.
    library.languages[kEnglishAffix] = {{"Hello", "world"}, {{"wrld", {"world", "weld"}}}, {}};
    library.languages[kRussianAffix] = {{"мир"}, {{"мирр", {"мир", "мирра"}}}, {}};
    options.inputPath = u"report.docx";
    options.editorPath = fromUtf8(native("/suite"));
    options.workDirectory = u"/work";
    // The file is not created here, so most runs go without an ignore list, which is no failure.
    options.ignoreListPath = fromUtf8(native("/exe/grammar_ignore.txt"));
    // Stands in for the engine's plain text export. It reads documentText at the time of the save,
    // so a test can change the text after SetUp.
    engine.onSave = [this](const std::string&, const std::string& path) {
      fileSystem.addFile(fromUtf8(path), documentText);
    };
  }

  int run(unsigned cores = 1) {
    system.cores = cores;
    return runSpellCheckMode(options, host);
  }

  // The affix path of each handle in the order they were made, over all runs of the test.
  Strings createdAffixes() const {
    Strings affixes;
    for (auto& [affix, log] : library.made()) affixes.push_back(affix);
    return affixes;
  }

  VirtualFileSystem fileSystem;
  FakeProcessRunner processRunner;
  RecordingConsole console;
  FakeEngine engine;
  FakeSpellLibrary library;
  FakeSystem system;
  // Declared after the fakes it is built from, so they are constructed before it and destroyed
  // after it.
  Host host{fileSystem, processRunner, console, system, engine, library};
  RunOptions options;
  std::string documentText = "Hello wrld\nмирр world\n";
};

TEST_F(SpellCheckTest, DocumentTextComesFromOneEngineSessionAndIsDeleted) {
  // The extension is compared in lower case, but OpenFile gets the name as written.
  options.inputPath = u"Report.DOCX";
  EXPECT_EQ(run(), 0);
  // Here destroy comes before Dispose, because a finished extraction calls endPageloomFirst. A
  // failed open returns before that call and shows the opposite order.
  EXPECT_EQ(engine.calls, (Strings{"Initialize(/work)", "construct",
                                   "SetProperty(--work-directory,/work)", "OpenFile(Report.DOCX,)",
                                   "SaveFile(69,/tmp/spell_4711.txt,null)", "CloseFile", "destroy",
                                   "Dispose"}));
  EXPECT_EQ(console.output, formatSpellReport({{1, 7, "wrld", {"world", "weld"}},
                                               {2, 1, "мирр", {"мир", "мирра"}}}));
  EXPECT_EQ(console.error, "");
  EXPECT_FALSE(fileSystem.isFile(kTextPath));
  EXPECT_EQ(fileSystem.operations.back(), "delete /tmp/spell_4711.txt");
  EXPECT_EQ(createdAffixes(), (Strings{kEnglishAffix, kRussianAffix}));
  // Both handles released, the Cyrillic one first.
  auto made = library.made();
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(made[0].second->destroyed);
  EXPECT_TRUE(made[1].second->destroyed);
  // The slots are released in the reverse of the order they were loaded in.
  EXPECT_LT(made[1].second->destroyedOrder, made[0].second->destroyedOrder);
}

TEST_F(SpellCheckTest, OnlyOfficeAndWebExtensionsGoThroughTheEngine) {
  // The last extension of the file name decides: a.docx.txt is plain text, and dir.docx/notes has
  // no extension because the dot belongs to the directory.
  struct Case {
    std::u16string input;
    bool engine;
  } cases[] = {{u"a.docx", true},  {u"a.doc", true},       {u"a.odt", true},
               {u"a.html", true},  {u"a.HTM", true},       {u"a.docm", true},
               {u"a.DOTX", true},  {u"a.dotm", true},      {u"a.dot", false},
               {u"a.xlsm", false}, {u"notes.TXT", false},
               {u"notes.rtf", false}, {u"notes", false},   {u"a.docx.txt", false},
               {u"dir.docx/notes", false}};
  for (const Case& c : cases) {
    engine.calls.clear();
    console.output.clear();
    options.inputPath = c.input;
    // The input file and the text the engine saves hold the same word, so the report is equal on
    // both routes and just the engine's calls tell them apart.
    fileSystem.addFile(c.input, "wrld");
    documentText = "wrld";
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(!engine.calls.empty(), c.engine) << toUtf8(c.input);
    EXPECT_EQ(console.output, formatSpellReport({{1, 1, "wrld", {"world", "weld"}}}))
        << toUtf8(c.input);
  }
}

TEST_F(SpellCheckTest, DocumentThatCannotBeOpened) {
  engine.openResult = 3;
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(console.error, "OpenFile failed (3): report.docx\n");
  EXPECT_EQ(console.output, "");
  // Without an open document there is no CloseFile, yet the session is still taken down.
  EXPECT_EQ(engine.calls, (Strings{"Initialize(/work)", "construct",
                                   "SetProperty(--work-directory,/work)", "OpenFile(report.docx,)",
                                   "Dispose", "destroy"}));
  // The dictionaries are loaded after the text is extracted, so a failed extraction never reaches
  // the library.
  EXPECT_TRUE(library.calls().empty());
}

TEST_F(SpellCheckTest, TextThatTheEngineCannotSaveIsAFailureNotACleanReport) {
  documentText = "wrld\n";
  engine.saveResult = 5;
  // A failed save ends with 2, a failed open with 1.
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(console.error, "SaveFile failed (5): " + toUtf8(kTextPath) + "\n");
  EXPECT_EQ(console.output, "");
  EXPECT_FALSE(fileSystem.isFile(kTextPath));
  EXPECT_TRUE(library.calls().empty());
}

TEST_F(SpellCheckTest, EngineThatCannotBeBoundEndsWithTwo) {
  engine.initializeResult = false;
  EXPECT_EQ(run(), 2);
  EXPECT_EQ(engine.calls, Strings{"Initialize(/work)"});
  EXPECT_EQ(console.output, "");
}

TEST_F(SpellCheckTest, MissingPrimaryDictionaryEndsWithOneAndDeletesTheText) {
  // The text has already been extracted when this dictionary is found missing, so the early return
  // must still delete the scratch file.
  options.grammarLang = u"de_DE";
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(console.error, "Dictionary not found: " + native("/suite/dictionaries/de_DE/de_DE.aff") + "\n");
  EXPECT_EQ(console.output, "");
  EXPECT_FALSE(fileSystem.isFile(kTextPath));
}

TEST_F(SpellCheckTest, FailedPrimaryLoadIsTheOnlyMessage) {
  // ru_RU is not tried when the primary language fails.
  for (bool russianPresent : {true, false}) {
    console.error.clear();
    fileSystem.deleteFile(fromUtf8(kEnglishAffix));
    if (!russianPresent) fileSystem.deleteFile(fromUtf8(kRussianAffix));
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(console.error, "Dictionary not found: " + kEnglishAffix + "\n");
    EXPECT_EQ(console.output, "");
    for (auto& [affix, log] : library.made()) EXPECT_TRUE(log->destroyed) << affix;
  }
}

TEST_F(SpellCheckTest, LibraryThatCannotBeBoundEndsWithOneAndDeletesTheText) {
  library.bindResult = false;
  EXPECT_EQ(run(), 1);
  // The library's own error text is the whole message, with just a line end added.
  EXPECT_EQ(console.error, toUtf8(library.bindError) + "\n");
  EXPECT_EQ(console.output, "");
  EXPECT_FALSE(fileSystem.isFile(kTextPath));
}

TEST_F(SpellCheckTest, MissingRussianDictionaryWarnsAndSkipsCyrillicWords) {
  library.languages.erase(kRussianAffix);
  fileSystem.deleteFile(fromUtf8(kRussianAffix));
  documentText = "мирр wrld Мирр\n";
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.error,
            "Dictionary not found: " + kRussianAffix + "\n"
            "Warning: ru_RU dictionary not found, Cyrillic words will be skipped\n");
  // The skipped мирр still counts towards the column: its four letters and the space put wrld at
  // 6. Counted in UTF-8 bytes it would be 10.
  EXPECT_EQ(console.output, formatSpellReport({{1, 6, "wrld", {"world", "weld"}}}));
}

TEST_F(SpellCheckTest, NamedLanguageChecksEveryWordAgainstItAlone) {
  // Naming a language turns the Russian dictionary off, even when the name equals the default. So
  // мирр is asked of the English one, which has no suggestions for it, and no warning is written.
  options.grammarLang = u"en_US";
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(createdAffixes(), Strings{kEnglishAffix});
  EXPECT_EQ(console.error, "");
  EXPECT_EQ(console.output,
            formatSpellReport({{1, 7, "wrld", {"world", "weld"}}, {2, 1, "мирр", {}}}));
}

TEST_F(SpellCheckTest, UnreadablePlainTextInputFailsWithoutAReport) {
  // Plain text skips the engine, so the mode itself must notice that the input cannot be opened;
  // that gives 1.
  options.inputPath = u"/nowhere/notes.txt";
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(console.error, "cannot open input: /nowhere/notes.txt\n");
}

TEST_F(SpellCheckTest, EngineThatWritesNoTextGivesTheEmptyReportNotAnOldFile) {
  // A leftover at the very path of the scratch file. With the hook removed the engine reports a
  // good save but writes nothing, so wrld would appear in the report if the old content were still
  // there.
  fileSystem.addFile(kTextPath, "wrld left by an earlier process\n");
  engine.onSave = nullptr;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(console.output, "[\n]\n");
  EXPECT_FALSE(fileSystem.isFile(kTextPath));
}

// Ignore words reach both dictionaries and every handle of the suggestion
// threads; the report is the same with one core and with several.
TEST_F(SpellCheckTest, IgnoreWordsReachEveryHandle) {
  // The list mixes CR LF and LF and has an empty line; the words taught below carry no CR, and the
  // empty line adds none.
  fileSystem.addFile(fromUtf8(native("/exe/grammar_ignore.txt")), "wrld\r\nмирр\n\nextra\n");
  documentText = "wrld мирр";
  // Thirty different misspellings: 0 gives typoaxa, 25 gives typozxa, and from 26 on the last
  // letter moves to b, as in typoaxb.
  for (int i = 0; i < 30; ++i) documentText += " typo" + std::string(1, 'a' + i % 26) + "x" +
                                                std::string(1, 'a' + i / 26);
  documentText += "\n";
  library.languages[kEnglishAffix].suggestDelay = std::chrono::milliseconds(2);
  ASSERT_EQ(run(1), 0);
  std::string oneCore = console.output;
  EXPECT_EQ(oneCore.find("wrld"), std::string::npos);
  EXPECT_EQ(oneCore.find("мирр"), std::string::npos);
  EXPECT_NE(oneCore.find("typoaxa"), std::string::npos);

  console.output.clear();
  // The log still holds the handles of the first run, so the second is measured from here.
  std::size_t before = library.made().size();
  ASSERT_EQ(run(4), 0);
  EXPECT_EQ(console.output, oneCore);
  auto made = library.made();
  // A run makes two handles for the check itself, one per language; more than two new ones must
  // include those of the suggestion threads.
  EXPECT_GT(made.size(), before + 2);  // worker handles were made
  // Covers both runs and both languages: each handle is taught the whole list in file order,
  // whatever alphabet a word is in.
  for (std::size_t i = 0; i < made.size(); ++i) {
    EXPECT_EQ(made[i].second->added, (Strings{"wrld", "мирр", "extra"})) << i;
    EXPECT_TRUE(made[i].second->destroyed) << i;
  }
}

// Words are asked composed, with ligatures spelt out; ignore words written
// with marks or ligatures are taught in that form, so they are accepted
// however the text writes them.
TEST_F(SpellCheckTest, IgnoreWordsAreTaughtInTheFormWordsAreAskedIn) {
  // The list has é as e with a combining acute, fi as one ligature, and й as и with a combining
  // breve.
  fileSystem.addFile(fromUtf8(native("/exe/grammar_ignore.txt")),
                     "cafe\u0301\nClassi\uFB01cation\n\u043C\u0438\u0440\u0438\u0306\n");
  documentText = "caf\u00E9 cafe\u0301 Classification Classi\uFB01cation "
                 "\u043C\u0438\u0440\u0439 \u043C\u0438\u0440\u0438\u0306 wrle\u0301\n";
  ASSERT_EQ(run(), 0);
  // Columns count the characters as written. The six words before take 4, 5, 14, 13, 4 and 5
  // characters and a space each, 51 in all, so the last one starts at 52; composed and spelt out,
  // it would start at 51. The word is also reported with its combining mark kept.
  EXPECT_EQ(console.output, formatSpellReport({{1, 52, "wrle\u0301", {}}}));
  for (auto& [affix, log] : library.made()) {
    EXPECT_EQ(log->added, (Strings{"caf\u00E9", "Classification", "\u043C\u0438\u0440\u0439"}))
        << affix;
  }
}

// Runs out of memory while reading the text to check.
class ExhaustedFileSystem : public VirtualFileSystem {
 public:
  bool readFile(const std::u16string& path, std::string& content) override {
    // Other files are read as usual, so the failure comes after the dictionary has been loaded.
    if (path == u"notes.txt") throw std::bad_alloc();
    return VirtualFileSystem::readFile(path, content);
  }
};

TEST(SpellCheckMemoryTest, TextTooBigToHoldFailsWithOneAndReleasesTheDictionaries) {
  ExhaustedFileSystem fileSystem;
  fileSystem.addFile(fromUtf8(kEnglishAffix), "");
  // The file must exist, because the mode tries to open the input before it loads a dictionary.
  fileSystem.addFile(u"notes.txt", "Hello wrld\n");
  FakeProcessRunner processRunner;
  RecordingConsole console;
  FakeEngine engine;
  FakeSpellLibrary library;
  library.languages[kEnglishAffix] = {{"Hello"}, {}, {}};
  FakeSystem system;
  Host host{fileSystem, processRunner, console, system, engine, library};
  RunOptions options;
  options.inputPath = u"notes.txt";
  // A named language means a single dictionary, hence the one handle expected below.
  options.grammarLang = u"en_US";
  options.editorPath = fromUtf8(native("/suite"));
  options.ignoreListPath = fromUtf8(native("/exe/grammar_ignore.txt"));

  EXPECT_EQ(runSpellCheckMode(options, host), 1);
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(console.error, "not enough memory to check notes.txt\n");
  auto made = library.made();
  ASSERT_EQ(made.size(), 1u);
  // The exception skips the explicit release at the end of the check, so the handle is freed by
  // its owner as the stack unwinds.
  EXPECT_TRUE(made[0].second->destroyed);
}

}  // namespace
}  // namespace loomrun
