/*
 * Checks how the editor path, the directory for kept files and the PATH value are chosen, and also
 * the helpers for extensions and the executable's directory. Cases shared by both platforms write
 * '|' for the separator and pass through withSeparators, while platform-specific ones spell it
 * out. Table rows that need a fake system or host get a fresh one, so no variable, directory or
 * message carries over from one row to the next. The tests that call realSystem() depend on the
 * machine and build, and so check properties rather than fixed paths.
 */
#include "app/installation.h"

#include <gtest/gtest.h>

#include "host/file_names.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "testing/fake_host.h"
#include "testing/fake_system.h"

namespace loomrun {
namespace {

// On POSIX "|opt|suite" becomes "/opt/suite". A path with a real '|' in it cannot be written this
// way.
std::u16string withSeparators(std::u16string path) {
  for (char16_t& c : path) {
    if (c == u'|') c = kPathSeparator;
  }
  return path;
}

// An empty option that was given still beats the recorded path, and a leftover option value
// without the given flag is overwritten. The last row shows the root being trimmed to an empty
// path.
TEST(ResolveEditorPathTest, OptionThenRecordedThenDefault) {
  struct Case {
    bool given;
    std::u16string option, recorded, expected;
  } cases[] = {
      {true, u"|opt|suite|||", u"|recorded", u"|opt|suite"},
      {true, u"", u"|recorded", u""},
      {false, u"", u"|recorded|", u"|recorded"},
      {false, u"", u"", u"|default"},
      {false, u"ignored", u"", u"|default"},
      {true, u"|", u"|recorded", u""},
  };
  for (const Case& c : cases) {
    FakeSystem system;
#ifdef _WIN32
    system.registry[{u"SOFTWARE\\Quillmark\\Editors", u"AppPath"}] = withSeparators(c.recorded);
#else
    // A row with nothing recorded sets the variable to an empty string, which has to lead to the
    // default just as an unset one does.
    system.environment[u"QUILLMARK_EDITORS_PATH"] = withSeparators(c.recorded);
#endif
    RunOptions options;
    options.defaultEditorPath = withSeparators(u"|default");
    options.editorPathGiven = c.given;
    options.editorPath = withSeparators(c.option);
    resolveEditorPath(options, system);
    EXPECT_EQ(options.editorPath, withSeparators(c.expected));
  }
}

// Text that looks like a variable reference has to come back unexpanded on both platforms.
TEST(ResolveEditorPathTest, RecordedPathIsTakenLiterally) {
  FakeSystem system;
#ifdef _WIN32
  system.registry[{u"SOFTWARE\\Quillmark\\Editors", u"AppPath"}] = u"%X%\\suite";
  EXPECT_EQ(recordedInstallationPath(system), u"%X%\\suite");
#else
  system.environment[u"QUILLMARK_EDITORS_PATH"] = u"%X%/suite";
  EXPECT_EQ(recordedInstallationPath(system), u"%X%/suite");
#endif
  FakeSystem nothingRecorded;
  EXPECT_EQ(recordedInstallationPath(nothingRecorded), u"");
}

#ifndef _WIN32
// The executable's directory is kept whenever this user may write there;
// otherwise the files move to the per-user state directory.
TEST(ChoosePreparedDirectoryTest, ExecutablesDirectoryOrTheUsersStateDirectory) {
  const std::u16string exe = u"/opt/bin";
  // The rows vary one condition at a time: first what is writable, then where the state directory
  // comes from. Trailing separators on "/state/" and "/home/u/" must not be doubled in the result.
  struct Case {
    const char* name;
    std::vector<std::u16string> unwritable;  // besides nothing
    std::vector<std::u16string> presentFiles;
    std::optional<std::u16string> stateHome;
    std::u16string home;
    std::u16string expected;
  } cases[] = {
      {"writable", {}, {}, u"/state", u"/home/u", exe},
      {"writable, the files there writable",
       {}, {u"/opt/bin/Inkvane.config", u"/opt/bin/grammar_ignore.txt"}, std::nullopt, u"/home/u", exe},
      {"directory read-only", {exe}, {}, u"/state", u"/home/u", u"/state/loomrun"},
      {"configuration read-only", {u"/opt/bin/Inkvane.config"}, {u"/opt/bin/Inkvane.config"},
       u"/state/", u"/home/u", u"/state/loomrun"},
      {"ignore list read-only", {u"/opt/bin/grammar_ignore.txt"}, {u"/opt/bin/grammar_ignore.txt"},
       std::nullopt, u"/home/u", u"/home/u/.local/state/loomrun"},
      {"a missing file does not count", {u"/opt/bin/Inkvane.config"}, {}, u"/state", u"/home/u", exe},
      {"no state variable", {exe}, {}, std::nullopt, u"/home/u/", u"/home/u/.local/state/loomrun"},
      {"empty state variable", {exe}, {}, u"", u"/home/u", u"/home/u/.local/state/loomrun"},
      {"relative state variable", {exe}, {}, u"state", u"/home/u", u"/home/u/.local/state/loomrun"},
      {"home is the root", {exe}, {}, std::nullopt, u"/", u"/.local/state/loomrun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost fake;
    fake.files.addDirectory(exe);
    for (const std::u16string& path : c.presentFiles) fake.files.addFile(path, "");
    // Kept apart from presentFiles, so that a row can mark a file unwritable without its existing;
    // such a file must not drive the choice away from the executable's directory.
    for (const std::u16string& path : c.unwritable) fake.system.unwritable.insert(path);
    // nullopt leaves the variable unset, while an empty string sets it to nothing; both must lead
    // to the home directory.
    if (c.stateHome) fake.system.environment[u"XDG_STATE_HOME"] = *c.stateHome;
    fake.system.home = c.home;
    EXPECT_EQ(choosePreparedDirectory(exe, fake.host), c.expected);
    // The chosen directory has to exist on return, whether it was there before or has just been
    // made.
    EXPECT_TRUE(fake.files.isDirectory(c.expected));
    // Moving to the per-user directory is normal and is not reported.
    EXPECT_EQ(fake.console.error, "");
  }
}

TEST(ChoosePreparedDirectoryTest, MakesOnlyTheMissingLevelsPrivate) {
  FakeHost fake;
  fake.files.addDirectory(u"/home/u");
  fake.system.home = u"/home/u";
  fake.system.unwritable.insert(u"/opt/bin");
  EXPECT_EQ(choosePreparedDirectory(u"/opt/bin", fake.host), u"/home/u/.local/state/loomrun");
  // The exact list shows the order, parent before child, and that the existing /home and /home/u
  // are left alone.
  EXPECT_EQ(fake.files.operations,
            (std::vector<std::string>{"mkdir-private /home/u/.local",
                                      "mkdir-private /home/u/.local/state",
                                      "mkdir-private /home/u/.local/state/loomrun"}));
  // Once made, later runs make nothing.
  fake.files.operations.clear();
  EXPECT_EQ(choosePreparedDirectory(u"/opt/bin", fake.host), u"/home/u/.local/state/loomrun");
  EXPECT_TRUE(fake.files.operations.empty());
}

TEST(ChoosePreparedDirectoryTest, WithoutAPlaceOfItsOwnTheExecutablesDirectoryStays) {
  // An empty and a relative home both count as none. In the last row the home is usable but making
  // the final level fails.
  struct Case {
    std::u16string home;
    bool failMaking;
    std::string message;
  } cases[] = {
      {u"", false, "[setup] no home directory for the per-user files; keeping them in /opt/bin\n"},
      {u"home", false, "[setup] no home directory for the per-user files; keeping them in /opt/bin\n"},
      {u"/home/u", true, "[setup] cannot create /home/u/.local/state/loomrun (error 13)\n"},
  };
  for (const Case& c : cases) {
    FakeHost fake;
    // The parents exist already, so the only directory left to make is the one set to fail.
    fake.files.addDirectory(u"/home/u/.local/state");
    fake.system.home = c.home;
    fake.system.unwritable.insert(u"/opt/bin");
    if (c.failMaking) fake.files.failures.emplace("mkdir", u"/home/u/.local/state/loomrun");
    // Any recognisable number would do: it has to travel through makeDirectories into the message
    // as "(error 13)".
    fake.files.failureError = 13;
    // The executable's directory is the last resort even though it is unwritable here.
    EXPECT_EQ(choosePreparedDirectory(u"/opt/bin", fake.host), u"/opt/bin");
    EXPECT_EQ(fake.console.error, c.message);
  }
}
#endif

TEST(ExtendSearchPathTest, ConverterAndEditorDirectoriesComeFirst) {
  std::u16string list(1, kPathListSeparator);
  EXPECT_EQ(extendedSearchPath(withSeparators(u"|s"), u"old"),
            withSeparators(u"|s|converter") + list + withSeparators(u"|s") + list + u"old");
#ifndef _WIN32
  // No empty entry, which would mean the current directory.
  EXPECT_EQ(extendedSearchPath(u"/s", u""), u"/s/converter:/s");
  // An empty editor path drops only its own entry; the converter directory, then "/converter",
  // stays in front.
  EXPECT_EQ(extendedSearchPath(u"", u"old"), u"/converter:old");
  EXPECT_EQ(extendedSearchPath(u"", u""), u"/converter");
#else
  // An empty editor path still leads with its (empty) entry.
  EXPECT_EQ(extendedSearchPath(u"", u"old"), u"\\converter;;old");
  // On Windows the three parts are joined as they are, so an empty old value leaves a trailing
  // separator.
  EXPECT_EQ(extendedSearchPath(u"C:", u""), u"C:\\converter;C:;");
#endif
}

TEST(ExtendSearchPathTest, ChangesThePathOfTheSystem) {
  FakeSystem system;
  system.environment[u"PATH"] = u"before";
  extendSearchPath(withSeparators(u"|suite"), system);
  // The expected value comes from extendedSearchPath itself, so this checks only that PATH is read
  // and set; the test above pins the text.
  EXPECT_EQ(system.environment[u"PATH"], extendedSearchPath(withSeparators(u"|suite"), u"before"));
  // An unset PATH counts as empty.
  FakeSystem unset;
  extendSearchPath(withSeparators(u"|suite"), unset);
  EXPECT_EQ(unset.environment[u"PATH"], extendedSearchPath(withSeparators(u"|suite"), u""));
}

#ifndef _WIN32
// The build's setting is not known here, so only the form of the result is checked. An absolute
// setting is returned as written and has to meet the same conditions.
TEST(DefaultEditorPathTest, RelativeSettingIsResolvedBesideTheExecutable) {
  std::u16string path = defaultEditorPath(exeDirectory(realSystem()));
  // An assertion that stops the test, because back() on an empty string is undefined.
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path[0], u'/');
  EXPECT_EQ(path.find(u"/../"), std::u16string::npos);
  EXPECT_NE(path.back(), u'/');
}
#endif

TEST(LowerExtensionTest, Cases) {
  struct Case {
    std::u16string path, expected;
  } cases[] = {
      {u"Report.DOCX", u"docx"},  {u"archive.tar.gz", u"gz"}, {u"noext", u""},
      {u"ends.", u""},            {u"dir.d/file", u"d/file"}, {u"", u""},
      {u".JSON", u"json"},        {u"x.\u00C9T", u"\u00C9t"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lowerExtension(std::u16string_view(c.path)), c.expected);
  }
  EXPECT_EQ(lowerExtension(std::string_view("IMG.PNG")), "png");
  // The byte form leaves the two UTF-8 bytes of the accented letter untouched and lowers only the
  // Z.
  EXPECT_EQ(lowerExtension(std::string_view("a.\xC3\x89Z")), "\xC3\x89z");
  EXPECT_EQ(lowerExtension(std::string_view("none")), "");
}

// A name without a separator stands for the current directory, ".". On POSIX the root keeps its
// separator, while on Windows "C:\\run.exe" gives a bare "C:".
TEST(ExeDirectoryTest, DirectoryOfTheExecutablesPath) {
  struct Case {
    std::u16string module, expected;
  } cases[] = {
#ifdef _WIN32
      {u"C:\\tools\\run.exe", u"C:\\tools"},
      {u"C:\\run.exe", u"C:"},
#else
      {u"/usr/local/bin/loomrun", u"/usr/local/bin"},
      {u"/loomrun", u"/"},
#endif
      {u"loomrun", u"."},
      {u"", u"."},
  };
  for (const Case& c : cases) EXPECT_EQ(directoryOfModule(c.module), c.expected);
}

TEST(ExeDirectoryTest, IsTheTestBinarysDirectory) {
  std::u16string directory = exeDirectory(realSystem());
  std::u16string module = moduleFileName();
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.substr(0, directory.size() + 1), directory + kPathSeparator);
  // The search starts behind the joining separator; finding no other shows that the directory is
  // the immediate parent and not one further up.
  EXPECT_EQ(module.find(kPathSeparator, directory.size() + 1), std::u16string::npos);
}

}  // namespace
}  // namespace loomrun
