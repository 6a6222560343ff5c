// The real Win32 implementations, each once, in a scratch directory.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/text.h"

namespace loomrun {
namespace {

std::u16string decimal(unsigned long value) { return fromUtf8(std::to_string(value)); }

// Gives each test a scratch folder under the temporary directory and removes it with its contents
// afterwards.
class Win32PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // temporaryDirectory() already ends with a separator, so none is added. The process id keeps
    // test runs at the same time apart, the tick count the tests within one run.
    root = temporaryDirectory() + u"loomrun-platform-" + decimal(processId()) + u"-" +
           decimal(::GetTickCount());
    unsigned long error = 0;
    // createDirectory fails for a folder that exists, so passing here means the folder is new and
    // empty.
    ASSERT_TRUE(files.createDirectory(root, error)) << error;
  }
  void TearDown() override { removeTree(root); }
  std::u16string path(const std::u16string& name) const { return root + u"\\" + name; }

  // Works depth first, because RemoveDirectoryW takes only an empty folder. It relies on
  // listDirectory leaving out "." and "..", which would make it call itself without end.
  void removeTree(const std::u16string& folder) {
    std::vector<DirectoryEntry> entries;
    files.listDirectory(folder, entries);
    for (const DirectoryEntry& entry : entries) {
      std::u16string full = folder + u"\\" + entry.name;
      if (entry.isDirectory) {
        removeTree(full);
      } else {
        ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(full.c_str()), FILE_ATTRIBUTE_NORMAL);
        // The attributes are reset first because Windows does not delete a read-only file, and
        // RenameReplacesReadOnlyCopies leaves such files behind.
        files.deleteFile(full);
      }
    }
    ::RemoveDirectoryW(reinterpret_cast<const wchar_t*>(folder.c_str()));
  }

  std::u16string root;
  FileSystem& files = systemFileSystem();
};

TEST_F(Win32PlatformTest, FileOperations) {
  unsigned long error = 0;
  // The usual Western and Cyrillic code pages each lack one of these two letters, so a call that
  // went through such a code page would lose part of the name.
  std::u16string name = path(u"f \u00e9\u0434.txt");
  ASSERT_TRUE(files.writeFile(name, std::string("a\0b\n", 4), error));
  ASSERT_TRUE(files.appendFile(name, "c", error));
  std::string content;
  ASSERT_TRUE(files.readFile(name, content));
  EXPECT_EQ(content, std::string("a\0b\nc", 5));  // bytes unchanged, no CR added
  EXPECT_TRUE(files.exists(name));

  // Longer than the 5 bytes copied over it, so a target that was not cut down would show old text
  // at its end.
  ASSERT_TRUE(files.writeFile(path(u"target"), "old and longer", error));
  ASSERT_TRUE(files.copyFile(name, path(u"target"), error));
  ASSERT_TRUE(files.readFile(path(u"target"), content));
  EXPECT_EQ(content, std::string("a\0b\nc", 5));

  // Here only the file is missing; in the write below it is the parent folder, and Windows has a
  // different code for each.
  EXPECT_FALSE(files.copyFile(path(u"missing"), path(u"x"), error));
  EXPECT_EQ(error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(files.writeFile(path(u"no\\such\\dir"), "x", error));
  EXPECT_EQ(error, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));

  ASSERT_TRUE(files.createDirectory(path(u"d"), error));
  EXPECT_FALSE(files.createDirectory(path(u"d"), error));
  EXPECT_EQ(error, static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(files.exists(path(u"d")));
  EXPECT_EQ(files.openForSharedReading(path(u"d")), nullptr);

  // A hidden file and a name with a leading dot are listed like any other.
  ASSERT_TRUE(files.writeFile(path(u"d\\.dot"), "", error));
  ASSERT_TRUE(files.writeFile(path(u"d\\hidden"), "", error));
  ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(path(u"d\\hidden").c_str()),
                       FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(files.createDirectory(path(u"d\\sub"), error));
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(files.listDirectory(path(u"d"), entries));
  // "." and ".." are left out, otherwise there would be five entries.
  ASSERT_EQ(entries.size(), 3u);
  int folders = 0;
  for (const DirectoryEntry& entry : entries) {
    EXPECT_TRUE(entry.name == u".dot" || entry.name == u"hidden" || entry.name == u"sub");
    folders += entry.isDirectory ? 1 : 0;
    EXPECT_EQ(entry.isDirectory, entry.name == u"sub");
  }
  EXPECT_EQ(folders, 1);
  EXPECT_FALSE(files.listDirectory(path(u"none"), entries));

  // Replacing rename, then delete.
  ASSERT_TRUE(files.renameFile(path(u"target"), path(u"d\\.dot"), error));
  ASSERT_TRUE(files.readFile(path(u"d\\.dot"), content));
  // The five bytes of target have taken the place of the empty .dot file.
  EXPECT_EQ(content.size(), 5u);
  EXPECT_FALSE(files.exists(path(u"target")));
  EXPECT_TRUE(files.deleteFile(path(u"d\\.dot")));
  EXPECT_FALSE(files.deleteFile(path(u"d\\.dot")));
}

// CopyFileW keeps a read-only source's attribute; refreshing such a copy
// (copy to a temporary name, then replacing rename) must still work.
TEST_F(Win32PlatformTest, PlainPathsFoldersAndProcesses) {
  unsigned long error = 0;
  ASSERT_TRUE(files.writeFile(path(u"plain.txt"), "a", error));
  // A file that is no link and a path where nothing exists both come back as given.
  EXPECT_EQ(files.linkTarget(path(u"plain.txt")), path(u"plain.txt"));
  EXPECT_EQ(files.linkTarget(path(u"missing.txt")), path(u"missing.txt"));
  ASSERT_TRUE(files.createDirectory(path(u"sub"), error));
  ASSERT_TRUE(files.writeFile(path(u"sub\\f"), "f", error));
  EXPECT_FALSE(files.removeDirectory(path(u"sub")));
  // The qualified name is needed: inside the fixture a plain removeTree finds the member function,
  // which takes just a folder.
  EXPECT_TRUE(loomrun::removeTree(files, path(u"sub")));
  EXPECT_FALSE(files.exists(path(u"sub")));
  EXPECT_TRUE(processRunning(::GetCurrentProcessId()));
  EXPECT_FALSE(processRunning(0xFFFFFFF0ul));
}

TEST_F(Win32PlatformTest, RenameReplacesReadOnlyCopies) {
  unsigned long error = 0;
  const std::u16string source = path(u"source");
  auto setAttributes = [](const std::u16string& file, DWORD attributes) {
    return ::SetFileAttributesW(reinterpret_cast<const wchar_t*>(file.c_str()), attributes) != 0;
  };
  // The first round creates "copy". The second has to replace a "copy" that is read-only by then,
  // since CopyFileW takes the attribute over from the source.
  for (const std::string content : {"first", "second"}) {
    // The source was left read-only by the round before and must be writable for the next write.
    // In the first round there is no file yet, and only then may the call fail.
    ASSERT_TRUE(setAttributes(source, FILE_ATTRIBUTE_NORMAL) || !files.exists(source));
    ASSERT_TRUE(files.writeFile(source, content, error)) << error;
    ASSERT_TRUE(setAttributes(source, FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(files.copyFile(source, path(u"copy.tmp"), error)) << error;
    ASSERT_TRUE(files.renameFile(path(u"copy.tmp"), path(u"copy"), error)) << error;
    std::string copied;
    ASSERT_TRUE(files.readFile(path(u"copy"), copied));
    EXPECT_EQ(copied, content);
    EXPECT_FALSE(files.exists(path(u"copy.tmp")));
  }
  // A failed replacement leaves the destination as it was, still read-only.
  EXPECT_FALSE(files.renameFile(path(u"missing"), path(u"copy"), error));
  // Replacing a read-only file can mean clearing its attribute for a moment, so this checks that
  // the attribute is there after a rename that failed.
  DWORD attributes = ::GetFileAttributesW(reinterpret_cast<const wchar_t*>(path(u"copy").c_str()));
  EXPECT_NE(attributes & FILE_ATTRIBUTE_READONLY, 0u);
  // A read-only file is no place to write; a folder always is.
  EXPECT_FALSE(writableByThisProcess(path(u"copy")));
  EXPECT_FALSE(writableByThisProcess(path(u"missing")));
  ASSERT_TRUE(files.createPrivateDirectory(path(u"own"), error)) << error;
  EXPECT_TRUE(writableByThisProcess(path(u"own")));
  // On a folder the read-only attribute does not stop files from being made inside it, so the
  // answer stays true.
  ASSERT_TRUE(setAttributes(path(u"own"), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(writableByThisProcess(path(u"own")));
  // RemoveDirectoryW refuses a folder with the read-only attribute, so it is cleared for TearDown.
  ASSERT_TRUE(setAttributes(path(u"own"), FILE_ATTRIBUTE_NORMAL));
}

TEST_F(Win32PlatformTest, SharedReadingLetsOthersRead) {
  unsigned long error = 0;
  // Larger than the 65536-byte buffer used below, so one read cannot take it all; the different
  // last byte marks the true end.
  std::string data(70000, 'x');
  data[69999] = 'y';
  ASSERT_TRUE(files.writeFile(path(u"big"), data, error));
  std::unique_ptr<ReadableFile> first = files.openForSharedReading(path(u"big"));
  ASSERT_NE(first, nullptr);
  // A second reader and a whole-file read succeed while the first is open, so its share mode must
  // let other readers in.
  std::unique_ptr<ReadableFile> second = files.openForSharedReading(path(u"big"));
  ASSERT_NE(second, nullptr);
  std::string again;
  EXPECT_TRUE(files.readFile(path(u"big"), again));
  EXPECT_EQ(again, data);
  std::uint64_t size = 0;
  ASSERT_TRUE(first->size(size));
  EXPECT_EQ(size, 70000u);
  std::string buffer(65536, '\0');
  EXPECT_EQ(first->read(buffer.data(), buffer.size()), 65536);
  // The rest is 4464 bytes, so the "y" lands at index 4463 of the reused buffer. The read after
  // that returns 0 for the end of the file.
  EXPECT_EQ(first->read(buffer.data(), buffer.size()), 70000 - 65536);
  EXPECT_EQ(buffer[70000 - 65536 - 1], 'y');
  EXPECT_EQ(first->read(buffer.data(), buffer.size()), 0);
  EXPECT_EQ(files.openForSharedReading(path(u"missing")), nullptr);
  // The readers must be closed first: they do not share the file with writers, so the open for
  // writing below would fail while either is alive.
  first.reset();
  second.reset();

  // While another program writes the file, whole-file reads and writes
  // still work (as with the C runtime); the comparison's open does not.
  HANDLE writer = ::CreateFileW(reinterpret_cast<const wchar_t*>(path(u"big").c_str()),
                                GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(files.readFile(path(u"big"), again));
  EXPECT_TRUE(files.appendFile(path(u"big"), "z", error));
  // The writer shares both reading and writing, so this refusal comes from the share mode that the
  // reader itself asks for.
  EXPECT_EQ(files.openForSharedReading(path(u"big")), nullptr);
  ::CloseHandle(writer);
}

TEST_F(Win32PlatformTest, PathsAndEnvironment) {
  // Each path is paired with what a process in C:\exe opens for it. A drive with a separator and a
  // double separator stay as they are, a lone leading separator takes the drive C:, and the rest
  // is joined to the folder.
  struct {
    const char16_t* path;
    const char16_t* opened;
  } fromDirectory[] = {
      {u"D:\\out\\a.html", u"D:\\out\\a.html"},  {u"D:/out/a.html", u"D:/out/a.html"},
      {u"\\\\server\\share\\a", u"\\\\server\\share\\a"}, {u"\\out\\a", u"C:\\out\\a"},
      {u"sub\\a.html", u"C:\\exe\\sub\\a.html"},
  };
  for (const auto& c : fromDirectory) {
    EXPECT_EQ(pathFromDirectory(u"C:\\exe", c.path), c.opened) << toUtf8(c.path);
  }
  std::u16string full;
  ASSERT_TRUE(fullPathName(u"C:\\a\\.\\b\\..\\c\\\\d", full));
  EXPECT_EQ(full, u"C:\\a\\c\\d");
  // The current directory is not known here, so only the drive's colon and separator and the last
  // letter are checked.
  ASSERT_TRUE(fullPathName(u"x\\..\\y", full));
  EXPECT_EQ(full.substr(1, 2), u":\\");
  EXPECT_EQ(full.back(), u'y');
  // 259 characters fit the 260-character buffer; longer results leave the
  // result untouched.
  std::u16string fits = u"C:\\" + std::u16string(256, u'a');
  ASSERT_TRUE(fullPathName(fits, full));
  EXPECT_EQ(full, fits);
  full = u"untouched";
  // These 260 characters need 261 with the terminator. GetFullPathNameW returns that size, and
  // fullPathName gives up before it assigns the result.
  EXPECT_FALSE(fullPathName(fits + u"a", full));
  EXPECT_EQ(full, u"untouched");

  std::u16string temporary = temporaryDirectory();
  ASSERT_FALSE(temporary.empty());
  EXPECT_EQ(temporary.back(), u'\\');
  EXPECT_EQ(processId(), static_cast<unsigned long>(::GetCurrentProcessId()));
  std::u16string module = moduleFileName();
  ASSERT_GT(module.size(), 4u);
  EXPECT_EQ(module.substr(module.size() - 4), u".exe");
  EXPECT_NE(module.find(u'\\'), std::u16string::npos);

  ASSERT_TRUE(setEnvironmentVariable(u"LOOMRUN_TEST_VALUE", u"v\u00e9"));
  EXPECT_EQ(getEnvironmentVariable(u"LOOMRUN_TEST_VALUE"), u"v\u00e9");
  // GetEnvironmentVariableW returns 0 for an empty value as well as for a missing variable, and
  // only the last error tells them apart. An empty value has to come back as an empty string, not
  // as nullopt.
  ASSERT_TRUE(setEnvironmentVariable(u"LOOMRUN_TEST_VALUE", u""));
  EXPECT_EQ(getEnvironmentVariable(u"LOOMRUN_TEST_VALUE"), u"");
  // With the terminator this makes 32767 characters, the most Windows allows for one variable, so
  // reading it back needs a buffer of the full size.
  std::u16string longest(32766, u'p');
  ASSERT_TRUE(setEnvironmentVariable(u"LOOMRUN_TEST_VALUE", longest));
  EXPECT_EQ(getEnvironmentVariable(u"LOOMRUN_TEST_VALUE"), longest);
  ::SetEnvironmentVariableW(L"LOOMRUN_TEST_VALUE", nullptr);
  // A null value removed the variable, which is not the same as setting it empty.
  EXPECT_EQ(getEnvironmentVariable(u"LOOMRUN_TEST_VALUE"), std::nullopt);
}

TEST_F(Win32PlatformTest, LibrariesAndSymbols) {
  std::u16string error;
  EXPECT_EQ(SharedLibrary::open(path(u"none.dll"), error), nullptr);
  // 126 is ERROR_MOD_NOT_FOUND.
  EXPECT_NE(toUtf8(error).find("(error 126)"), std::string::npos) << toUtf8(error);
  std::unique_ptr<SharedLibrary> library = SharedLibrary::openFromSearchPath(u"kernel32.dll", error);
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->symbol("GetCurrentProcessId"), nullptr);
  EXPECT_EQ(library->symbol("NoSuchFunctionHere"), nullptr);

  // A file that is no library, found on PATH, gives its reason; the same
  // file in the current directory is never looked at.
  unsigned long writeError = 0;
  ASSERT_TRUE(files.writeFile(path(u"loomrun_bogus.dll"), "not a library", writeError));
  std::optional<std::u16string> savedPath = getEnvironmentVariable(u"PATH");
  // The current directory is put back before the test ends, because Windows does not remove a
  // folder that is a process's current directory, and TearDown has to remove root.
  wchar_t savedDirectory[MAX_PATH] = {};
  ::GetCurrentDirectoryW(MAX_PATH, savedDirectory);
  ::SetCurrentDirectoryW(reinterpret_cast<const wchar_t*>(root.c_str()));
  error.clear();
  EXPECT_EQ(SharedLibrary::openFromSearchPath(u"loomrun_bogus.dll", error), nullptr);
  // The file now lies in the current directory, yet the answer is "not found" and not the 193 that
  // loading it gives.
  EXPECT_NE(toUtf8(error).find("(error 126)"), std::string::npos) << toUtf8(error);
  // The search has to get past the empty first entry and must not double the backslash at the end
  // of root: the message below begins with the path joined by a single one.
  setEnvironmentVariable(u"PATH", u";" + root + u"\\;" + savedPath.value_or(u""));
  error.clear();
  EXPECT_EQ(SharedLibrary::openFromSearchPath(u"loomrun_bogus.dll", error), nullptr);
  EXPECT_EQ(toUtf8(error).find(toUtf8(path(u"loomrun_bogus.dll")) + ": "), 0u) << toUtf8(error);
  // 193 is ERROR_BAD_EXE_FORMAT, so the file was found and the loader turned it down.
  EXPECT_NE(toUtf8(error).find("(error 193)"), std::string::npos) << toUtf8(error);
  ::SetCurrentDirectoryW(savedDirectory);
  setEnvironmentVariable(u"PATH", savedPath.value_or(u""));
}

TEST_F(Win32PlatformTest, FileLockIsExclusiveUntilReleased) {
  std::u16string lockPath = path(u"list.lock");
  // Tries for the lock without waiting, through a handle of its own; Win32 locks belong to the
  // handle, so this conflicts even within one process. Closing the handle gives up a lock it got,
  // so a try leaves nothing locked.
  auto tryLock = [&] {
    HANDLE other = ::CreateFileW(reinterpret_cast<const wchar_t*>(lockPath.c_str()),
                                 GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The zero offset and the largest possible length cover the whole file, so a lock on any part
    // of it is noticed.
    OVERLAPPED whole = {};
    bool locked = ::LockFileEx(other, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                               MAXDWORD, MAXDWORD, &whole) != 0;
    ::CloseHandle(other);
    return locked;
  };
  {
    std::unique_ptr<FileLock> lock = FileLock::acquire(lockPath);
    ASSERT_NE(lock, nullptr);
    EXPECT_FALSE(tryLock());
  }
  // The try opens only an existing file, so this also shows that releasing the lock leaves the
  // lock file in place.
  EXPECT_TRUE(tryLock());
  EXPECT_EQ(FileLock::acquire(path(u"no\\such\\dir.lock")), nullptr);
}

// Standard error moved onto a file, then onto a console screen buffer of a
// set width, for the test: a console gives the width it wraps at, a file
// none.
TEST_F(Win32PlatformTest, ErrorColumnsComeFromTheConsoleOnStandardError) {
  HANDLE savedError = ::GetStdHandle(STD_ERROR_HANDLE);
  Console& console = systemConsole();
  HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t*>(path(u"error.txt").c_str()),
                              GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ::SetStdHandle(STD_ERROR_HANDLE, file);
  // Both values are read while the file stands in for standard error and checked after the real
  // handle is back, so a failure is reported in the usual place.
  std::size_t fileColumns = console.errorColumns();
  bool fileIsTerminal = console.errorIsTerminal();
  ::SetStdHandle(STD_ERROR_HANDLE, savedError);
  ::CloseHandle(file);
  EXPECT_EQ(fileColumns, 0u);
  EXPECT_FALSE(fileIsTerminal);

  // A console that gives no screen buffer of a set width (Wine's without
  // a display) leaves the rest untested.
  HANDLE buffer = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (buffer == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no console screen buffer";
  std::vector<std::size_t> seen;
  // Two different widths show that the value from the first call is not kept.
  for (SHORT columns : {SHORT(97), SHORT(123)}) {
    if (!::SetConsoleScreenBufferSize(buffer, COORD{columns, 300})) break;
    ::SetStdHandle(STD_ERROR_HANDLE, buffer);
    seen.push_back(console.errorColumns());
    ::SetStdHandle(STD_ERROR_HANDLE, savedError);
  }
  ::CloseHandle(buffer);
  // The list is empty only when the first size was already refused; with one width read, the
  // comparison with both still runs.
  if (seen.empty()) GTEST_SKIP() << "no console screen buffer of a set width";
  EXPECT_EQ(seen, (std::vector<std::size_t>{97, 123}));
}

// Run as the child of ProcessRunsTheQuotedCommandLine: records what it got
// and ends with a code of its own.
TEST(Win32ChildProcess, RecordsItsCommandLine) {
  std::optional<std::u16string> record = getEnvironmentVariable(u"LOOMRUN_TEST_CHILD_RECORD");
  // An ordinary run does not set the variable and skips this test; the parent test sets it to the
  // file to write.
  if (!record) GTEST_SKIP() << "only run as a child process";
  wchar_t current[MAX_PATH + 1] = {};
  ::GetCurrentDirectoryW(MAX_PATH + 1, current);
  // The record starts with the current directory and the raw command line, one line each; the
  // arguments as Windows splits them follow.
  std::string text = toUtf8(reinterpret_cast<const char16_t*>(current)) + "\n" +
                     toUtf8(reinterpret_cast<const char16_t*>(::GetCommandLineW())) + "\n";
  int count = 0;
  // Entry 0 is the program, so the loop starts at 1. If the split fails the pointer is null, no
  // arguments are recorded, and the parent's comparison fails.
  wchar_t** arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    text += toUtf8(reinterpret_cast<const char16_t*>(arguments[i])) + "\n";
  }
  unsigned long error = 0;
  // The record must be complete before ExitProcess, which does not return to gtest. gtest's own
  // results are 0 and 1, so a 7 tells the parent that this test ran to its end.
  systemFileSystem().writeFile(*record, text, error);
  ::ExitProcess(7);
}

TEST_F(Win32PlatformTest, ProcessRunsTheQuotedCommandLine) {
  std::u16string record = path(u"child.txt");
  // The child inherits the environment and learns from it where to write. The variable is removed
  // once the child has ended.
  ASSERT_TRUE(setEnvironmentVariable(u"LOOMRUN_TEST_CHILD_RECORD", record));
  // The test executable starts itself, with a filter that lets only the recording test run.
  std::u16string program = moduleFileName();
  std::u16string filter = u"--gtest_filter=Win32ChildProcess.RecordsItsCommandLine";
  // Ordinary paths go in exactly as they are; a trailing backslash or a
  // double quote cannot make one argument run into another.
  const std::u16string arguments[] = {
      filter, u"C:\\in dir\\a b.docx", u"", u"C:\\out dir\\", u"say \"hi\" \\\"", u"\u0434"};
  ProcessResult result = systemProcessRunner().run(
      program, std::vector<std::u16string>(std::begin(arguments), std::end(arguments)), root);
  ::SetEnvironmentVariableW(L"LOOMRUN_TEST_CHILD_RECORD", nullptr);
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 7u);
  std::string content;
  ASSERT_TRUE(files.readFile(record, content));
  std::u16string expected = root + u"\n\"" + program + u"\" \"" + filter +
                            u"\" \"C:\\in dir\\a b.docx\" \"\" \"C:\\out dir\\\\\" "
                            u"\"say \\\"hi\\\" \\\\\\\"\" \"\u0434\"\n";
  // Split again, the arguments must equal the originals, with an empty line for the empty one.
  for (const std::u16string& argument : arguments) expected += argument + u"\n";
  EXPECT_EQ(content, toUtf8(expected));

  result = systemProcessRunner().run(path(u"missing.exe"), {}, root);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.startError, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
  // The program exists this time, so the missing working directory alone must stop the start.
  result = systemProcessRunner().run(program, {filter}, path(u"no-such-dir"));
  EXPECT_FALSE(result.started);
}

}  // namespace
}  // namespace loomrun
