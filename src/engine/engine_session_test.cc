/*
 * Compares the fake engine's whole call log, so that an extra, missing or swapped call fails the
 * test.
 */
#include "engine/engine_session.h"

#include <gtest/gtest.h>

#include "testing/mode_test.h"

namespace loomrun {
namespace {

using EngineSessionTest = ModeTest;

TEST_F(EngineSessionTest, DisposesThenDestroysOnEveryPath) {
  {
    // The inner block ends the session before the log is read; otherwise the destructor's calls
    // would not be in it yet.
    EngineSession session(options, host);
    ASSERT_TRUE(session.started());
    session.pageloom().CloseFile();
  }
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)",
                                 "CloseFile", "Dispose", "destroy"}));
}

TEST_F(EngineSessionTest, EndingWithThePageloomFirstIsTheOnlyEnd) {
  {
    EngineSession session(options, host);
    session.endPageloomFirst();
  }
  EXPECT_EQ(engine.calls, (Calls{"Initialize(/work)", "construct", "SetProperty(--work-directory,/work)",
                                 "destroy", "Dispose"}));
}

TEST_F(EngineSessionTest, AnEngineThatCannotStartIsNeitherDisposedNorBuilt) {
  engine.initializeResult = false;
  {
    EngineSession session(options, host);
    EXPECT_FALSE(session.started());
  }
  // A failed Initialize owes no Dispose, so it stands alone in the log.
  EXPECT_EQ(engine.calls, Calls{"Initialize(/work)"});
}

}  // namespace
}  // namespace loomrun
