// The language scripts are written in, the one-line errors they fail
// with, and the limits that stop runaway scripts.
#include "realm.h"

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "script_limits.h"
#include "utf8.h"

namespace inkvane {
namespace {

// A probe reports through its own source: it runs to the end when the feature works and throws
// otherwise, so the name is needed only to label a failure.
struct Probe {
  const char* feature;
  const char* source;  // throws when the feature is missing or wrong
};

// Each probe passes only when the feature works as the language says.
const Probe kProbes[] = {
    {"let and const", "let a = 1; const b = 2; { let a = 5; } if (a + b !== 3) throw a;"},
    {"arrow functions", "const f = (x, y) => x * y; if (f(3, 4) !== 12) throw 0;"},
    {"template literals", "const n = 2; if (`n=${n + 1}` !== 'n=3') throw 0;"},
    {"classes with getters and static members",
     "class A { constructor(x) { this.x = x; } get twice() { return this.x * 2; }"
     " static make() { return new A(4); } }"
     "class B extends A { get twice() { return super.twice + 1; } }"
     "if (A.make().twice !== 8 || new B(1).twice !== 3) throw 0;"},
    {"destructuring", "const {a, b: [c, ...d]} = {a: 1, b: [2, 3, 4]};"
                      "if (a !== 1 || c !== 2 || d.join() !== '3,4') throw 0;"},
    {"default and rest parameters",
     "function f(a, b = 10, ...rest) { return a + b + rest.length; }"
     "if (f(1) !== 11 || f(1, 2, 3, 4) !== 5) throw 0;"},
    {"for of", "let s = 0; for (const v of [1, 2, 3]) s += v; if (s !== 6) throw s;"},
    {"optional chaining", "const o = {a: {b: 1}}; if (o?.a?.b !== 1 || o.x?.y !== undefined"
                          " || o.f?.() !== undefined) throw 0;"},
    {"nullish coalescing", "if ((null ?? 'd') !== 'd' || (0 ?? 'd') !== 0) throw 0;"},
    {"Array.prototype.includes", "if (![1, NaN].includes(NaN)) throw 0;"},
    {"Object.entries", "if (JSON.stringify(Object.entries({a: 1})) !== '[[\"a\",1]]') throw 0;"},
    {"Array.from", "if (Array.from('abc', c => c.toUpperCase()).join('') !== 'ABC') throw 0;"},
    {"padStart", "if ('7'.padStart(3, '0') !== '007') throw 0;"},
    {"Map and Set", "const m = new Map([[1, 'a']]); const s = new Set([1, 1, 2]);"
                    "if (m.get(1) !== 'a' || s.size !== 2) throw 0;"},
    {"generators", "function* g() { yield 1; yield 2; } if ([...g()].join() !== '1,2') throw 0;"},
    {"async functions and promises",
     "globalThis.settled = []; (async () => { settled.push(await Promise.resolve(5)); })();"
     "if (settled.length !== 0) throw 'ran too early';"},
    {"JSON round trips",
     "const t = {s: 'x\\u2028y\\uD83D\\uDE00', n: [1.5, -0, 1e21], b: false, z: null};"
     "const back = JSON.parse(JSON.stringify(t));"
     "if (back.s !== t.s || back.n[2] !== 1e21 || back.z !== null) throw 0;"},
    {"regular expression named groups",
     "const m = /(?<year>\\d{4})-(?<month>\\d{2})/.exec('on 2026-12');"
     "if (m.groups.year !== '2026' || m.groups.month !== '12') throw 0;"},
    {"Intl", "const f = new Intl.NumberFormat('en-US').format(1234567.5);"
             "if (f !== '1,234,567.5') throw f;"
             "if (typeof Intl.DateTimeFormat !== 'function') throw 0;"},
    {"BigInt and exponent", "if (2n ** 64n !== 18446744073709551616n || 2 ** 10 !== 1024) throw 0;"},
    {"Object spread and fromEntries",
     "const o = {...{a: 1}, b: 2}; if (Object.fromEntries([['a', o.a]]).a !== 1) throw 0;"},
    {"string methods", "if ('a-b-c'.replaceAll('-', '') !== 'abc' || 'abc'.at(-1) !== 'c') throw 0;"},
};

// gtest builds a new fixture object for each test, so a test starts with a realm of its own and no
// globals from another test; within one test, what a run defines stays for the runs after it.
class RealmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    realm_ = ScriptRealm::create(error);
    // A fatal failure in SetUp keeps the test body from running, so the bodies use realm_ without
    // a null check.
    ASSERT_NE(realm_, nullptr) << error;
  }
  // Gives "" on success and the error line otherwise, so comparing the result with "" prints the
  // script's own error when a test fails. Scripts throw the wrong value they found for that
  // reason: `throw s` shows up as "uncaught: " and the value.
  std::string run(const std::string& source, const std::string& file = "test.js") {
    std::string error;
    return realm_->evaluate(source, file, error) ? std::string() : error;
  }
  std::unique_ptr<ScriptRealm> realm_;
};

TEST_F(RealmTest, RunsTheLanguageOfToday) {
  for (const Probe& probe : kProbes) {
    // The braces give each probe a block of its own. All probes share one realm, and several
    // declare the same const (f, o and m occur twice), which would be a syntax error at global
    // level. The async probe stores its result on globalThis because the check after the loop has
    // to see it from outside the block.
    EXPECT_EQ(run(std::string("{") + probe.source + "}"), "") << probe.feature;
  }
  // Promise jobs queued by a run have run by the time it returns.
  EXPECT_EQ(run("if (settled.join() !== '5') throw 'promise jobs were not run';"), "");
}

TEST_F(RealmTest, ErrorsAreOneLineWithFileLineAndColumn) {
  // Lines and columns count from 1, and for a failing call or constructor the column is that of
  // its opening parenthesis: in "throw new TypeError(" the parenthesis is character 20, hence
  // 3:20.
  struct Case {
    const char* what;
    const char* source;
    const char* file;
    // The whole line, compared exactly. A thrown value that is no Error has no place to report and
    // gets "uncaught: " instead, and a line break inside a message becomes a space.
    const char* error;
  } cases[] = {
      {"thrown Error", "var a = 1;\nvar b = 2;\nthrow new TypeError('third line');", "t.js",
       "t.js:3:20: TypeError: third line"},
      {"missing method at top level", "var o = {};\n\no.nothing();", "t.js",
       "t.js:3:10: TypeError: o.nothing is not a function. (In 'o.nothing()', 'o.nothing' is undefined)"},
      {"missing method inside a function",
       "function f(o) {\n  var x = 1;\n  return o.nothing();\n}\nf({});", "t.js",
       "t.js:3:19: TypeError: o.nothing is not a function. (In 'o.nothing()', 'o.nothing' is undefined)"},
      {"syntax error", "var a = 1;\nvar b = ;", "t.js", "t.js:2:9: SyntaxError: Unexpected token ';'"},
      {"a named part of the text",
       "var __docJson = {};\n//# sourceURL=fromjson.js\nvar x = 1;\nnull.f();", "script text",
       "fromjson.js:2:5: TypeError: null is not an object (evaluating 'null.f')"},
      {"a name given at the end",
       "\nundefinedName;\n\n//# sourceURL=/work/body.js\n", "script text",
       "/work/body.js:2:14: ReferenceError: Can't find variable: undefinedName"},
      {"a thrown value that is no Error", "throw 'plain';", "t.js", "uncaught: plain"},
      {"a thrown object", "throw {a: 1};", "t.js", "uncaught: [object Object]"},
      {"a message over lines", "throw new Error('one\\ntwo');", "t.js", "t.js:1:16: Error: one two"},
  };
  // Each case gets a new realm, so the globals one case defines before it fails cannot change the
  // outcome of the next.
  for (const Case& c : cases) {
    std::string error;
    std::unique_ptr<ScriptRealm> realm = ScriptRealm::create(error);
    ASSERT_NE(realm, nullptr) << error;
    EXPECT_FALSE(realm->evaluate(c.source, c.file, error)) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST_F(RealmTest, ATextCutOutOfAFileKeepsItsLineNumbers) {
  std::string error;
  // The text's first line counts as 40, so the throw on its second line is reported at 41; the
  // column is not shifted.
  EXPECT_FALSE(realm_->evaluate("var a = 1;\nthrow new Error('here');", "page.html", error, 40));
  EXPECT_EQ(error, "page.html:41:16: Error: here");
}

TEST_F(RealmTest, GlobalFunctionsAreCalledWithTheirArguments) {
  // Function declarations and var at the top level become globals, which is how the calls below
  // find take and how a later run reads seen.
  ASSERT_EQ(run("var seen; function take(a, b, c) { seen = [typeof a, a, b, c]; }"
                "function fail() { throw new RangeError('no'); }"),
            "");
  std::string error;
  // The std::string is spelled out because, under older library rules for std::variant, a bare
  // literal converts to the bool alternative. The six bytes must arrive as four characters; the
  // check below writes them as escapes, so it does not rest on how source text is decoded.
  ASSERT_TRUE(realm_->callGlobalFunction("take", {std::string("d\xC3\xA9j\xC3\xA0"), 12.5, true},
                                         error))
      << error;
  EXPECT_EQ(run("if (seen.join('|') !== 'string|d\\u00e9j\\u00e0|12.5|true') throw seen;"), "");
  EXPECT_FALSE(realm_->callGlobalFunction("fail", {}, error));
  EXPECT_NE(error.find("RangeError: no"), std::string::npos) << error;
  EXPECT_FALSE(realm_->callGlobalFunction("missing", {}, error));
  // A missing function has no source position, so the line holds only the error's name and
  // message.
  EXPECT_EQ(error, "ReferenceError: missing is not a function");
}

// On a mismatch the script throws escape(s), which keeps the failure message in ASCII and shows
// which units arrived.
TEST_F(RealmTest, SourceTextIsTakenAsUtf8) {
  // A byte-order mark is dropped; bytes that are not UTF-8 become U+FFFD.
  EXPECT_EQ(run("\xEF\xBB\xBFvar s = 'a\xFF\xC3\xA9\xF0\x9F\x98\x80';"
                "if (s !== 'a\\uFFFD\\u00e9\\uD83D\\uDE00') throw escape(s);"),
            "");
  // U+2028 may stand in a string literal as it is.
  EXPECT_EQ(run("var t = '\xE2\x80\xA8'; if (t.charCodeAt(0) !== 0x2028) throw 0;"), "");
}

// A string literal's bytes reach the engine as the codec decodes them,
// wherever ASCII, a NUL or an ill-formed sequence falls against the
// eight-byte steps the text is read in; in a whole program, in a part
// that a named one follows, and as a string handed to a call.
TEST_F(RealmTest, SourceBytesReachTheEngineAsTheCodecDecodesThem) {
  // same compares its argument with the global s, which each program below sets, so the program
  // has to run before the call.
  ASSERT_EQ(run("var s; function same(t) { if (t !== s) throw escape(t); }"), "");
  // The NUL piece gives its length, since a plain literal would end at the NUL. No piece holds a
  // quote, a backslash or a line feed, which would break the literal it is pasted into.
  const std::string pieces[] = {"",
                                "\xC3\xA9",
                                std::string("x\0y", 3),
                                "\xF0\x9F\x98\x80",
                                "\xE2\x80\xA8\xE2\x80\xA9",
                                "\xED\xA0\x80",  // a surrogate's code point
                                "\xC0\x80",       // an overlong NUL
                                "\xF4\x90\x80\x80",
                                "\xE2\x82",       // cut short
                                "\x80\xFF"};
  // Taken by reference, so that &piece - pieces is the index shown in a failure.
  for (const std::string& piece : pieces) {
    // Counted in eight-byte steps from the start of the text, 7 letters make the piece's first
    // byte the last of the first word, 8 put it right after a full word, and 9 leave one letter
    // between.
    for (std::size_t before = 0; before <= 9; ++before) {
      // The closing z shows whether a sequence cut short swallows the character after it.
      const std::string text = std::string(before, 'a') + piece + "z";
      std::string expected;
      for (char16_t unit : utf16FromUtf8(text)) {
        // Six characters and the NUL need seven bytes; a char16_t never takes more than four hex
        // digits.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(unit));
        expected += escape;
      }
      const std::string program =
          "var s = '" + text + "'; if (s !== '" + expected + "') throw escape(s);";
      EXPECT_EQ(run(program), "") << before << " bytes before piece " << &piece - pieces;
      std::string error;
      EXPECT_TRUE(realm_->callGlobalFunction("same", {text}, error))
          << error << ": " << before << " bytes before piece " << &piece - pieces << ", a call";
      EXPECT_EQ(run(program + "\n//# sourceURL=next.js\nvar after = 1;"), "")
          << before << " bytes before piece " << &piece - pieces << ", a part";
    }
  }
}

// The limits are read when the process's engine starts, which is when the
// first realm is made while none exists.
class LimitedRealmTest : public ::testing::Test {
 protected:
  // The variables belong to the whole process; left set, they would limit the engine a later test
  // starts. The realm is a local of the test body, so it is gone by now.
  void TearDown() override {
    unsetenv("INKVANE_SCRIPT_TIME_LIMIT");
    unsetenv("INKVANE_SCRIPT_MEMORY_LIMIT");
  }
  // The variables must be set before create, and no other realm may be alive, or the running
  // engine keeps the limits it already read. A null argument leaves its variable alone. The check
  // is an EXPECT because ASSERT cannot be used in a function that returns a value, so callers
  // assert again before using the realm.
  std::unique_ptr<ScriptRealm> realmWith(const char* time, const char* memory) {
    if (time != nullptr) setenv("INKVANE_SCRIPT_TIME_LIMIT", time, 1);
    if (memory != nullptr) setenv("INKVANE_SCRIPT_MEMORY_LIMIT", memory, 1);
    std::string error;
    std::unique_ptr<ScriptRealm> realm = ScriptRealm::create(error);
    EXPECT_NE(realm, nullptr) << error;
    return realm;
  }
};

// With 0.2 s the engine asks about every 0.05 s, and the first answer at or past the limit ends
// the run. The message names the configured limit, not the time measured, so it can be compared
// exactly.
TEST_F(LimitedRealmTest, AnEndlessLoopIsStoppedAndTheRealmStaysStopped) {
  std::unique_ptr<ScriptRealm> realm = realmWith("0.2", nullptr);
  ASSERT_NE(realm, nullptr);
  std::string error;
  // The stop cannot be caught by the script.
  EXPECT_FALSE(realm->evaluate("for (;;) { try { while (true) {} } catch (e) {} }", "loop.js", error));
  EXPECT_EQ(error, "script stopped: time limit of 0.2 s reached");
  EXPECT_TRUE(realm->stopped());
  // Even a harmless script is refused now, with the message of the first stop.
  EXPECT_FALSE(realm->evaluate("1", "after.js", error));
  EXPECT_EQ(error, "script stopped: time limit of 0.2 s reached");
}

TEST_F(LimitedRealmTest, AnEndlessAllocationIsStoppedAtTheMemoryLimit) {
  // The limit is set 96 MiB above what the process holds already, as a fixed number might be
  // passed before the script starts. The division drops the fraction of a MiB.
  std::string limit = std::to_string(residentMemoryBytes() / (1024 * 1024) + 96);
  std::unique_ptr<ScriptRealm> realm = realmWith(nullptr, limit.c_str());
  ASSERT_NE(realm, nullptr);
  std::string error;
  // Every array stays reachable through kept, so collections cannot bring the memory down, and
  // fill writes the elements so that they count as resident.
  EXPECT_FALSE(realm->evaluate("var kept = []; for (;;) kept.push(new Array(1000).fill(kept.length));",
                               "grow.js", error));
  EXPECT_EQ(error, "script stopped: memory limit of " + limit + " MiB reached");
}

// Both limits are set, so the periodic check is armed although neither should be reached. The sum
// of 0 to 2999999 is 3000000 * 2999999 / 2 = 4499998500000, which a double holds exactly; a loop
// cut short would give less.
TEST_F(LimitedRealmTest, ScriptsWithinTheLimitsRunWhole) {
  std::unique_ptr<ScriptRealm> realm = realmWith("5", "100000");
  ASSERT_NE(realm, nullptr);
  std::string error;
  EXPECT_TRUE(realm->evaluate("var n = 0; for (let i = 0; i < 3e6; i++) n += i;"
                              "if (n !== 4499998500000) throw n;", "sum.js", error))
      << error;
  EXPECT_FALSE(realm->stopped());
}

}  // namespace
}  // namespace inkvane
