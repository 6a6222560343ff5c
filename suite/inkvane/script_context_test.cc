/*
 * Drives ScriptContext with small scripts and native callbacks, checking the error text it
 * reports, the unwinding of native frames and the finalizers that run when a heap goes away.
 * Natives are installed as globals through protectedCall, and evaluate then runs scripts that call
 * them. The counters are file-level variables because a Duktape C function is a plain pointer with
 * no captured state; those for finalizers are read after the context's destructor has run.
 */
#include "script_context.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace inkvane {
namespace {

// The error text formats it while a Guard is still alive, giving 1; once the error has been caught
// it must be 0 again.
int liveGuards = 0;
struct Guard {
  Guard() { ++liveGuards; }
  ~Guard() { --liveGuards; }
};

// A native function that holds a C++ object while Duktape raises an error
// through it: the object must be destroyed on the way out.
duk_ret_t raiseWhileHoldingAnObject(duk_context* context) {
  Guard guard;
  // At 1000 characters the text has a heap buffer, which would leak if unwinding skipped this
  // frame.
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
  // The value 42 is no Error object, so it carries no file or line and gets the "uncaught: "
  // prefix; the newline in the last message becomes a space because describeError returns one
  // line.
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
  // A prefix test: the rest of the message is the parser's own wording.
  EXPECT_EQ(error.rfind("c.js:1: SyntaxError", 0), 0u) << error;
  // Globals survive from one evaluation to the next; the stack is balanced.
  duk_idx_t top = duk_get_top(script.context());
  EXPECT_TRUE(script.evaluate("if (a !== 1) throw new Error('lost');", "d.js", error)) << error;
  EXPECT_EQ(duk_get_top(script.context()), top);
}

TEST(ScriptContextTest, ProtectedCallsCatchBothKindsOfFailure) {
  ScriptContext script;
  std::string error;
  // runProtectedBody turns the C++ exception into a plain Error. No script is running, so no file
  // or line precedes the text, unlike the error raised under e.js further on.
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
  // Here the script's own catch stops the error instead of duk_pcall, and the guard must be
  // destroyed on that path too.
  EXPECT_TRUE(script.evaluate(
      "var caught = ''; try { raise(); } catch (e) { caught = e.name; }"
      "if (caught !== 'RangeError') throw new Error(caught);",
      "f.js", error))
      << error;
  EXPECT_EQ(liveGuards, 0);
}

TEST(ScriptContextTest, SourceTextLosesItsByteOrderMarkAndBadBytes) {
  EXPECT_EQ(scriptSourceText("\xEF\xBB\xBFvar a;"), "var a;");
  // The byte FF never occurs in UTF-8, so it is replaced by U+FFFD, encoded as EF BF BD.
  EXPECT_EQ(scriptSourceText("'\xFF'"), "'\xEF\xBF\xBD'");
  ScriptContext script;
  std::string error;
  EXPECT_TRUE(script.evaluate(scriptSourceText("\xEF\xBB\xBFvar s = '\xD0\xAF';"
                                               "if (s.length !== 1) throw new Error('length');"),
                              "g.js", error))
      << error;
}

int scriptFinalizerRuns = 0;
int storeFinalizerRuns = 0;
int storesDestroyed = 0;

duk_ret_t countScriptFinalizer(duk_context*) {
  ++scriptFinalizerRuns;
  return 0;
}

duk_ret_t countStoreFinalizer(duk_context*) {
  ++storeFinalizerRuns;
  return 0;
}

struct CountingStore : NativeStore {
  ~CountingStore() override { ++storesDestroyed; }
};

// When the heap goes away every finalizer a script set still runs, reachable
// or in unreachable cycles, and then the store's own ones too (the shared
// prototype counts as one); the store's finalizer alone is not run, the
// store being destroyed in any case.
TEST(ScriptContextTest, FinalizersOtherThanTheStoresRunWhenTheHeapGoesAway) {
  struct Case {
    const char* script;
    bool withStore;
    int scriptRuns;
    int storeRuns;
  };
  // In the fifth case p's own finalizer hides the inherited one, so count runs once for p and the
  // store's once for the prototype. In the sixth, count replaces the prototype's finalizer and p
  // inherits it, so count runs twice and the store's not at all. The fourth sets no finalizer of
  // its own, so the heap is dropped whole and nothing runs.
  const Case cases[] = {
      {"var kept = {}; Duktape.fin(kept, count);", false, 1, 0},
      {"(function () { var a = {}; a.self = a; Duktape.fin(a, count); })();", false, 1, 0},
      {"(function () { var a = {}; a.self = a; Duktape.fin(a, function () { count(); }); })();",
       true, 1, 1},
      {"var p = makeStored(); var q = Object.create(makeStored());", true, 0, 0},
      {"var p = makeStored(); Duktape.fin(p, count);", true, 1, 1},
      {"var p = makeStored(); Duktape.fin(Object.getPrototypeOf(p), count);", true, 2, 0},
      {"var nothing = 1;", false, 0, 0},
  };
  for (const Case& c : cases) {
    scriptFinalizerRuns = storeFinalizerRuns = storesDestroyed = 0;
    {
      ScriptContext script;
      std::string error;
      ASSERT_TRUE(script.protectedCall(
          [&](duk_context* context) {
            duk_push_c_function(context, countScriptFinalizer, 0);
            duk_put_global_string(context, "count");
            if (!c.withStore) return;
            // Must come before duk_set_finalizer below: onFinalizerSet compares against the
            // registered store finalizer and would otherwise count this one as foreign, forcing a
            // full heap destruction.
            script.setNativeStore(std::make_unique<CountingStore>(), countStoreFinalizer);
            // Objects finalized by the store's finalizer through a shared
            // prototype, the way handle objects are.
            duk_eval_string(context,
                            "(function (proto) { return function () { return Object.create(proto); }; })");
            // The stack holds the outer function and then the prototype. duk_set_finalizer pops
            // the C function, so duk_call passes the prototype as its one argument and leaves the
            // inner function to become makeStored.
            duk_push_object(context);
            duk_push_c_function(context, countStoreFinalizer, 1);
            duk_set_finalizer(context, -2);
            duk_call(context, 1);
            duk_put_global_string(context, "makeStored");
          },
          error))
          << error;
      ASSERT_TRUE(script.evaluate(c.script, "t.js", error)) << error;
    }
    EXPECT_EQ(scriptFinalizerRuns, c.scriptRuns) << c.script;
    EXPECT_EQ(storeFinalizerRuns, c.storeRuns) << c.script;
    EXPECT_EQ(storesDestroyed, c.withStore ? 1 : 0) << c.script;
  }
}

}  // namespace
}  // namespace inkvane
