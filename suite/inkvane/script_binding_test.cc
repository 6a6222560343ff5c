#include "script_binding.h"

#include <string>

#include <gtest/gtest.h>

#include "script_context.h"

namespace inkvane {
namespace {

duk_ret_t makeHandle(duk_context* context) {
  pushHandle(context, model::Paragraph());
  return 1;
}

std::size_t liveHandles(ScriptContext& script) {
  std::size_t count = 0;
  std::string error;
  script.protectedCall([&](duk_context* context) { count = liveHandleCount(context); }, error);
  return count;
}

// Handle values go as soon as nothing refers to their object any more (an
// object that only inherits from a handle owns no value); one whose object
// had its finalizer replaced by a script stays until the heap goes.
TEST(ScriptBindingTest, HandleValuesGoWithTheirObjects) {
  ScriptContext script;
  std::string error;
  ASSERT_TRUE(script.protectedCall(
      [](duk_context* context) {
        const MethodSpec* methods[kApiTypeCount] = {};
        int counts[kApiTypeCount] = {};
        registerPrototypes(context, methods, counts);
        duk_push_c_function(context, makeHandle, 0);
        duk_put_global_string(context, "make");
      },
      error))
      << error;
  ASSERT_TRUE(script.evaluate("for (var i = 0; i < 20000; i++) make().GetClassType();", "a.js", error))
      << error;
  EXPECT_EQ(liveHandles(script), 0u);
  ASSERT_TRUE(script.evaluate("var kept = make(); var child = Object.create(make());"
                              "var fin = 0; var own = make(); Duktape.fin(own, function () { fin++; });",
                              "b.js", error))
      << error;
  EXPECT_EQ(liveHandles(script), 3u);
  ASSERT_TRUE(script.evaluate("child = null; own = null; Duktape.gc();"
                              "if (child !== null || kept.GetClassType() !== 'paragraph') throw 1;",
                              "c.js", error))
      << error;
  EXPECT_EQ(liveHandles(script), 2u);
  ASSERT_TRUE(script.evaluate("if (fin !== 1) throw new Error('fin ' + fin);", "d.js", error))
      << error;
}

}  // namespace
}  // namespace inkvane
