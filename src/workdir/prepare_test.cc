/*
 * Runs prepareWorkDirectory on small disks built in memory, and on POSIX also in a real scratch
 * directory, then compares the files left in the target directory and the messages printed with
 * what is expected. The tests share a suite with a converter, its `empty` folder and a native
 * script, and vary one condition: targets that already exist, an operation made to fail, read-only
 * sources or a disk that fills up. Injected failures are matched by destination path, so the tests
 * must build the same temporary names, with this process's id, as the code under test. filesEqual
 * is also tested on its own.
 */
#include "workdir/prepare.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "testing/fake_system.h"
#include "testing/virtual_file_system.h"
#include "workdir/engine_config.h"

namespace loomrun {
namespace {

// Turns a path written with "/" into the platform's form, which is what the code under test takes;
// N gives that same path as the UTF-8 found in messages and recorded operations.
std::u16string P(const std::string& path) { return testPath(path); }

std::string N(const std::string& path) { return toUtf8(P(path)); }

// The processes that exist: only this one.
FakeSystem& thisProcessOnly() {
  // One object is shared by the tests that call this, so nothing may be added to its running set
  // here. A test that needs another live process makes its own FakeSystem.
  static FakeSystem system;
  return system;
}

// The name this process gives a file or folder while it makes it.
std::string temporaryOf(const std::string& name) {
  // Must agree with the form temporaryPathBeside gives, or an injected failure would match
  // nothing. With process id 123, "empty" becomes ".empty.123.tmp".
  return "." + name + "." + std::to_string(processId()) + ".tmp";
}

const std::string kConverter = toUtf8(converterFileName());
const std::string kNativeSource = "/suite/editors/vellum/common/Native/nimbet.js";
// The source has LF line ends and the patched text CR LF, because patching converts the whole text
// and not just the line it changes.
const std::string kNative = "function NativeOpenFileData(t,i,n,e){return e;}\nvar x;\n";
const std::string kPatchedNative =
    "function NativeOpenFileData(t,i,n,e){e=e||{};return e;}\r\nvar x;\r\n";

class PrepareTest : public ::testing::Test {
 protected:
  // The suite holds a source for each of the three copied items; Inkvane.config needs none, as its
  // text is made from the editor path alone. The hidden file and the nested folder make the tree
  // copy deal with more than plain files at one level.
  void SetUp() override {
    files.addDirectory(P("/exe"));
    files.addFile(P("/suite/converter/" + kConverter), "converter v2");
    files.addFile(P("/suite/converter/empty/template.docx"), "T");
    files.addFile(P("/suite/converter/empty/.hidden"), "H");
    files.addFile(P("/suite/converter/empty/sub/deep.bin"), "D");
    files.addFile(P(kNativeSource), kNative);
  }
  void prepare() { prepareWorkDirectory(P("/exe"), P("/suite"), files, console, thisProcessOnly()); }
  // Looks for a recorded "copy <from> -> <to>" whose end matches `to`. A caller that puts " -> "
  // in front pins the whole destination; without it, a longer destination with the same ending
  // matches too.
  bool copied(const std::string& to) {
    return std::any_of(files.operations.begin(), files.operations.end(), [&](const std::string& op) {
      // rfind with position 0 tests only the start of the string. The size check comes before
      // compare because op.size() - to.size() would wrap around for an operation shorter than
      // `to`.
      return op.rfind("copy ", 0) == 0 && op.size() >= to.size() &&
             op.compare(op.size() - to.size(), to.size(), to) == 0;
    });
  }

  VirtualFileSystem files;
  RecordingConsole console;
};

TEST_F(PrepareTest, FreshDirectoryGetsEverythingWithoutMessages) {
  prepare();
  EXPECT_EQ(console.error, "");
  EXPECT_EQ(files.content(P("/exe/" + kConverter)), "converter v2");
  EXPECT_EQ(files.content(P("/exe/empty/template.docx")), "T");
  EXPECT_EQ(files.content(P("/exe/empty/.hidden")), "H");
  EXPECT_EQ(files.content(P("/exe/empty/sub/deep.bin")), "D");
  EXPECT_EQ(files.content(P("/exe/nimbet.js")), kPatchedNative);
  EXPECT_EQ(files.content(P("/exe/Inkvane.config")), toCrLfLineEnds(engineConfigText(P("/suite"))));
  // The converter and the native script reach their names only by a rename.
  EXPECT_FALSE(copied(" -> " + N("/exe/" + kConverter)));
  EXPECT_FALSE(copied(" -> " + N("/exe/nimbet.js")));
  std::vector<DirectoryEntry> entries;
  // The four are the converter, Inkvane.config, empty and nimbet.js; a fifth entry would be a
  // temporary that was not renamed or removed.
  ASSERT_TRUE(files.listDirectory(P("/exe"), entries));
  EXPECT_EQ(entries.size(), 4u);  // no temporary file is left behind
}

TEST_F(PrepareTest, IdenticalConverterIsLeftAlone) {
  files.addFile(P("/exe/" + kConverter), "converter v2");
  prepare();
  EXPECT_FALSE(copied(N("/exe/.") + kConverter));
  EXPECT_EQ(console.error, "");
}

TEST_F(PrepareTest, ConverterDifferingInOneByteIsReplaced) {
  // Both contents are 12 bytes long, so the size check in filesEqual cannot tell them apart and
  // the difference has to be found in the bytes.
  files.addFile(P("/exe/" + kConverter), "converter v1");
  prepare();
  EXPECT_EQ(files.content(P("/exe/" + kConverter)), "converter v2");
}

TEST_F(PrepareTest, MissingSourcesAreReportedAndOldCopiesStay) {
  VirtualFileSystem bare;
  bare.addFile(P("/exe/" + kConverter), "old");
  prepareWorkDirectory(P("/exe"), P("/nowhere"), bare, console, thisProcessOnly());
  // The messages come in the order of the steps: converter, folder, script. The configuration step
  // lies between the first two and prints nothing, since it never looks at whether the editor path
  // exists.
  EXPECT_EQ(console.error, "[setup] source not found: " + N("/nowhere/converter/" + kConverter) +
                               "\n[setup] source not found: " + N("/nowhere/converter/empty") +
                               "\n[setup] source not found: " +
                               N("/nowhere/editors/vellum/common/Native/nimbet.js") + "\n");
  EXPECT_EQ(bare.content(P("/exe/" + kConverter)), "old");
  EXPECT_TRUE(bare.isFile(P("/exe/Inkvane.config")));
  EXPECT_FALSE(bare.exists(P("/exe/empty")));
}

TEST_F(PrepareTest, FailedConverterCopyNamesTheFileAndLeavesNothingHalfWritten) {
  files.addFile(P("/exe/" + kConverter), "old");
  for (const char* operation : {"copy", "rename"}) {
    // Each round starts from a fresh copy of the prepared disk, so the failure of the first round
    // does not carry over into the second.
    VirtualFileSystem copy = files;
    RecordingConsole messages;
    // A failure is matched by the operation's destination: the copy goes to the temporary name,
    // the rename to the final one. The two rounds thus stop the replacement before and after the
    // temporary file is complete.
    std::u16string target = std::string(operation) == "copy"
                                ? P("/exe/." + kConverter + "." + std::to_string(processId()) + ".tmp")
                                : P("/exe/" + kConverter);
    copy.failures.emplace(operation, target);
    prepareWorkDirectory(P("/exe"), P("/suite"), copy, messages, thisProcessOnly());
    EXPECT_EQ(messages.error, "[setup] failed to copy " + kConverter + " (error 5)\n") << operation;
    EXPECT_EQ(copy.content(P("/exe/" + kConverter)), "old");
    std::vector<DirectoryEntry> entries;
    copy.listDirectory(P("/exe"), entries);
    // The old converter, Inkvane.config, empty and nimbet.js make four, so the temporary converter
    // is gone and the steps after the failed one were still carried out.
    EXPECT_EQ(entries.size(), 4u) << operation;
  }
}

TEST_F(PrepareTest, ExistingEmptyFolderAndNativeScriptAreNeverRefreshed) {
  // One unrelated file is enough to make the folder exist. prepareConverterFolder asks only
  // whether `empty` is there, not what it holds, so template.docx is not added to it.
  files.addFile(P("/exe/empty/partial"), "P");
  files.addFile(P("/exe/nimbet.js"), "old script");
  prepare();
  EXPECT_FALSE(files.exists(P("/exe/empty/template.docx")));
  EXPECT_EQ(files.content(P("/exe/nimbet.js")), "old script");
  EXPECT_EQ(console.error, "");
}

// The folder is copied under a temporary name and renamed into place whole:
// a file that fails is reported by its place in `empty`, the rest is still
// copied, and then nothing of it stays, so that the next run copies it again.
TEST_F(PrepareTest, OneTreeFileFailingLeavesNoFolderForTheNextRunToRedo) {
  const std::string temporary = "/exe/" + temporaryOf("empty");
  // Temporary names are used on two levels: the folder is built as .empty.<process id>.tmp, and
  // inside it each file is copied under its own temporary name and then renamed. This failure hits
  // that second step for .hidden.
  files.failures.emplace("rename", P(temporary + "/.hidden"));
  prepare();
  EXPECT_EQ(console.error, "[setup] failed to copy " + N("/exe/empty/.hidden") + " (error 5)\n");
  // The listing gives template.docx after .hidden, so this copy shows that copyTree went on past
  // the failed file instead of stopping there.
  EXPECT_TRUE(copied(N(temporary + "/" + temporaryOf("template.docx"))));
  EXPECT_FALSE(files.exists(P("/exe/empty")));
  EXPECT_FALSE(files.exists(P(temporary)));

  files.failures.clear();
  console.error.clear();
  // With `empty` absent, the early return for an existing folder is not taken and the whole tree
  // is copied anew.
  prepare();
  EXPECT_EQ(console.error, "");
  EXPECT_EQ(files.content(P("/exe/empty/template.docx")), "T");
  EXPECT_EQ(files.content(P("/exe/empty/.hidden")), "H");
  EXPECT_EQ(files.content(P("/exe/empty/sub/deep.bin")), "D");
}

TEST_F(PrepareTest, EmptyAppearsByOneRenameOrNotAtAll) {
  prepare();
  const std::string temporary = N("/exe/" + temporaryOf("empty"));
  auto rename = std::find(files.operations.begin(), files.operations.end(),
                          "rename " + temporary + " -> " + N("/exe/empty"));
  ASSERT_NE(rename, files.operations.end());
  // Nothing is written under the final name itself.
  for (const std::string& operation : files.operations) {
    // The sources lie under /suite/converter/empty/ and the copies under the temporary folder, so
    // an operation holding /exe/empty/ could only be one that worked inside the final folder.
    EXPECT_EQ(operation.find(N("/exe/empty") + N("/")), std::string::npos) << operation;
  }

  // A run that placed its folder first wins; the late copy goes away.
  VirtualFileSystem race;
  race.addDirectory(P("/exe"));
  race.addFile(P("/suite/converter/empty/a"), "A");
  // The final rename fails while /exe/empty is still absent, so the failure is reported under the
  // final name and the temporary folder is removed.
  race.failures.emplace("rename", P("/exe/empty"));
  RecordingConsole messages;
  prepareWorkDirectory(P("/exe"), P("/suite"), race, messages, thisProcessOnly());
  // Only part of the text is looked for, because this disk has neither a converter nor a native
  // script and their "source not found" lines are printed as well.
  EXPECT_NE(messages.error.find("[setup] failed to copy " + N("/exe/empty") + " (error 5)\n"),
            std::string::npos);
  EXPECT_FALSE(race.exists(P("/exe/" + temporaryOf("empty"))));
}

// Killed runs leave their temporaries beside the prepared items; the next
// preparation removes those of processes that are gone, files and folders
// alike, and leaves those of running ones and everything else.
TEST_F(PrepareTest, TemporariesOfEndedRunsAreRemoved) {
  FakeSystem system;
  system.running.insert(4242);
  // A name is judged by its form and its process id, not by the item it belongs to, so the
  // grammar_ignore.txt temporary goes as well though no step here makes one. The .empty.31.tmp
  // entry has a nested file, which takes a removal of the whole tree.
  const char* stale[] = {"/exe/.morphex.999999.tmp", "/exe/.Inkvane.config.31.tmp",
                         "/exe/.nimbet.js.77.tmp", "/exe/.empty.31.tmp/sub/part.bin",
                         "/exe/.grammar_ignore.txt.8.tmp"};
  // Kept for different reasons: process 4242 is running, notes.31.tmp lacks the leading dot,
  // .x.tmp has no id, 12a is not a number, and 99999999999 is above 4294967295, the largest 32-bit
  // value. The plain grammar_ignore.txt is no temporary at all.
  const char* kept[] = {"/exe/.morphex.4242.tmp", "/exe/.empty.4242.tmp/a", "/exe/notes.31.tmp",
                        "/exe/.x.tmp", "/exe/.x.12a.tmp", "/exe/grammar_ignore.txt",
                        "/exe/.morphex.99999999999.tmp"};
  for (const char* path : stale) files.addFile(P(path), "stale");
  for (const char* path : kept) files.addFile(P(path), "kept");
  prepareWorkDirectory(P("/exe"), P("/suite"), files, console, system);
  for (const char* path : stale) EXPECT_FALSE(files.exists(P(path))) << path;
  EXPECT_FALSE(files.exists(P("/exe/.empty.31.tmp")));
  for (const char* path : kept) EXPECT_EQ(files.content(P(path)), "kept") << path;
  EXPECT_EQ(console.error, "");
}

TEST_F(PrepareTest, EmptySourceFolderGivesAnEmptyFolder) {
  VirtualFileSystem bare;
  bare.addDirectory(P("/exe"));
  bare.addDirectory(P("/suite/converter/empty"));
  prepareWorkDirectory(P("/exe"), P("/suite"), bare, console, thisProcessOnly());
  // copyTree creates the destination before it lists the source, so a source without entries still
  // yields a folder to rename into place.
  EXPECT_TRUE(bare.isDirectory(P("/exe/empty")));
}

TEST_F(PrepareTest, NativeScriptPatching) {
  // Besides the unpatched text, the cases show that only the first of two definitions is changed,
  // that CR LF input does not end up with doubled CRs, and that a definition without its opening
  // brace does not match and is copied as it is.
  struct Case {
    std::string source, expected;
  } cases[] = {
      // Without the definition the copy keeps its bytes, LF line ends included.
      {"function Other(){}\nx\n", "function Other(){}\nx\n"},
      {"function NativeOpenFileData(t,i,n,e){a}\nfunction NativeOpenFileData(t,i,n,e){b}",
       "function NativeOpenFileData(t,i,n,e){e=e||{};a}\r\nfunction NativeOpenFileData(t,i,n,e){b}"},
      {"function NativeOpenFileData(t,i,n,e){\r\nreturn 1;\r\n}\r\n",
       "function NativeOpenFileData(t,i,n,e){e=e||{};\r\nreturn 1;\r\n}\r\n"},
      {"function NativeOpenFileData(t,i,n,e)", "function NativeOpenFileData(t,i,n,e)"},
  };
  for (const Case& c : cases) {
    // An existing nimbet.js is left alone, so with one shared disk the second case would only see
    // the script placed by the first.
    VirtualFileSystem copy = files;
    copy.addFile(P(kNativeSource), c.source);
    prepareWorkDirectory(P("/exe"), P("/suite"), copy, console, thisProcessOnly());
    EXPECT_EQ(copy.content(P("/exe/nimbet.js")), c.expected);
  }
  EXPECT_EQ(console.error, "");
}

// An installation whose files cannot be written (a read-only suite) still
// gives a patched native script, and its other copies as well.
TEST_F(PrepareTest, ReadOnlySuiteFilesArePreparedAndPatched) {
  // The explicit std::string gives the three elements one type, which the braced list needs for
  // its element type to be deduced.
  for (const std::string& source : {kNativeSource, "/suite/converter/" + kConverter,
                                    std::string("/suite/converter/empty/template.docx")}) {
    // Only the sources are marked, but a copy takes the mark along, so the converter in /exe
    // becomes read-only too.
    files.readOnly.insert(P(source));
  }
  prepare();
  EXPECT_EQ(console.error, "");
  EXPECT_EQ(files.content(P("/exe/nimbet.js")), kPatchedNative);
  EXPECT_EQ(files.content(P("/exe/" + kConverter)), "converter v2");
  EXPECT_EQ(files.content(P("/exe/empty/template.docx")), "T");

  // A new suite converter still replaces the read-only copy.
  files.addFile(P("/suite/converter/" + kConverter), "converter v3");
  prepare();
  EXPECT_EQ(console.error, "");
  // The read-only copy is no obstacle because it is not opened for writing: the new converter is
  // made beside it and renamed over it.
  EXPECT_EQ(files.content(P("/exe/" + kConverter)), "converter v3");
}

TEST_F(PrepareTest, FailedNativeScriptCopyIsReportedAndNotPatched) {
  // The copy is written patched, or copied as it is when there is no patch.
  std::u16string temporary = P("/exe/.nimbet.js." + std::to_string(processId()) + ".tmp");
  files.failures.emplace("copy", temporary);
  files.failures.emplace("write", temporary);
  prepare();
  // kNative holds the definition, so it is the failing write that is met here. prepareNativeScript
  // reports both ways of placing the script with the same message.
  EXPECT_EQ(console.error, "[setup] failed to copy nimbet.js (error 5)\n");
  EXPECT_FALSE(files.exists(P("/exe/nimbet.js")));
}

TEST_F(PrepareTest, UnwritableDirectoryReportsEveryStepAndGoesOn) {
  VirtualFileSystem copy = files;
  copy.failures.emplace("write", P("/exe/.Inkvane.config." + std::to_string(processId()) + ".tmp"));
  copy.failures.emplace("copy", P("/exe/." + kConverter + "." + std::to_string(processId()) + ".tmp"));
  // copyTree ignores the result of createDirectory. The missing folder shows up instead as a
  // failed copy of each of the three files inside it, which is why the expected text has three
  // lines for this one failure.
  copy.failures.emplace("mkdir", P("/exe/" + temporaryOf("empty")));
  copy.failures.emplace("copy", P("/exe/.nimbet.js." + std::to_string(processId()) + ".tmp"));
  copy.failures.emplace("write", P("/exe/.nimbet.js." + std::to_string(processId()) + ".tmp"));
  prepareWorkDirectory(P("/exe"), P("/suite"), copy, console, thisProcessOnly());
  EXPECT_EQ(console.error,
            "[setup] failed to copy " + kConverter + " (error 5)\n"
            "[setup] cannot write Inkvane.config\n"
            "[setup] failed to copy " + N("/exe/empty/sub/deep.bin") + " (error 5)\n"
            "[setup] failed to copy " + N("/exe/empty/.hidden") + " (error 5)\n"
            "[setup] failed to copy " + N("/exe/empty/template.docx") + " (error 5)\n"
            "[setup] failed to copy nimbet.js (error 5)\n");
}

// Whatever byte the disk fills up at, every file of the directory is either
// its old self or whole, no temporary is left, and each cut write is reported.
TEST_F(PrepareTest, FullDiskNeverLeavesAPartFile) {
  const std::string oldConfig = "old config";
  files.addFile(P("/exe/" + kConverter), "old converter");
  files.addFile(P("/exe/Inkvane.config"), oldConfig);
  // A run without a limit gives the exact new configuration to compare with, and shows that this
  // setup prepares without messages when there is room.
  VirtualFileSystem unlimited = files;
  prepareWorkDirectory(P("/exe"), P("/suite"), unlimited, console, thisProcessOnly());
  ASSERT_EQ(console.error, "");
  const std::string newConfig = unlimited.content(P("/exe/Inkvane.config"));
  // The bytes a complete run writes: the configuration, the patched script, 12 for the converter
  // and one each for the three files in `empty`. Renames add nothing.
  std::size_t total = newConfig.size() + kPatchedNative.size() + std::string("converter v2" "THD").size();

  // The limit `total` itself is included, as the one round that must succeed silently. With space
  // 5 the converter, which comes first, is cut after "conve"; that part must vanish and "old
  // converter" stay, with error 28 reported.
  for (std::size_t space = 0; space <= total; ++space) {
    SCOPED_TRACE("space " + std::to_string(space));
    VirtualFileSystem disk = files;
    disk.spaceLeft = space;
    RecordingConsole messages;
    prepareWorkDirectory(P("/exe"), P("/suite"), disk, messages, thisProcessOnly());

    std::string converter = disk.content(P("/exe/" + kConverter));
    EXPECT_TRUE(converter == "old converter" || converter == "converter v2") << converter;
    std::string config = disk.content(P("/exe/Inkvane.config"));
    EXPECT_TRUE(config == oldConfig || config == newConfig) << config;
    // No script was there before, so it may be absent after a cut write, but once present it must
    // be complete and patched.
    if (disk.exists(P("/exe/nimbet.js"))) {
      EXPECT_EQ(disk.content(P("/exe/nimbet.js")), kPatchedNative);
    }
    // The folder is whole or absent.
    if (disk.exists(P("/exe/empty"))) {
      // The names are fixed rather than taken from a listing, so a file absent from the folder is
      // noticed: content gives an empty string for it, which differs from the one-byte source.
      for (const char* name : {"template.docx", ".hidden", "sub/deep.bin"}) {
        std::u16string copy = P("/exe/empty/" + std::string(name));
        EXPECT_EQ(disk.content(copy), files.content(P("/suite/converter/empty/" + std::string(name))))
            << name;
      }
    }
    std::vector<std::string> leftovers;
    // The folders inside `empty` are searched too, because a file's temporary left there would
    // have moved along when the whole folder was renamed.
    for (const char* folder : {"/exe", "/exe/empty", "/exe/empty/sub"}) {
      std::vector<DirectoryEntry> entries;
      disk.listDirectory(P(folder), entries);
      for (const DirectoryEntry& entry : entries) {
        if (toUtf8(entry.name).find(".tmp") != std::string::npos) leftovers.push_back(toUtf8(entry.name));
      }
    }
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(leftovers.empty()) << leftovers.front();
    if (space < total) {
      EXPECT_NE(messages.error.find("(error 28)"), std::string::npos) << messages.error;
    } else {
      EXPECT_EQ(messages.error, "");
    }
  }
}

TEST(FilesEqualTest, ComparesSizeThenEveryBlock) {
  VirtualFileSystem files;
  std::string big(200000, 'a');
  std::string changed = big;
  // With blocks of 65536 bytes, offset 150000 falls in the third one (131072 to 196607). The sizes
  // are equal, so a comparison that stopped after the first block would wrongly call the files the
  // same.
  changed[150000] = 'b';
  files.addFile(P("/a"), big);
  files.addFile(P("/b"), big);
  files.addFile(P("/c"), changed);
  files.addFile(P("/short"), big.substr(1));
  files.addFile(P("/empty1"), "");
  files.addFile(P("/empty2"), "");
  EXPECT_TRUE(filesEqual(P("/a"), P("/b"), files));
  EXPECT_FALSE(filesEqual(P("/a"), P("/c"), files));
  EXPECT_FALSE(filesEqual(P("/a"), P("/short"), files));
  // The first read of an empty file returns 0, which ends the loop with true before any byte is
  // compared.
  EXPECT_TRUE(filesEqual(P("/empty1"), P("/empty2"), files));
  EXPECT_FALSE(filesEqual(P("/a"), P("/missing"), files));
  EXPECT_FALSE(filesEqual(P("/missing"), P("/a"), files));
  // A read that fails part way proves nothing: either file unreadable from
  // some block on means the files are not known to be equal.
  for (const char* failing : {"/a", "/b"}) {
    VirtualFileSystem failingDisk = files;
    // The first block of both files can still be read and is equal; the next read fails. For /a
    // the negative count is caught directly, for /b it differs from the count read from /a.
    failingDisk.readFailsAfter[P(failing)] = 65536;
    EXPECT_FALSE(filesEqual(P("/a"), P("/b"), failingDisk)) << failing;
  }
}

#ifndef _WIN32
// The real file system, once, in a scratch directory.
class RealDirectoryPrepareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, not a pointer to a literal, because mkdtemp replaces the XXXXXX in place
    // with the name it chose.
    char pattern[] = "/tmp/loomrun-prepare-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    std::filesystem::create_directories(root / "exe");
    std::filesystem::create_directories(root / "work");
    std::filesystem::create_directories(root / "suite/converter/empty/sub");
    std::filesystem::create_directories(root / "suite/editors/vellum/common/Native");
    // 100000 bytes need two compare blocks, 65536 and 34464, so equality is not settled by the
    // first read.
    write(root / "suite/converter" / kConverter, std::string(100000, 'c'));
    ::chmod((root / "suite/converter" / kConverter).c_str(), 0750);
    write(root / "suite/converter/empty/sub/a.txt", "A");
    write(root / "suite/editors/vellum/common/Native/nimbet.js", kNative);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  static void write(const std::filesystem::path& path, const std::string& content) {
    // The stream is a temporary that closes at the end of the statement, so the content has been
    // handed to the system before the next step reads it.
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void prepare() {
    prepareWorkDirectory(fromUtf8((root / "exe").string()), fromUtf8((root / "suite").string()),
                         systemFileSystem(), console, realSystem());
  }
  // A file renamed into place is a new file with another inode number, even when its bytes are the
  // same. That makes an untouched copy distinguishable from one needlessly replaced.
  static ino_t inode(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_ino;
  }

  std::filesystem::path root;
  RecordingConsole console;
};

TEST_F(RealDirectoryPrepareTest, CopiesKeepModesAndAreRefreshedOnlyWhenTheyDiffer) {
  prepare();
  EXPECT_EQ(console.error, "");
  std::filesystem::path converter = root / "exe" / kConverter;
  EXPECT_EQ(read(converter), std::string(100000, 'c'));
  struct stat info {};
  ASSERT_EQ(::stat(converter.c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permission bits, so the source's 0750 can be
  // compared directly.
  EXPECT_EQ(info.st_mode & 07777, 0750u);
  EXPECT_EQ(read(root / "exe/empty/sub/a.txt"), "A");
  EXPECT_EQ(read(root / "exe/nimbet.js"), kPatchedNative);
  // The first CR LF stands right after "<Settings>", at offset 10, so the very first line already
  // ends in it.
  EXPECT_EQ(read(root / "exe/Inkvane.config").find("\r\n"), std::string("<Settings>").size());

  // An identical copy is not touched; one differing byte replaces it.
  ino_t before = inode(converter);
  prepare();
  EXPECT_EQ(inode(converter), before);
  std::string changed(100000, 'c');
  // The last byte, in the second block, is the only difference, so the comparison has to run to
  // the end of the file.
  changed[99999] = 'd';
  write(root / "suite/converter" / kConverter, changed);
  prepare();
  EXPECT_EQ(read(converter), changed);
  EXPECT_EQ(read(root / "exe/nimbet.js"), kPatchedNative);  // patched once only
  EXPECT_TRUE(std::filesystem::is_empty(root / "work"));

  // The empty folder is never refreshed; a missing source is reported and
  // the older copy stays.
  std::filesystem::remove(root / "exe/empty/sub/a.txt");
  std::filesystem::remove(root / "suite/converter" / kConverter);
  console.error.clear();
  prepare();
  EXPECT_EQ(console.error, "[setup] source not found: " + (root / "suite/converter" / kConverter).string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(root / "exe/empty/sub/a.txt"));
  EXPECT_EQ(read(converter), changed);
  std::size_t entries = 0;
  // Adds one for each entry that is not a symbolic link; the four are again the converter, the
  // configuration, the folder and the script.
  for (auto& entry : std::filesystem::directory_iterator(root / "exe")) entries += !entry.is_symlink();
  EXPECT_EQ(entries, 4u);
}
#endif

}  // namespace
}  // namespace loomrun
