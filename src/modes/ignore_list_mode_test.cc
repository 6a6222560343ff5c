/*
 * Runs the three ignore list commands against a virtual file system and checks console text, exit
 * status, file content and the file operations made. The fixture's run method sets the options,
 * clears the console and calls one mode; a test puts the list in place first and clears the
 * operation log when it counts operations. Adding appends to the list in place, while deleting
 * opens it for appending, writes a temporary file beside it and renames that over the list. The
 * failure tests rely on this order: they make a step fail, or limit the free space, and check what
 * is left.
 */
#include <gtest/gtest.h>

#include "modes/modes.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "spell/ignore_list.h"
#include "testing/fake_host.h"

namespace loomrun {
namespace {

// The list is written with the platform's line end.
std::string toCrLfIfWindows(const std::string& text) {
#ifdef _WIN32
  return toCrLfLineEnds(text);
#else
  return text;
#endif
}

// Derives from FakeHost so that the tests can use its files, console and host by their plain
// names. The constructor creates the directory but no list.
class IgnoreCommandTest : public ::testing::Test, protected FakeHost {
 protected:
  IgnoreCommandTest() {
    files.addDirectory(testPath("/exe"));
    options.ignoreListPath = testPath("/exe/grammar_ignore.txt");
  }
  // `get` goes before `add`, and delete is what remains when both are false; `del` is stored in
  // the options but does not choose the command.
  int run(bool get, bool add, bool del, const std::u16string& word) {
    options.ignoreGet = get;
    options.ignoreAdd = add;
    options.ignoreDel = del;
    options.ignoreWord = word;
    // The console gathers text over all calls, so it is emptied for a test to see the output of
    // its last command alone.
    console.output.clear();
    console.error.clear();
    if (get) return runIgnoreGetMode(options, host);
    return add ? runIgnoreAddMode(options, host) : runIgnoreDelMode(options, host);
  }

  RunOptions options;
};

TEST_F(IgnoreCommandTest, DeleteRewritesThroughATemporaryFile) {
  // Two entries `b`, an empty line, mixed line ends and no line end at the close. The delete takes
  // out one `b` only, and the rewrite drops the empty line and ends each entry in the same way.
  files.addFile(testPath("/exe/grammar_ignore.txt"), "a\r\nb\n\nb\nc");
  files.operations.clear();
  EXPECT_EQ(run(false, false, true, u"b"), 0);
  EXPECT_EQ(console.output, "removed 'b' from ignore list\n");
  EXPECT_EQ(files.content(testPath("/exe/grammar_ignore.txt")), toCrLfIfWindows("a\nb\nc\n"));
  ASSERT_EQ(files.operations.size(), 3u);
  std::string list = toUtf8(testPath("/exe/grammar_ignore.txt"));
  // Opened for writing (nothing written) to see that it may be changed.
  EXPECT_EQ(files.operations[0], "append " + list);
  // The name is made of a dot, the list's own name, the process id and `.tmp`, in the list's
  // directory.
  std::string temporary =
      toUtf8(testPath("/exe/.grammar_ignore.txt." + std::to_string(processId()) + ".tmp"));
  EXPECT_EQ(files.operations[1], "write " + temporary);
  EXPECT_EQ(files.operations[2], "rename " + temporary + " -> " + list);
}

// Words that would read back as something else: refused by add and delete
// alike, with one line, status 1 and nothing written.
TEST_F(IgnoreCommandTest, WordsTheListCannotHoldAreRefused) {
  const std::string lineBreak = "the ignore list cannot hold a word with a line break or a NUL\n";
  const std::string tooLong = "the ignore list cannot hold a word longer than 511 bytes\n";
  // The NUL case passes its length of 4, since a string built from the bare literal would end at
  // the NUL. The 512 letters are one byte over the limit.
  struct Case {
    std::u16string word;
    const std::string* message;
  } cases[] = {
      {u"evil\nkeep1", &lineBreak},
      {u"evil\r", &lineBreak},
      {u"\r\n", &lineBreak},
      {std::u16string(u"nu\0l", 4), &lineBreak},
      {std::u16string(512, u'x'), &tooLong},
      // 256 two-byte letters: 512 bytes in UTF-8.
      {std::u16string(256, u'\u0436'), &tooLong},
  };
  const std::u16string list = testPath("/exe/grammar_ignore.txt");
  files.addFile(list, "keep1\n");
  for (const Case& c : cases) {
    for (bool add : {true, false}) {
      files.operations.clear();
      EXPECT_EQ(run(false, add, !add, c.word), 1) << toUtf8(c.word);
      EXPECT_EQ(console.error, *c.message) << toUtf8(c.word);
      EXPECT_EQ(console.output, "");
      // Not even the opening for append has happened, so the word is refused before the list is
      // touched.
      EXPECT_TRUE(files.operations.empty()) << toUtf8(c.word);
      EXPECT_EQ(files.content(list), "keep1\n");
    }
  }
  // The longest word the list holds reads back whole.
  const std::string longest(511, 'y');
  // 511 bytes is the limit itself. Reading the word back and deleting it again shows that neither
  // path cuts it short.
  EXPECT_EQ(run(false, true, false, fromUtf8(longest)), 0);
  EXPECT_EQ(readIgnoreEntries(list, files), (std::vector<std::string>{"keep1", longest}));
  EXPECT_EQ(run(false, false, true, fromUtf8(longest)), 0);
  EXPECT_EQ(readIgnoreEntries(list, files), std::vector<std::string>{"keep1"});
}

// A list that is a symbolic link to a shared one is rewritten where the link
// leads: the temporary lies beside the shared list and replaces it.
TEST_F(IgnoreCommandTest, DeleteRewritesTheFileALinkLeadsTo) {
  const std::u16string shared = testPath("/shared/words.txt");
  files.addFile(shared, "a\nb\n");
  files.links[testPath("/exe/grammar_ignore.txt")] = shared;
  // The virtual file system does not follow links: the link reads as its file.
  files.addFile(testPath("/exe/grammar_ignore.txt"), "a\nb\n");
  files.operations.clear();
  EXPECT_EQ(run(false, false, true, u"a"), 0);
  // The change lands in the shared file, so the link itself is not replaced by a regular file.
  EXPECT_EQ(files.content(shared), toCrLfIfWindows("b\n"));
  std::string temporary =
      toUtf8(testPath("/shared/.words.txt." + std::to_string(processId()) + ".tmp"));
  ASSERT_EQ(files.operations.size(), 3u);
  EXPECT_EQ(files.operations[1], "write " + temporary);
  EXPECT_EQ(files.operations[2], "rename " + temporary + " -> " + toUtf8(shared));
}

TEST_F(IgnoreCommandTest, ListThatCannotBeOpenedForWritingIsNotRewritten) {
  files.addFile(testPath("/exe/grammar_ignore.txt"), "a\nb\n");
  files.failures.emplace("append", testPath("/exe/grammar_ignore.txt"));
  files.operations.clear();
  EXPECT_EQ(run(false, false, true, u"a"), 1);
  EXPECT_EQ(console.error, "cannot open ignore file: " + toUtf8(testPath("/exe/grammar_ignore.txt")) + "\n");
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(files.content(testPath("/exe/grammar_ignore.txt")), "a\nb\n");
  // The one operation is the failed opening; no temporary file was written.
  EXPECT_EQ(files.operations.size(), 1u);
}

TEST_F(IgnoreCommandTest, FailedRewriteLeavesTheListAndReports) {
  files.addFile(testPath("/exe/grammar_ignore.txt"), "a\nb\n");
  // The failure is set for the list, the path the rename leads to, so the opening and the write of
  // the temporary still succeed.
  files.failures.emplace("rename", testPath("/exe/grammar_ignore.txt"));
  EXPECT_EQ(run(false, false, true, u"a"), 1);
  EXPECT_EQ(console.error, "cannot open ignore file: " + toUtf8(testPath("/exe/grammar_ignore.txt")) + "\n");
  EXPECT_EQ(console.output, "");
  EXPECT_EQ(files.content(testPath("/exe/grammar_ignore.txt")), "a\nb\n");
  std::vector<DirectoryEntry> entries;
  files.listDirectory(testPath("/exe"), entries);
  EXPECT_EQ(entries.size(), 1u);  // the temporary file is gone

  // Adding makes no rename, so for this command it is the append that has to fail.
  files.failures.emplace("append", testPath("/exe/grammar_ignore.txt"));
  EXPECT_EQ(run(false, true, false, u"new"), 1);
  EXPECT_EQ(console.error, "cannot open ignore file: " + toUtf8(testPath("/exe/grammar_ignore.txt")) + "\n");
}

// A disk that fills up at any byte: the command fails with the message and
// status 1, every entry the list held stays, and a delete leaves the old list
// or the new one whole, with no temporary beside it.
TEST_F(IgnoreCommandTest, FullDiskKeepsEveryEntry) {
  const std::u16string list = testPath("/exe/grammar_ignore.txt");
  const std::string before = toCrLfIfWindows("alpha\nbeta\n");
  const std::string message = "cannot open ignore file: " + toUtf8(list) + "\n";
  // Tries each amount of free space from none to exactly enough: with plain line feeds `gamma` and
  // its line end take 6 bytes, which makes seven runs.
  for (std::size_t space = 0; space <= toCrLfIfWindows("gamma\n").size(); ++space) {
    SCOPED_TRACE("add, space " + std::to_string(space));
    // Starts each round from an empty file system, so nothing from the round before is left in the
    // list or beside it.
    files = VirtualFileSystem();
    files.addFile(list, before);
    files.spaceLeft = space;
    int status = run(false, true, false, u"gamma");
    std::string after = files.content(list);
    // An append cut short may leave part of the new word behind, but the old bytes must still
    // stand in front of it.
    EXPECT_EQ(after.substr(0, before.size()), before);
    // Status 0 is right only when the line is complete. With 5 bytes free the line end does not
    // fit, and the command has to report failure.
    if (after == toCrLfIfWindows("alpha\nbeta\ngamma\n")) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(console.output, "added 'gamma' to ignore list\n");
    } else {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(console.error, message);
      EXPECT_EQ(console.output, "");
    }
  }
  // Here the space is used by the temporary file, which holds the whole new list, `beta` and its
  // line end.
  for (std::size_t space = 0; space <= toCrLfIfWindows("beta\n").size(); ++space) {
    SCOPED_TRACE("delete, space " + std::to_string(space));
    files = VirtualFileSystem();
    files.addFile(list, before);
    files.spaceLeft = space;
    int status = run(false, false, true, u"alpha");
    std::string after = files.content(list);
    // Unlike an add, a delete has no state in between: the list equals either the old content or
    // the new one.
    if (after == before) {
      EXPECT_EQ(status, 1);
      EXPECT_EQ(console.error, message);
    } else {
      EXPECT_EQ(after, toCrLfIfWindows("beta\n"));
      EXPECT_EQ(status, 0);
    }
    std::vector<DirectoryEntry> entries;
    files.listDirectory(testPath("/exe"), entries);
    EXPECT_EQ(entries.size(), 1u);
  }
}

TEST_F(IgnoreCommandTest, AddStartsANewLineAfterAnUnendedLastEntry) {
  // `before` is the raw content, `after` what the append must make of it, and `entries` what
  // reading gives back. A missing line end is supplied ahead of the word, and the existing bytes
  // are kept, even a lone carriage return: it stays in the file but is not part of the entry
  // `old`.
  struct Case {
    std::string before, after;
    std::vector<std::string> entries;
  } cases[] = {
      {"", toCrLfIfWindows("new\n"), {"new"}},
      {toCrLfIfWindows("old\n"), toCrLfIfWindows("old\nnew\n"), {"old", "new"}},
      {"old", "old" + toCrLfIfWindows("\nnew\n"), {"old", "new"}},
      {"old\r", "old\r" + toCrLfIfWindows("\nnew\n"), {"old", "new"}},
      // An entry cut short by a NUL byte would otherwise swallow the word.
      {std::string("old\n\0", 5), std::string("old\n\0", 5) + toCrLfIfWindows("\nnew\n"),
       {"old", "new"}},
  };
  std::u16string list = testPath("/exe/grammar_ignore.txt");
  for (const Case& c : cases) {
    files.addFile(list, c.before);
    EXPECT_EQ(run(false, true, false, u"new"), 0);
    EXPECT_EQ(console.output, "added 'new' to ignore list\n");
    EXPECT_EQ(files.content(list), c.after) << c.before;
    EXPECT_EQ(readIgnoreEntries(list, files), c.entries) << c.before;
  }
}

TEST_F(IgnoreCommandTest, UnchangedListsAreNotWritten) {
  files.addFile(testPath("/exe/grammar_ignore.txt"), "same\n");
  files.operations.clear();
  EXPECT_EQ(run(false, true, false, u"same"), 0);
  EXPECT_EQ(console.output, "'same' is already in the ignore list\n");
  EXPECT_EQ(run(false, false, true, u"other"), 0);
  EXPECT_EQ(console.output, "'other' not found in ignore list\n");
  // All three flags are set, and the listing wins.
  EXPECT_EQ(run(true, true, true, u"x"), 0);
  EXPECT_EQ(console.output, "same\n");
  // Covers all three commands. Reading leaves no entry in this log, so an empty log means that
  // nothing was opened for writing, written or renamed.
  EXPECT_TRUE(files.operations.empty());
}

}  // namespace
}  // namespace loomrun
