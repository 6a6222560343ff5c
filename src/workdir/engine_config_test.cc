#include "workdir/engine_config.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/file_system.h"
#include "testing/virtual_file_system.h"

namespace loomrun {
namespace {

std::string expectedText(const std::string& p) {
  return "<Settings>\n"
         "<file>nimbet.js</file>\n"
         "<file>" + p + "/editors/vellum/common/Native/dovrel.js</file>\n"
         "<fonthoard>" + p + "/editors/vellum/common/Fonthoard.js</fonthoard>\n"
         "<file>" + p + "/editors/portico/vendor/sarnex/sarnex-all-min.js</file>\n"
         "<vellum>" + p + "/editors/vellum</vellum>\n"
         "</Settings>\n";
}

TEST(EngineConfigTest, NormalisedEditorPath) {
  struct Case {
    std::u16string editorPath;
    std::string p;
  } cases[] = {
#ifdef _WIN32
      {u"C:\\Program Files\\Quillmark\\Editors", "C:/Program Files/Quillmark/Editors"},
      {u"/opt/suite/\\//", "/opt/suite"},
      {u"C:\\", "C:"},
      {u"\\\\server\\share\\Editors", "//server/share/Editors"},
      {u"\\/\\", ""},
#else
      // A backslash is part of a name: the folder is the one named.
      {u"/opt/back\\slash/", "/opt/back\\slash"},
      {u"/opt/suite\\", "/opt/suite\\"},
      {u"/opt/suite//", "/opt/suite"},
      {u"\\\\server\\share", "\\\\server\\share"},
      // A byte that is not UTF-8 (held as U+DC80-U+DCFF) as a reference the
      // engine turns back into that byte; a surrogate pair stays a character.
      {u"/s\xdcff&\u00e9", "/s&#xDCFF;&amp;\xc3\xa9"},
      {u"/\xdc80\xdcc3\xdca9\U0001F480", "/&#xDC80;&#xDCC3;&#xDCA9;\xf0\x9f\x92\x80"},
#endif
      {u"/a&b/<c>", "/a&amp;b/&lt;c&gt;"},
      // One byte per character below U+0100...
      {u"/caf\u00e9", "/caf\xe9"},
      // ...unless those bytes read as UTF-8, or a character does not fit.
      {u"/\u00c3\u00a9", "/\xc3\x83\xc2\xa9"},
      {u"/\u0434\u043e\u043a", "/\xd0\xb4\xd0\xbe\xd0\xba"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(engineConfigText(c.editorPath), expectedText(c.p));
  }
}

TEST(EngineConfigTest, WrittenWithCrLfAndReplacedWhole) {
  VirtualFileSystem files;
  files.addFile(testPath("/exe/Inkvane.config"), "an older, much longer configuration for another suite");
  RecordingConsole console;
  writeEngineConfig(testPath("/exe"), u"/s", files, console);
  EXPECT_EQ(files.content(testPath("/exe/Inkvane.config")), toCrLfLineEnds(expectedText("/s")));
  EXPECT_EQ(console.error, "");

  // A folder of that name cannot be replaced; nothing is left behind.
  VirtualFileSystem blocked;
  blocked.addDirectory(testPath("/exe/Inkvane.config"));
  writeEngineConfig(testPath("/exe"), u"/other", blocked, console);
  EXPECT_EQ(console.error, "[setup] cannot write Inkvane.config\n");
  std::vector<DirectoryEntry> entries;
  blocked.listDirectory(testPath("/exe"), entries);
  EXPECT_EQ(entries.size(), 1u);
}

}  // namespace
}  // namespace loomrun
