#include "json_preamble.h"

#include <algorithm>
#include <stdexcept>

#include "duktape_heap.h"
#include "unicode.h"

namespace inkvane {
namespace {

constexpr std::string_view kOpening = "var __docJson = ";
constexpr std::string_view kName = "__docJson";

bool isIdentifierByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '$' || c == '\\' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether some "function" in the text could be followed by the name, white
// space and comments between. Hits inside strings and comments only make
// the answer cautious. A function declared with the name would replace the
// value at a different moment once the program is split.
bool mayDeclareFunctionNamed(std::string_view text, std::string_view name) {
  constexpr std::string_view kKeyword = "function";
  for (std::size_t at = text.find(kKeyword); at != std::string_view::npos;
       at = text.find(kKeyword, at + 1)) {
    std::size_t i = at + kKeyword.size();
    while (i < text.size()) {
      char c = text[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        ++i;
      } else if (text.substr(i, 2) == "//") {
        i = text.find('\n', i);
        if (i == std::string_view::npos) return false;
      } else if (text.substr(i, 2) == "/*") {
        i = text.find("*/", i + 2);
        if (i == std::string_view::npos) return false;
        i += 2;
      } else {
        break;
      }
    }
    std::size_t end = i;
    while (end < text.size() && isIdentifierByte(text[end])) ++end;
    std::string_view identifier = text.substr(i, end - i);
    if (identifier == name) return true;
    // Escapes and characters beyond ASCII could spell the name otherwise;
    // so could Unicode white space before it.
    if (std::any_of(identifier.begin(), identifier.end(),
                    [](char c) { return c == '\\' || static_cast<unsigned char>(c) >= 0x80; })) {
      return true;
    }
    if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) return true;
  }
  return false;
}

duk_ret_t decodeTop(duk_context* context, void*) {
  duk_json_decode(context, -1);
  return 1;
}

// The variable as the declaration and the assignment of the whole program
// would leave it: writable, enumerable, not configurable.
duk_ret_t defineVariable(duk_context* context, void*) {
  duk_push_global_object(context);
  duk_push_lstring(context, kName.data(), kName.size());
  duk_dup(context, -3);
  duk_def_prop(context, -3,
               DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE |
                   DUK_DEFPROP_CLEAR_CONFIGURABLE);
  duk_pop(context);
  return 0;
}

}  // namespace

bool splitJsonPreamble(std::string_view source, std::string_view& json, std::string& program) {
  if (source.substr(0, kOpening.size()) != kOpening) return false;
  // No JSON text holds ";" followed by a line feed (not even in a string),
  // so the first one ends the statement if the value is JSON at all.
  std::size_t end = source.find(";\n", kOpening.size());
  if (end == std::string_view::npos) return false;
  std::string_view value = source.substr(kOpening.size(), end - kOpening.size());
  std::string_view rest = source.substr(end + 2);
  // Carriage returns and the two separators end lines for the script
  // reader (and the separators are no part of a script string), and an
  // escape could spell the name in a declaration.
  if (value.find('\r') != std::string_view::npos ||
      value.find("\xE2\x80\xA8") != std::string_view::npos ||
      value.find("\xE2\x80\xA9") != std::string_view::npos ||
      rest.find("\\u") != std::string_view::npos || mayDeclareFunctionNamed(rest, kName)) {
    return false;
  }
  if (value.substr(0, 3) == "\xEF\xBB\xBF") value.remove_prefix(3);
  std::size_t lineFeeds = static_cast<std::size_t>(std::count(value.begin(), value.end(), '\n'));
  // The leading empty statement keeps a "use strict" at the start of the
  // rest from becoming a directive, which it is not in the whole text.
  program.assign(lineFeeds + 2, '\n');
  program[0] = ';';
  program.append(rest.data(), rest.size());
  json = value;
  return true;
}

bool evaluateJsonPreamble(ScriptContext& script, std::string_view source,
                          const std::string& fileName, std::string& error, bool& split) {
  split = false;
  std::string_view json;
  std::string program;
  if (!script.usable() || !splitJsonPreamble(source, json, program)) return false;
  duk_context* context = script.context();
  try {
    duk_idx_t top = duk_get_top(context);
    // As a script string literal holds it: characters beyond the BMP as
    // surrogate pairs (only those need a converted copy).
    std::string converted;
    if (std::any_of(json.begin(), json.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0xF0; })) {
      converted = scriptStringFromUtf8(json);
      json = converted;
    }
    duk_push_lstring(context, json.data(), json.size());
    if (duk_safe_call(context, decodeTop, nullptr, 1, 1) != DUK_EXEC_SUCCESS ||
        !globalNameIsFree(context, kName.data(), kName.size())) {
      duk_set_top(context, top);
      return false;
    }
    split = true;
    // Compiled before the variable is set: a syntax error leaves the global
    // object untouched, as it does for the whole text.
    duk_push_lstring(context, fileName.data(), fileName.size());
    bool ok = duk_pcompile_lstring_filename(context, 0, program.data(), program.size()) == 0;
    if (ok) {
      duk_swap_top(context, -2);
      ok = duk_safe_call(context, defineVariable, nullptr, 1, 1) == DUK_EXEC_SUCCESS;
      if (ok) {
        duk_pop(context);
        ok = duk_pcall(context, 0) == DUK_EXEC_SUCCESS;
      }
    }
    if (!ok) error = script.describeError(-1);
    duk_set_top(context, top);
    return ok;
  } catch (const std::exception& exception) {
    split = true;
    error = std::string("fatal script engine error: ") + exception.what();
    return false;
  }
}

}  // namespace inkvane
