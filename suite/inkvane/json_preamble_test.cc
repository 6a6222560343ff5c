/*
 * Checks that running a script with its JSON preamble split off cannot be told from running the
 * text whole. For each source, expectSame runs both ways in fresh script contexts, then compares
 * success, error text and what the probe script reports about the variable and the global `after`.
 * It also checks whether the split took place, since a text wrongly left whole would otherwise
 * pass unnoticed. A last test looks at the split pieces themselves.
 */
#include "json_preamble.h"

#include <string>

#include <gtest/gtest.h>

namespace inkvane {
namespace {

// Everything a script can see of the variable: its attributes and, all the
// way down, every value, key order, prototype, property attribute, the sign
// of zeros and the UTF-16 units of strings.
const char kProbe[] = R"JS(
(function () {
  var g = (function () { return this; })();
  var d = Object.getOwnPropertyDescriptor(g, '__docJson');
  function show(v) {
    if (v === null) return 'null';
    var t = typeof v;
    if (t === 'number') return 'n:' + (v === 0 && 1 / v < 0 ? '-0' : String(v));
    if (t === 'string') {
      var c = [];
      for (var i = 0; i < v.length; i++) c.push(v.charCodeAt(i));
      return 's:' + c.join(',');
    }
    if (t !== 'object') return t + ':' + String(v);
    var keys = Object.getOwnPropertyNames(v), parts = [];
    for (var k = 0; k < keys.length; k++) {
      var p = Object.getOwnPropertyDescriptor(v, keys[k]);
      parts.push(show(keys[k]) + '=' + show(p.value) + (p.writable ? 'w' : '') +
                 (p.enumerable ? 'e' : '') + (p.configurable ? 'c' : ''));
    }
    var proto = Array.isArray(v) ? Array.prototype : Object.prototype;
    return (Array.isArray(v) ? 'A' : 'O') + (Object.getPrototypeOf(v) === proto ? '' : '!') +
           '{' + parts.join(';') + '}';
  }
  return d ? 'd:' + d.writable + d.enumerable + d.configurable + ' ' + show(d.value) : 'none';
})()
)JS";

// What one run leaves behind: whether it succeeded, its error text and the probe's description of
// the globals. Two runs count as the same when all three agree.
struct Outcome {
  bool ok = false;
  std::string error;
  std::string seen;
};

// Runs after the script under test, in the same context. Both results are copied into a
// std::string, as Duktape's text belongs to values on its stack. A failure comes back as text with
// a fixed opening that expectSame looks for.
std::string probe(ScriptContext& script) {
  std::string error;
  std::string seen;
  bool ok = script.protectedCall(
      [&](duk_context* context) {
        duk_eval_string(context, kProbe);
        seen = duk_safe_to_string(context, -1);
        // A script that never set `after` shows up as undefined here, so a program that stopped
        // early differs from one that ran through.
        duk_get_global_string(context, "after");
        seen += " after=" + std::string(duk_safe_to_string(context, -1));
      },
      error);
  return ok ? seen : "probe failed: " + error;
}

// The text evaluated whole, and the way the engine runs it.
Outcome whole(const std::string& source) {
  // A context of its own, so that globals of one run cannot leak into the other.
  ScriptContext script;
  Outcome outcome;
  outcome.ok = script.evaluate(source, "doc.js", outcome.error);
  outcome.seen = probe(script);
  return outcome;
}

// Takes the way a caller of evaluateJsonPreamble has to take: when `wasSplit` comes back false
// nothing has run yet, so the whole text is evaluated instead. `before` prepares the global object
// first and may be null.
Outcome split(const std::string& source, bool& wasSplit, const char* before = nullptr) {
  ScriptContext script;
  Outcome outcome;
  if (before != nullptr) script.evaluate(before, "before.js", outcome.error);
  outcome.ok = evaluateJsonPreamble(script, source, "doc.js", outcome.error, wasSplit);
  if (!wasSplit) outcome.ok = script.evaluate(source, "doc.js", outcome.error);
  outcome.seen = probe(script);
  return outcome;
}

// `splits` is the expected decision. With `before` given, the whole run is prepared by the same
// script, so that both start from equal globals.
void expectSame(const std::string& source, bool splits, const char* before = nullptr) {
  Outcome expected;
  if (before != nullptr) {
    ScriptContext script;
    script.evaluate(before, "before.js", expected.error);
    expected.ok = script.evaluate(source, "doc.js", expected.error);
    expected.seen = probe(script);
  } else {
    expected = whole(source);
  }
  bool wasSplit = false;
  Outcome actual = split(source, wasSplit, before);
  EXPECT_EQ(wasSplit, splits) << source;
  EXPECT_EQ(actual.ok, expected.ok) << source;
  EXPECT_EQ(actual.error, expected.error) << source;
  EXPECT_EQ(actual.seen, expected.seen) << source;
  // Two failed probes would compare equal, so the probe itself must have worked.
  EXPECT_EQ(expected.seen.find("probe failed"), std::string::npos) << expected.seen;
}

std::string document(const std::string& json, const std::string& rest = "var after = 1;\n") {
  return "var __docJson = " + json + ";\n" + rest;
}

TEST(JsonPreambleTest, ValuesAreTheSameAsTheLiteralGives) {
  const char* values[] = {
      "{\"a\": 1, \"b\": [1, 2, {\"c\": \"x\"}], \"a\": 3, \"__proto__\": {\"p\": 1}}",
      "[-0, 0, -0.0, 0.1, 1e400, -1e400, 5e-324, 2.4703282292062328e-324, 2.4703282292062327e-324,"
      " 2.2250738585072011e-308, 123456789012345678901234567890, 9007199254740993,"
      " 1.7976931348623157e308, 1.7976931348623159e308, 0.30000000000000004, 1E+2, 1e-7,"
      " 1.00000000000000011102230246251565404236316680908203125, 9007199254740992.5,"
      " 3.141592653589793238462643383279502884197169399375105820974944592307816406286,"
      " 1e-400, 12345678901234567890e-40]",
      "{\"s\": \"\\u0000\\ud83d\\ude00\\ud800\\/\\b\\f\\n\\r\\t\\\"\\\\ \xF0\x9F\x98\x80 \xD0\xAF\xE2\x80\x94\"}",
      "\xEF\xBB\xBF{\"bom\": true}",
      "\n{\n \"lines\": [\n  1,\n  2\n ]\n}\n",
      "\"text\"", "null", "true", "[]", "{}", "-12.5e3",
      "{\"\": 1, \"0\": 2, \"1\": 3, \"length\": 4, \"\xE2\x80\x94\": 5}",
  };
  for (const char* value : values) expectSame(document(value), true);
  bool wasSplit = false;
  // One result spelled out, as a probe blind to some difference would pass every comparison. Keys
  // and strings appear as UTF-16 units: index \"0\" is s:48 and holds 1, index \"1\" is s:49 and
  // holds the surrogate pair 55357,56832. The length is writable but neither enumerable nor
  // configurable.
  EXPECT_EQ(split(document("[1, \"\\ud83d\\ude00\"]"), wasSplit).seen,
            "d:truetruefalse A{s:48=n:1wec;s:49=s:55357,56832wec;s:108,101,110,103,116,104=n:2w} after=1");
}

// Errors thrown or found in the rest have the same message and line, and a
// syntax error anywhere leaves no variable behind.
TEST(JsonPreambleTest, ErrorsAndProgramsReadAsInTheWholeText) {
  expectSame(document("{\n\"a\":\n1\n}", "var after = 2;\nnull.foo;\n"), true);
  expectSame(document("{\n\"a\": 1}", "var after = 2;\nthrow new RangeError('at ' + __docJson.a);\n"),
             true);
  expectSame(document("{\n\n}", "var after = (;\n"), true);
  // After the declaration the string is an ordinary statement, so assigning the undeclared `after`
  // works. Read as a directive it would make that assignment throw.
  expectSame(document("{}", "\"use strict\"; after = 3;"), true);
  expectSame(document("{\"k\": 1}", "var __docJson; var after = __docJson.k;"), true);
  expectSame(document("{\"k\": 1}", "function f() { return __docJson.k; } var after = f();"), true);
  expectSame(document("{\"k\": 1}", ""), true);
}

// Texts that could read differently once split are evaluated whole.
TEST(JsonPreambleTest, TextsThatCouldDifferAreNotSplit) {
  // Nothing in this text stops splitJsonPreamble, so it is the JSON decoder that has to refuse it.
  std::string deep(1500, '[');
  deep += std::string(1500, ']');
  const std::string cases[] = {
      document("{\"k\": 1}", "function __docJson() {} var after = typeof __docJson;"),
      document("{\"k\": 1}", "function /* c */ __docJson() {}"),
      document("{\"k\": 1}", "function\n// c\n__docJson() {}"),
      document("{\"k\": 1}", "function __docJso\\u006e() {}"),
      document("{\"k\": 1}", "var after = '\\u0041';"),
      document("{\"k\": \"a\xE2\x80\xA8" "b\"}"),
      document("{\"k\":\r1}"),
      document("foo()"),
      document("{'k': 1}"),
      document("{\"k\": 1} + 1"),
      document(deep),
      "var __docJson = {\"k\": 1};",
      "var  __docJson = {\"k\": 1};\n",
      "var __docJson = {\"k\": 1}\n;var after = 1;",
  };
  for (const std::string& source : cases) expectSame(source, false);
  // A variable that exists already is assigned, as the whole text does.
  expectSame(document("{\"k\": 2}"), false, "var __docJson = 1;");
  // The name need not be an own property to matter: one inherited from the prototype, or a global
  // object that takes no new properties, also rules out the split.
  expectSame(document("{\"k\": 2}"), false, "Object.prototype.__docJson = 1;");
  expectSame(document("{\"k\": 2}"), false, "Object.preventExtensions(this);");
}

TEST(JsonPreambleTest, SplitKeepsLineNumbers) {
  std::string_view json;
  std::string program;
  ASSERT_TRUE(splitJsonPreamble("var __docJson = \xEF\xBB\xBF{\n\"a\": 1\n};\nrest();\n", json,
                                program));
  EXPECT_EQ(json, "{\n\"a\": 1\n}");
  EXPECT_EQ(program, ";\n\n\nrest();\n");
}

}  // namespace
}  // namespace inkvane
