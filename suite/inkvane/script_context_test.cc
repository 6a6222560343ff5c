#include "script_context.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace inkvane {
namespace {

int liveGuards = 0;
struct Guard {
  Guard() { ++liveGuards; }
  ~Guard() { --liveGuards; }
};

// A native function that holds a C++ object while Duktape raises an error
// through it: the object must be destroyed on the way out.
duk_ret_t raiseWhileHoldingAnObject(duk_context* context) {
  Guard guard;
  std::string text(1000, 'x');
  duk_error_raw(context, DUK_ERR_RANGE_ERROR, nullptr, 0, "raised with %d guard(s) alive",
                liveGuards);
  return 0;
}

TEST(ScriptContextTest, ReportsUncaughtErrorsWithFileAndLine) {
  ScriptContext script;
  ASSERT_TRUE(script.usable());
  std::string error;
  EXPECT_TRUE(script.evaluate("var a = 1;", "a.js", error));
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"var a = 1;\n\nthrow new Error('on three');", "b.js:3: Error: on three"},
      {"null.x;", "b.js:1: TypeError: cannot read property 'x' of null"},
      {"throw 42;", "uncaught: 42"},
      {"throw new Error('two\\nlines');", "b.js:1: Error: two lines"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(script.evaluate(c.source, "b.js", error));
    EXPECT_EQ(error, c.expected);
  }
  EXPECT_FALSE(script.evaluate("var = ;", "c.js", error));
  EXPECT_EQ(error.rfind("c.js:1: SyntaxError", 0), 0u) << error;
  // Globals survive from one evaluation to the next; the stack is balanced.
  duk_idx_t top = duk_get_top(script.context());
  EXPECT_TRUE(script.evaluate("if (a !== 1) throw new Error('lost');", "d.js", error)) << error;
  EXPECT_EQ(duk_get_top(script.context()), top);
}

TEST(ScriptContextTest, ProtectedCallsCatchBothKindsOfFailure) {
  ScriptContext script;
  std::string error;
  EXPECT_FALSE(script.protectedCall(
      [](duk_context*) { throw std::runtime_error("from C++"); }, error));
  EXPECT_EQ(error, "Error: from C++");
  EXPECT_FALSE(script.protectedCall(
      [](duk_context* context) {
        duk_error_raw(context, DUK_ERR_TYPE_ERROR, nullptr, 0, "from Duktape");
      },
      error));
  EXPECT_EQ(error, "TypeError: from Duktape");
  EXPECT_TRUE(script.protectedCall([](duk_context* context) { duk_push_int(context, 1); }, error));
}

TEST(ScriptContextTest, DuktapeErrorsRunTheDestructorsOfNativeFrames) {
  ScriptContext script;
  std::string error;
  ASSERT_TRUE(script.protectedCall(
      [](duk_context* context) {
        duk_push_c_function(context, raiseWhileHoldingAnObject, 0);
        duk_put_global_string(context, "raise");
      },
      error));
  EXPECT_FALSE(script.evaluate("raise();", "e.js", error));
  EXPECT_EQ(error, "e.js:1: RangeError: raised with 1 guard(s) alive");
  EXPECT_EQ(liveGuards, 0);
  EXPECT_TRUE(script.evaluate(
      "var caught = ''; try { raise(); } catch (e) { caught = e.name; }"
      "if (caught !== 'RangeError') throw new Error(caught);",
      "f.js", error))
      << error;
  EXPECT_EQ(liveGuards, 0);
}

TEST(ScriptContextTest, SourceTextLosesItsByteOrderMarkAndBadBytes) {
  EXPECT_EQ(scriptSourceText("\xEF\xBB\xBFvar a;"), "var a;");
  EXPECT_EQ(scriptSourceText("'\xFF'"), "'\xEF\xBF\xBD'");
  ScriptContext script;
  std::string error;
  EXPECT_TRUE(script.evaluate(scriptSourceText("\xEF\xBB\xBFvar s = '\xD0\xAF';"
                                               "if (s.length !== 1) throw new Error('length');"),
                              "g.js", error))
      << error;
}

}  // namespace
}  // namespace inkvane
