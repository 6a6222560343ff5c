#include "engine/library_engine.h"

#include <gtest/gtest.h>

#include "engine/pageloom.h"
#include "inkvane.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/text.h"

namespace loomrun {
namespace {

// The test binary's PATH holds no engine library, so binding fails; the
// binding is made once per process, so the test skips if it ever succeeded.
TEST(LibraryEngineTest, UnboundEngineReportsOnceAndFailsSafely) {
  std::optional<std::u16string> saved = getEnvironmentVariable(u"PATH");
  setEnvironmentVariable(u"PATH", u"/nonexistent-loomrun-dir");
  std::u16string error;
  bool bound = NSInkvane::CPageloom::Bind(error);
  setEnvironmentVariable(u"PATH", saved.value_or(u""));
  if (bound) GTEST_SKIP() << "an engine library was found";

  RecordingConsole console;
  LibraryEngine engine(console);
  EXPECT_FALSE(engine.Initialize(u"/w"));
  EXPECT_FALSE(engine.Initialize(u"/w"));
  EXPECT_EQ(console.error, toUtf8(error) + "\n");
  EXPECT_EQ(console.error.rfind("cannot load " + toUtf8(engineLibraryName()), 0), 0u);
  EXPECT_EQ(engine.CreatePageloom(), nullptr);
  engine.Dispose();

  // The class itself calls nothing while unbound.
  NSInkvane::CPageloom pageloom;
  EXPECT_EQ(pageloom.OpenFile(u"x.docx", u""), INKVANE_ERROR_NOT_INITIALIZED);
  EXPECT_FALSE(pageloom.CreateFile(u"docx"));
  EXPECT_FALSE(pageloom.Run(u"s.js"));
  EXPECT_FALSE(pageloom.RunTextA("1"));
  EXPECT_EQ(pageloom.SaveFile(u"docx", u"o.docx"), INKVANE_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(pageloom.SaveFile(INKVANE_SAVE_TYPE_TEXT, u"o.txt"), INKVANE_ERROR_NOT_INITIALIZED);
  pageloom.CloseFile();
  pageloom.SetProperty("--work-directory", u"/w");
}

}  // namespace
}  // namespace loomrun
