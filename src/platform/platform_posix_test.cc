// The real POSIX implementations, each once, in a scratch directory.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_lock.h"
#include "platform/file_system.h"
#include "platform/interrupts.h"
#include "platform/library.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/process_tuning.h"
#include "platform/text.h"

namespace loomrun {
namespace {

// Gives each test a new directory under /tmp, so fixed names such as "target" cannot collide
// between tests or runs, and whatever a failed assertion leaves behind goes away with the
// directory.
class PosixPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the pattern must be a writable array, and root is read
    // from it only afterwards.
    char pattern[] = "/tmp/loomrun-platform-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  // An empty name gives the root with a trailing slash, which the tests use as a folder to list
  // and as a working directory.
  std::u16string path(const std::string& name) const { return fromUtf8(root + "/" + name); }

  std::string root;
  FileSystem& files = systemFileSystem();
};

TEST_F(PosixPlatformTest, FileOperations) {
  unsigned long error = 0;
  // The explicit length keeps the NUL byte, at which a plain literal would end. The space and the
  // accented letter in the name take the path through the conversion to system bytes.
  ASSERT_TRUE(files.writeFile(path("f \u00e9.txt"), std::string("a\0b", 3), error));
  ASSERT_TRUE(files.appendFile(path("f \u00e9.txt"), "c", error));
  std::string content;
  ASSERT_TRUE(files.readFile(path("f \u00e9.txt"), content));
  EXPECT_EQ(content, std::string("a\0bc", 4));
  EXPECT_TRUE(files.exists(path("f \u00e9.txt")));

  ::chmod((root + "/f \u00e9.txt").c_str(), 0741);
  // These 14 bytes are longer than the 4-byte source, so a copy that did not cut the target down
  // would leave a tail of old text.
  ASSERT_TRUE(files.writeFile(path("target"), "old and longer", error));
  ASSERT_TRUE(files.copyFile(path("f \u00e9.txt"), path("target"), error));
  ASSERT_TRUE(files.readFile(path("target"), content));
  EXPECT_EQ(content, std::string("a\0bc", 4));
  struct stat info {};
  ::stat((root + "/target").c_str(), &info);
  // The target existed with a mode of its own, so 0741 here shows that a copy also carries over
  // the source's permission bits. The mask drops the file type bits.
  EXPECT_EQ(info.st_mode & 07777, 0741u);

  // Onto itself, through a second name: the content survives.
  ASSERT_EQ(::symlink((root + "/target").c_str(), (root + "/alias").c_str()), 0);
  ASSERT_TRUE(files.copyFile(path("target"), path("alias"), error));
  ASSERT_TRUE(files.readFile(path("target"), content));
  EXPECT_EQ(content, std::string("a\0bc", 4));
  ::unlink((root + "/alias").c_str());

  EXPECT_FALSE(files.copyFile(path("missing"), path("x"), error));
  EXPECT_EQ(error, static_cast<unsigned long>(ENOENT));
  // The parent folders are missing, and a write does not create them.
  EXPECT_FALSE(files.writeFile(path("no/such/dir"), "x", error));
  EXPECT_EQ(error, static_cast<unsigned long>(ENOENT));

  ASSERT_TRUE(files.createDirectory(path("d"), error));
  EXPECT_FALSE(files.createDirectory(path("d"), error));
  EXPECT_EQ(error, static_cast<unsigned long>(EEXIST));
  // open() accepts a directory for reading, so a null result takes more than a check that the open
  // worked.
  EXPECT_EQ(files.openForSharedReading(path("d")), nullptr);
  ASSERT_TRUE(files.renameFile(path("target"), path("d/.moved"), error));
  std::vector<DirectoryEntry> entries;
  ASSERT_TRUE(files.listDirectory(path(""), entries));
  // What is left is the accented file and "d": the target has moved, the alias is unlinked, and
  // the failed copy to "x" must not have created anything. "." and ".." are not listed.
  EXPECT_EQ(entries.size(), 2u);
  ASSERT_TRUE(files.listDirectory(path("d"), entries));
  // One entry, not three: listDirectory replaces what the vector held instead of adding to it.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, u".moved");
  EXPECT_FALSE(entries[0].isDirectory);
  EXPECT_FALSE(files.listDirectory(path("none"), entries));
  EXPECT_TRUE(files.deleteFile(path("d/.moved")));
  EXPECT_FALSE(files.deleteFile(path("d/.moved")));

  std::unique_ptr<ReadableFile> file = files.openForSharedReading(path("f \u00e9.txt"));
  ASSERT_NE(file, nullptr);
  std::uint64_t size = 0;
  EXPECT_TRUE(file->size(size));
  EXPECT_EQ(size, 4u);
}

TEST_F(PosixPlatformTest, LinksFoldersAndProcesses) {
  ASSERT_TRUE(std::filesystem::create_directory(root + "/shared"));
  std::ofstream(root + "/shared/list.txt") << "a\n";
  // A relative target is resolved from the link's own folder, so this one means shared/list.txt.
  // link.txt then reaches the file through two links in a row.
  std::filesystem::create_symlink("list.txt", root + "/shared/current.txt");
  std::filesystem::create_symlink(root + "/shared/current.txt", root + "/link.txt");
  std::filesystem::create_symlink(root + "/nowhere.txt", root + "/dangling.txt");
  // canonical() also resolves links in the scratch path itself, as on a system where /tmp is a
  // link.
  const std::u16string target = fromUtf8(std::filesystem::canonical(root + "/shared/list.txt").string());
  EXPECT_EQ(files.linkTarget(path("link.txt")), target);
  // The path comes back unchanged when it is no link, when the link leads nowhere and when nothing
  // is there at all.
  EXPECT_EQ(files.linkTarget(path("shared/list.txt")), path("shared/list.txt"));
  EXPECT_EQ(files.linkTarget(path("dangling.txt")), path("dangling.txt"));
  EXPECT_EQ(files.linkTarget(path("missing.txt")), path("missing.txt"));

  // The folder still has files in it, and removeDirectory takes only an empty one; removeTree
  // empties it first.
  EXPECT_FALSE(files.removeDirectory(path("shared")));
  EXPECT_TRUE(removeTree(files, path("shared")));
  EXPECT_FALSE(std::filesystem::exists(root + "/shared"));

  EXPECT_TRUE(processRunning(processId()));
  pid_t child = ::fork();
  // _exit leaves out the exit handlers and the flushing of stdio buffers, which could print the
  // parent's pending output a second time.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  // An ended child keeps its process id as a zombie until it is waited for, so the check for a
  // process that is gone has to come after this.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(processRunning(static_cast<unsigned long>(child)));
}

TEST_F(PosixPlatformTest, AFifoWithoutAWriterReadsAsEmptyWithoutWaiting) {
  ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
  std::promise<std::pair<bool, std::string>> done;
  std::future<std::pair<bool, std::string>> result = done.get_future();
  // An open that waits for a writer would hang the whole test, so the read runs on a thread of its
  // own and the promise brings the result back. The time limit below turns a hang into a failure.
  std::thread reader([&] {
    // Not empty at the start, so the test also shows that reading nothing clears the old content.
    std::string content = "stale";
    bool read = files.readFile(path("pipe"), content);
    done.set_value({read, content});
  });
  const bool finished = result.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  // Opening the write end completes the waiting open, and closing it at once gives the reader its
  // end of file, so join() returns.
  if (!finished) ::close(::open((root + "/pipe").c_str(), O_WRONLY));  // lets the reader go
  reader.join();
  // Checked only after join(): leaving the test with a joinable thread would end the whole program
  // through std::terminate.
  ASSERT_TRUE(finished) << "the open waited for a writer";
  const auto [read, content] = result.get();
  EXPECT_TRUE(read);
  EXPECT_EQ(content, "");
}

TEST_F(PosixPlatformTest, ProcessGetsArgumentsUnchangedAndTheCurrentDirectory) {
  std::u16string out = path("out");
  // After -c come the script, then $0 ("sh"), $1 (the output path) and $2. A runner that put the
  // last argument through a shell would split it at the blank and try to run x.
  ProcessResult result = systemProcessRunner().run(
      u"/bin/sh", {u"-c", u"pwd > \"$1\"; printf '%s|' \"$2\" >> \"$1\"; exit 3", u"sh", out, u"a b;$(x)"},
      path(""));
  EXPECT_TRUE(result.started);
  EXPECT_EQ(result.exitCode, 3u);
  std::string content;
  ASSERT_TRUE(files.readFile(out, content));
  // pwd writes the first line, then printf adds $2 and a bar with no newline; the bar shows where
  // the argument ended.
  EXPECT_EQ(content, std::filesystem::canonical(root).string() + "\na b;$(x)|");

  result = systemProcessRunner().run(path("missing"), {}, path(""));
  EXPECT_FALSE(result.started);
  // A program that cannot be run has to come back as a start error with its errno, not as the exit
  // code of a started child.
  EXPECT_EQ(result.startError, static_cast<unsigned long>(ENOENT));
  // The program itself is a valid one, so it is the missing working directory that must stop the
  // start.
  result = systemProcessRunner().run(u"/bin/true", {}, path("no-such-dir"));
  EXPECT_FALSE(result.started);
}

// A parent may hand SIGCHLD down ignored; the exit code must still arrive.
TEST_F(PosixPlatformTest, ExitCodeArrivesWithChildSignalsIgnored) {
  struct sigaction saved {};
  ::sigaction(SIGCHLD, nullptr, &saved);
  ::signal(SIGCHLD, SIG_IGN);
  // With SIGCHLD ignored the kernel discards the status of ended children and waitpid fails with
  // ECHILD, so a plain fork and wait would lose the 4.
  ProcessResult failed = systemProcessRunner().run(u"/bin/sh", {u"-c", u"exit 4"}, path(""));
  // Success is run as well, since a lost status must not turn a 0 into a failure either.
  ProcessResult succeeded = systemProcessRunner().run(u"/bin/sh", {u"-c", u"exit 0"}, path(""));
  ::sigaction(SIGCHLD, &saved, nullptr);
  EXPECT_TRUE(failed.started);
  EXPECT_EQ(failed.exitCode, 4u);
  EXPECT_TRUE(succeeded.started);
  EXPECT_EQ(succeeded.exitCode, 0u);
}

TEST_F(PosixPlatformTest, PrivateDirectoryWriteAccessAndHome) {
  // With an empty umask nothing is taken off the requested mode, so the 0700 below must come from
  // the call itself and not from the user's settings.
  mode_t savedMask = ::umask(0);
  unsigned long error = 0;
  EXPECT_TRUE(files.createPrivateDirectory(path("private"), error));
  ::umask(savedMask);
  struct stat status;
  ASSERT_EQ(::stat((root + "/private").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  // An existing directory is an error, so success means that this very call made it.
  EXPECT_FALSE(files.createPrivateDirectory(path("private"), error));
  EXPECT_EQ(error, static_cast<unsigned long>(EEXIST));

  EXPECT_TRUE(writableByThisProcess(path("private")));
  EXPECT_FALSE(writableByThisProcess(path("missing")));
  ASSERT_TRUE(files.writeFile(path("private/locked"), "x", error));
  ASSERT_EQ(::chmod((root + "/private/locked").c_str(), 0444), 0);
  // The superuser may write to a read-only file, and the check says so.
  EXPECT_EQ(writableByThisProcess(path("private/locked")), ::geteuid() == 0);

  std::optional<std::u16string> savedHome = getEnvironmentVariable(u"HOME");
  ::setenv("HOME", "/some/home", 1);
  EXPECT_EQ(homeDirectory(), u"/some/home");
  const struct passwd* entry = ::getpwuid(::geteuid());
  // HOME unset and HOME empty must act alike: both fall back to the password database, and to an
  // empty result when the user has no entry there.
  for (bool unset : {true, false}) {
    if (unset) {
      ::unsetenv("HOME");
    } else {
      ::setenv("HOME", "", 1);
    }
    EXPECT_EQ(toUtf8(homeDirectory()), entry != nullptr ? entry->pw_dir : "");
  }
  if (savedHome) setEnvironmentVariable(u"HOME", *savedHome);
}

TEST_F(PosixPlatformTest, PathsAndEnvironment) {
  std::u16string full;
  // "." and the empty part between the two slashes are dropped and ".." takes b away, which leaves
  // a, c and d.
  ASSERT_TRUE(fullPathName(u"/a/./b/../c//d", full));
  EXPECT_EQ(full, u"/a/c/d");
  // The result depends on the current directory, so only its two ends are checked.
  ASSERT_TRUE(fullPathName(u"x/../y", full));
  EXPECT_EQ(full.back(), u'y');
  EXPECT_EQ(full[0], u'/');
  // At the root ".." has nothing left to remove, and the empty result becomes a single slash.
  ASSERT_TRUE(fullPathName(u"/../..", full));
  EXPECT_EQ(full, u"/");
  EXPECT_EQ(pathFromDirectory(u"/exe", u"/out/a.html"), u"/out/a.html");
  EXPECT_EQ(pathFromDirectory(u"/exe", u"sub/a.html"), u"/exe/sub/a.html");
  // Only a leading slash makes a path absolute here; a drive letter and a backslash are ordinary
  // characters of a name.
  EXPECT_EQ(pathFromDirectory(u"/exe", u"C:\\a"), u"/exe/C:\\a");
  EXPECT_EQ(temporaryDirectory().back(), u'/');
  {
    std::optional<std::u16string> savedTemporary = getEnvironmentVariable(u"TMPDIR");
    std::string current = std::filesystem::current_path().string();
    // An empty value counts as unset and gives /tmp, a missing last separator is added, and a
    // relative value is resolved against the current directory. When that is "/" itself, it is
    // left out so that the expected path does not start with two slashes.
    struct Case {
      const char* value;
      std::string expected;
    } cases[] = {
        {"", "/tmp/"},
        {"/var/tmp", "/var/tmp/"},
        {"rel/t", (current == "/" ? "" : current) + "/rel/t/"},
    };
    for (const Case& c : cases) {
      ::setenv("TMPDIR", c.value, 1);
      EXPECT_EQ(toUtf8(temporaryDirectory()), c.expected) << c.value;
    }
    if (savedTemporary) {
      setEnvironmentVariable(u"TMPDIR", *savedTemporary);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  EXPECT_EQ(processId(), static_cast<unsigned long>(::getpid()));
  EXPECT_FALSE(moduleFileName().empty());

  ASSERT_TRUE(setEnvironmentVariable(u"LOOMRUN_TEST_VALUE", u"v\u00e9"));
  EXPECT_EQ(getEnvironmentVariable(u"LOOMRUN_TEST_VALUE"), u"v\u00e9");
  ::unsetenv("LOOMRUN_TEST_VALUE");
  // A missing variable is nullopt, which keeps it apart from one set to an empty string.
  EXPECT_EQ(getEnvironmentVariable(u"LOOMRUN_TEST_VALUE"), std::nullopt);

  // No registry here: every value reads as missing.
  EXPECT_EQ(readRegistryString(u"SOFTWARE", u"AppPath"), u"");
  EXPECT_GE(availableCores(), 1u);
}

TEST_F(PosixPlatformTest, LibrariesAreFoundThroughPathFirst) {
  std::u16string error;
  EXPECT_EQ(SharedLibrary::open(path("libnone.so"), error), nullptr);
  EXPECT_FALSE(error.empty());
  // A file that is no library, found first on PATH, gives its reason.
  unsigned long writeError = 0;
  files.writeFile(path("libloomrun_bogus.so"), "not a library", writeError);
  std::optional<std::u16string> saved = getEnvironmentVariable(u"PATH");
  // The two colons put empty entries before the scratch directory, and the search has to get past
  // them.
  setEnvironmentVariable(u"PATH", u"::" + fromUtf8(root));
  error.clear();
  EXPECT_EQ(SharedLibrary::openFromSearchPath(u"libloomrun_bogus.so", error), nullptr);
  // A message from the default search would know only the bare name, so the scratch directory in
  // the text shows that the file from PATH was tried and its reason kept.
  EXPECT_NE(toUtf8(error).find(root), std::string::npos) << toUtf8(error);
  // A bare name falls back to the default search.
  std::unique_ptr<SharedLibrary> library = SharedLibrary::openFromSearchPath(u"libc.so.6", error);
  // PATH still holds nothing but empty entries and the scratch directory, so this library has to
  // come from the loader's own search.
  ASSERT_NE(library, nullptr);
  EXPECT_NE(library->symbol("strlen"), nullptr);
  EXPECT_EQ(library->symbol("no_such_symbol_here"), nullptr);
  setEnvironmentVariable(u"PATH", saved.value_or(u""));
}

// A file size limit cuts a write short the way a full disk does: the part of
// an append that got in is taken back, and a failed write reports its error.
TEST_F(PosixPlatformTest, AppendCutShortLeavesTheOldContent) {
  unsigned long error = 0;
  ASSERT_TRUE(files.writeFile(path("list.txt"), "alpha\nb\n", error));
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // A write past the limit raises SIGXFSZ, which ends the process by default; with the signal
  // ignored the write fails with EFBIG instead.
  void (*savedHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = saved;
  // list.txt holds 8 bytes and the append brings 6: two fit below the limit and four do not. Only
  // the soft limit is lowered, as an ordinary user could not raise the hard one again.
  limit.rlim_cur = 10;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  // Both results are kept and checked after the limit is lifted, so that it cannot cut short a
  // failure report written to a file.
  bool appended = files.appendFile(path("list.txt"), "gamma\n", error);
  bool written = files.writeFile(path("other.txt"), "more than ten bytes", error);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, savedHandler);
  EXPECT_FALSE(appended);
  EXPECT_FALSE(written);
  EXPECT_EQ(error, static_cast<unsigned long>(EFBIG));
  std::string content;
  ASSERT_TRUE(files.readFile(path("list.txt"), content));
  EXPECT_EQ(content, "alpha\nb\n");
}

// The loader would map the missing part of a cut-short library and die of
// SIGBUS; the library is refused with a reason instead, and the whole file
// still loads.
TEST_F(PosixPlatformTest, TruncatedLibraryIsRefusedWithoutCrashing) {
  Dl_info info;
  // Looking up dladdr's own address names the library file that contains it, which gives the test
  // a real library without a fixed path.
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&::dladdr), &info), 0);
  std::string whole;
  ASSERT_TRUE(files.readFile(fromUtf8(info.dli_fname), whole));
  unsigned long writeError = 0;
  ASSERT_TRUE(files.writeFile(path("libwhole.so"), whole, writeError));
  std::u16string error;
  // The uncut copy loads first, so the refusals below cannot be due to copying or to the scratch
  // directory.
  EXPECT_NE(SharedLibrary::open(path("libwhole.so"), error), nullptr) << toUtf8(error);
  // The cuts leave 64 bytes, 4096 bytes and half of the file, so the refusal must hold both for a
  // bare beginning and for a large part.
  for (std::size_t length : {std::size_t{64}, std::size_t{4096}, whole.size() / 2}) {
    ASSERT_TRUE(files.writeFile(path("libcut.so"), std::string_view(whole).substr(0, length), writeError));
    // Emptied in each round, so the name found below belongs to this attempt.
    error.clear();
    EXPECT_EQ(SharedLibrary::open(path("libcut.so"), error), nullptr) << length;
    EXPECT_NE(toUtf8(error).find("libcut.so"), std::string::npos) << toUtf8(error);
  }
}

// flock locks belong to an open file description, so a second acquire
// through its own descriptor waits even within one process.
TEST_F(PosixPlatformTest, LockIsExclusive) {
  std::u16string lockPath = path("list.lock");
  std::unique_ptr<FileLock> lock = FileLock::acquire(lockPath);
  ASSERT_NE(lock, nullptr);
  std::string order;
  std::mutex mutex;
  std::thread second([&] {
    std::unique_ptr<FileLock> other = FileLock::acquire(lockPath);
    // order has a mutex of its own, so a file lock that fails to exclude shows up as a wrong order
    // and not as a data race.
    std::lock_guard<std::mutex> guard(mutex);
    order += other ? "second\n" : "failed\n";
  });
  // Gives the second thread time to reach acquire(); if the lock did not hold it there, "second"
  // would come first.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  {
    std::lock_guard<std::mutex> guard(mutex);
    order += "first\n";
  }
  // Released only after "first" is written, so the waiting thread can add its line only behind it.
  lock.reset();
  second.join();
  EXPECT_EQ(order, "first\nsecond\n");
  EXPECT_EQ(FileLock::acquire(path("no/dir/x.lock")), nullptr);
}

// Standard error moved onto a pseudo-terminal for the test: its width is
// read at each call, and a pipe has none.
TEST(ConsoleTest, ErrorColumnsFollowTheTerminalOnStandardError) {
  // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test process.
  int controller = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(controller, 0);
  ASSERT_EQ(::grantpt(controller), 0);
  ASSERT_EQ(::unlockpt(controller), 0);
  int terminal = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
  ASSERT_GE(terminal, 0);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // The checks on the gathered values wait until descriptor 2 is back in place, so nothing they
  // report on standard error goes to the terminal or the pipe.
  int savedError = ::dup(2);
  ASSERT_GE(savedError, 0);
  Console& console = systemConsole();
  std::vector<std::size_t> seen;
  ::dup2(terminal, 2);
  // Changing widths show that no earlier value is kept; a terminal that does not know its size
  // reports 0 columns.
  for (unsigned short columns : {57, 23, 0}) {
    // Both ends of a pseudo-terminal share one window size, so setting it on the controller
    // changes what descriptor 2 reports.
    struct winsize size = {};
    size.ws_row = 24;
    size.ws_col = columns;
    ::ioctl(controller, TIOCSWINSZ, &size);
    seen.push_back(console.errorColumns());
  }
  bool terminalIsTerminal = console.errorIsTerminal();
  ::dup2(pipeEnds[1], 2);
  seen.push_back(console.errorColumns());
  bool pipeIsTerminal = console.errorIsTerminal();
  ::dup2(savedError, 2);
  for (int descriptor : {savedError, pipeEnds[0], pipeEnds[1], terminal, controller}) {
    ::close(descriptor);
  }
  EXPECT_EQ(seen, (std::vector<std::size_t>{57, 23, 0, 0}));
  EXPECT_TRUE(terminalIsTerminal);
  EXPECT_FALSE(pipeIsTerminal);
}

#if defined(__linux__)
TEST(ProcessTuningTest, ClockCountsTheCallingThreadsTimeOnly) {
  measureClockPerThread();
  clock_t before = clock();
  std::thread busy([] {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    // volatile keeps the compiler from dropping the work in the loop.
    volatile unsigned long spin = 0;
    while (std::chrono::steady_clock::now() < end) spin = spin + 1;
  });
  // Waiting in join() takes hardly any processor time, so a difference of 50 ms or more would mean
  // that the busy thread was counted too.
  busy.join();
  // The other thread's 200 ms of work are not this thread's time.
  EXPECT_LT(clock() - before, CLOCKS_PER_SEC / 20);
}
#endif

// In a child process of its own, as an interrupt ends the process: a
// signal waits for the deferral that is alive, the cleanups then run newest
// first, a removed one not at all, and the status is 128 + the signal.
TEST(InterruptsTest, CleanupsRunAfterTheDeferralNewestFirstAndTheStatusCarriesTheSignal) {
  // Each signal gets a new child, forked from a parent that never watches for interrupts, so no
  // handler or cleanup carries over from the round before.
  for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipeEnds[0]);
      int out = pipeEnds[1];
      watchForInterrupts();
      // write() goes straight to the pipe with no buffer in between, so the byte arrives even
      // though the process ends right after the cleanups.
      addInterruptCleanup([out] { ssize_t n = ::write(out, "1", 1); (void)n; });
      int removed = addInterruptCleanup([out] { ssize_t n = ::write(out, "x", 1); (void)n; });
      addInterruptCleanup([out] { ssize_t n = ::write(out, "2", 1); (void)n; });
      removeInterruptCleanup(removed);
      {
        InterruptDeferral deferral;
        ::raise(signalNumber);
        // Time for an early reaction to show: if the deferral did not hold, the cleanups would
        // write before the "d".
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ssize_t n = ::write(out, "d", 1);
        (void)n;
      }
      // Past the interrupt no thread goes on.
      { InterruptDeferral settled; }
      // Reached only when the process outlives the interrupt; the parent would then see "!" and a
      // status of 0.
      ssize_t n = ::write(out, "!", 1);
      (void)n;
      ::_exit(0);
    }
    ::close(pipeEnds[1]);
    // The parent has closed its own write end, so read() returns 0 once the child is gone and the
    // loop ends however little was written.
    std::string seen;
    char buffer[16];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0) seen.append(buffer, got);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The child has to exit by itself and not be killed by the signal: SIGINT, number 2, gives
    // status 130, and SIGTERM, number 15, gives 143.
    ASSERT_TRUE(WIFEXITED(status)) << signalNumber;
    EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
    EXPECT_EQ(seen, "d21") << signalNumber;
  }
}

}  // namespace
}  // namespace loomrun
