#include <cmath>

#include "api_table.h"
#include "jsc_engine.h"
#include "jsc_leak_check.h"
#include "realm.h"
#include "source_parts.h"
#include "utf8.h"

namespace inkvane {

namespace {

JSObjectRef property(JSContextRef context, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef value = JSObjectGetProperty(context, object, key, nullptr);
  JSStringRelease(key);
  if (value == nullptr || !JSValueIsObject(context, value)) return nullptr;
  return const_cast<JSObjectRef>(value);
}

void setProperty(JSContextRef context, JSObjectRef object, const char* name, JSValueRef value,
                 JSPropertyAttributes attributes) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(context, object, key, value, attributes, nullptr);
  JSStringRelease(key);
}

void putMethods(RealmState& realm, JSObjectRef target, JSObjectRef functionPrototype,
                const char* owner, std::span<const MethodSpec> methods) {
  JSContextRef context = realm.context;
  for (const MethodSpec& method : methods) {
    // The realm outlives its function objects' calls: no script runs in it
    // once it is gone.
    MethodEntry* entry = &realm.methods.emplace_back(MethodEntry{PrivateTag::Method, &method, owner});
    JSObjectRef function = JSObjectMake(context, realm.vm->methodClass(), entry);
    if (functionPrototype != nullptr) JSObjectSetPrototype(context, function, functionPrototype);
    JSStringRef name = JSStringCreateWithUTF8CString(method.name);
    JSObjectSetProperty(context, function, realm.vm->nameName(), JSValueMakeString(context, name),
                        kJSPropertyAttributeDontEnum | kJSPropertyAttributeReadOnly, nullptr);
    JSObjectSetProperty(context, target, name, function, kJSPropertyAttributeDontEnum, nullptr);
    JSStringRelease(name);
  }
}

double numberProperty(JSContextRef context, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(context, object, key, &exception);
  JSStringRelease(key);
  if (exception != nullptr || value == nullptr || !JSValueIsNumber(context, value)) return 0;
  double number = JSValueToNumber(context, value, nullptr);
  return std::isfinite(number) ? number : 0;
}

std::string stringProperty(JSContextRef context, JSObjectRef object, const char* name) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSValueRef exception = nullptr;
  JSValueRef value = JSObjectGetProperty(context, object, key, &exception);
  JSStringRelease(key);
  std::string text;
  if (exception != nullptr || value == nullptr || !JSValueIsString(context, value)) return text;
  valueToUtf8(context, value, text, nullptr);
  return text;
}

std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The text of line `line` (from 1) of `source`; empty past its end.
std::string_view lineOf(std::string_view source, long line) {
  std::size_t start = 0;
  for (long at = 1; at < line; ++at) {
    start = source.find('\n', start);
    if (start == std::string_view::npos) return std::string_view();
    ++start;
  }
  std::size_t end = source.find('\n', start);
  std::string_view text = source.substr(start, end == std::string_view::npos ? end : end - start);
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  return text;
}

long characterColumn(std::string_view text, std::size_t offset) {
  long column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

// JavaScriptCore gives a syntax error its line but no column. The first
// place on that line of the token the message quotes, or the line's end
// for an unexpected end, stands in; 0 when neither can be told.
long syntaxErrorColumn(std::string_view source, long line, const std::string& message) {
  std::string_view text = lineOf(source, line);
  if (message.find("end of script") != std::string::npos) {
    return characterColumn(text, text.size());
  }
  for (char quote : {'\'', '"'}) {
    std::size_t open = message.find(quote);
    std::size_t close = message.rfind(quote);
    if (open == std::string::npos || close <= open + 1) continue;
    std::size_t at = text.find(message.substr(open + 1, close - open - 1));
    if (at != std::string_view::npos) return characterColumn(text, at);
  }
  return 0;
}

// "<file>:<line>:<column>: <Name>: <message>" for an Error; the thrown
// value itself for anything else.
std::string describeException(RealmState& realm, JSValueRef exception, std::string_view source,
                              const std::string& fileName, int firstLine) {
  if (realm.stopped()) return realm.stopMessage();
  JSContextRef context = realm.context;
  std::string text;
  JSValueRef failure = nullptr;
  if (!valueToUtf8(context, exception, text, &failure)) text = "an error that cannot be shown";
  if (!JSValueIsObject(context, exception)) return oneLine("uncaught: " + text);
  auto* object = const_cast<JSObjectRef>(exception);
  long line = static_cast<long>(numberProperty(context, object, "line"));
  long column = static_cast<long>(numberProperty(context, object, "column"));
  if (line <= 0) {
    JSObjectRef errorConstructor = realm.errorConstructors[static_cast<int>(ErrorKind::Error)];
    bool isError = errorConstructor != nullptr &&
                   JSValueIsInstanceOfConstructor(context, exception, errorConstructor, nullptr);
    return oneLine(isError ? text : "uncaught: " + text);
  }
  std::string file = stringProperty(context, object, "sourceURL");
  if (file.empty()) file = fileName;
  if (column <= 0 && file == fileName && stringProperty(context, object, "name") == "SyntaxError") {
    column = syntaxErrorColumn(source, line - firstLine + 1,
                               stringProperty(context, object, "message"));
  }
  std::string where = file + ":" + std::to_string(line) + ":";
  if (column > 0) where += std::to_string(column) + ":";
  return oneLine(where + " " + text);
}

// Whether decodeInlineNumber reads what the engine makes: numbers of every
// range as they are, and no other kind of value as a number.
bool numbersDecodeInline(JSContextRef context) {
  const double samples[] = {0.0, -0.0, 5.0, -1.0, 2147483647.0, -2147483648.0, 0.5, -1e300,
                            1e-300, 4294967296.0, HUGE_VAL, -HUGE_VAL, NAN};
  for (double sample : samples) {
    double decoded = 0;
    if (!decodeInlineNumber(JSValueMakeNumber(context, sample), decoded)) return false;
    if (std::isnan(sample) ? !std::isnan(decoded)
                           : decoded != sample || std::signbit(decoded) != std::signbit(sample)) {
      return false;
    }
  }
  JSStringRef text = JSStringCreateWithUTF8CString("5");
  const JSValueRef others[] = {JSValueMakeUndefined(context), JSValueMakeNull(context),
                               JSValueMakeBoolean(context, true),
                               JSValueMakeBoolean(context, false),
                               JSValueMakeString(context, text),
                               JSObjectMake(context, nullptr, nullptr)};
  JSStringRelease(text);
  for (JSValueRef other : others) {
    double decoded = 0;
    if (decodeInlineNumber(other, decoded)) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<ScriptRealm> ScriptRealm::create(std::string& error) {
  auto state = std::make_unique<RealmState>();
  state->vm = ScriptVm::shared(error);
  if (state->vm == nullptr) return nullptr;
  state->context = JSGlobalContextCreateInGroup(state->vm->group(), nullptr);
  if (state->context == nullptr) {
    error = "cannot create the script engine";
    return nullptr;
  }
  JSContextRef context = state->context;
  JSObjectRef global = JSContextGetGlobalObject(context);
  const char* constructors[] = {"Error", "TypeError", "RangeError", "ReferenceError"};
  for (int kind = 0; kind < 4; ++kind) {
    state->errorConstructors[kind] = property(context, global, constructors[kind]);
    if (state->errorConstructors[kind] != nullptr) {
      JSValueProtect(context, state->errorConstructors[kind]);
    }
  }
  // A value the engine makes anew each time would be collected while we
  // hold it; one that is the same each time is an immediate.
  if (JSValueMakeUndefined(context) == JSValueMakeUndefined(context) &&
      JSValueMakeNull(context) == JSValueMakeNull(context) &&
      JSValueMakeBoolean(context, true) == JSValueMakeBoolean(context, true) &&
      JSValueMakeBoolean(context, false) == JSValueMakeBoolean(context, false)) {
    state->undefinedValue = JSValueMakeUndefined(context);
    state->nullValue = JSValueMakeNull(context);
    state->trueValue = JSValueMakeBoolean(context, true);
    state->falseValue = JSValueMakeBoolean(context, false);
  }
  state->numbersInline = numbersDecodeInline(context);
  state->stringFunction = property(context, global, "String");
  if (state->stringFunction != nullptr) JSValueProtect(context, state->stringFunction);
  JSObjectRef functionConstructor = property(context, global, "Function");
  JSObjectRef functionPrototype =
      functionConstructor != nullptr ? property(context, functionConstructor, "prototype") : nullptr;

  const ApiDescription& api = scriptApi();
  for (const ApiClass& apiClass : api.classes) {
    // The prototype the engine keeps for the class in this realm: every
    // object of the class is made with it.
    JSObjectRef sample = JSObjectMake(context, state->vm->handleClass(apiClass.type), nullptr);
    JSValueRef automatic = JSObjectGetPrototype(context, sample);
    if (!JSValueIsObject(context, automatic)) {
      error = "cannot create the script engine: a class has no prototype";
      return nullptr;
    }
    auto* prototype = const_cast<JSObjectRef>(automatic);
    // The engine holds a class's prototype weakly: while no object of the
    // class exists a collection would take it, methods and all, and the
    // next object would get a new, empty one.
    JSValueProtect(context, prototype);
    state->prototypes[apiClass.type] = prototype;
    putMethods(*state, prototype, functionPrototype, apiClass.name,
               std::span<const MethodSpec>(&kGetClassTypeMethod, 1));
    putMethods(*state, prototype, functionPrototype, apiClass.name, apiClass.methods);
  }
  for (const ApiGlobal& apiGlobal : api.globals) {
    JSObjectRef target = global;
    if (*apiGlobal.name != '\0') {
      target = JSObjectMake(context, nullptr, nullptr);
      setProperty(context, global, apiGlobal.name, target, kJSPropertyAttributeNone);
    }
    putMethods(*state, target, functionPrototype, apiGlobal.name, apiGlobal.methods);
  }
  return std::unique_ptr<ScriptRealm>(new ScriptRealm(std::move(state)));
}

ScriptRealm::ScriptRealm(std::unique_ptr<RealmState> state) : state_(std::move(state)) {}

ScriptRealm::~ScriptRealm() = default;

bool ScriptRealm::stopped() const { return state_->stopped(); }

bool ScriptRealm::evaluate(std::string_view source, const std::string& fileName,
                           std::string& error, int firstLine) {
  if (state_->stopped()) {
    error = state_->stopMessage();
    return false;
  }
  if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
  if (!ScriptVm::roomToRun(source.size(), error)) return false;
  // Each named part runs as a program of its own, under its own name and
  // line numbers; a part that is only an assignment of a JSON literal is
  // then read by the engine's JSON reader, many times faster than compiled.
  for (const SourcePart& part : sourceParts(source, fileName)) {
    // Only the text before the first named part (the one part that starts
    // where the source does) keeps the caller's line numbers; a named part
    // starts at line 1.
    int startingLine = part.text.data() == source.data() ? firstLine : 1;
    ScriptString script(makeScriptString(part.text));
    ScriptString url(makeScriptString(part.name));
    JSValueRef exception = nullptr;
    {
      ActiveRealmScope active(state_.get());
      LeakCheckScope engineOnly(false);
      JSEvaluateScript(state_->context, script.get(), nullptr, url.get(), startingLine, &exception);
    }
    if (exception != nullptr || state_->stopped()) {
      error = describeException(*state_, exception, part.text, part.name, startingLine);
      return false;
    }
  }
  return true;
}

bool ScriptRealm::callGlobalFunction(const std::string& name,
                                     std::initializer_list<ScriptArgument> arguments,
                                     std::string& error) {
  if (state_->stopped()) {
    error = state_->stopMessage();
    return false;
  }
  JSContextRef context = state_->context;
  ActiveRealmScope active(state_.get());
  JSObjectRef function = property(context, JSContextGetGlobalObject(context), name.c_str());
  if (function == nullptr || !JSObjectIsFunction(context, function)) {
    error = "ReferenceError: " + name + " is not a function";
    return false;
  }
  // On the stack, where the collector sees the values.
  constexpr std::size_t kMostArguments = 8;
  if (arguments.size() > kMostArguments) {
    error = "RangeError: too many arguments for " + name;
    return false;
  }
  JSValueRef values[kMostArguments] = {};
  std::size_t count = 0;
  for (const ScriptArgument& argument : arguments) {
    if (const auto* text = std::get_if<std::string>(&argument)) {
      JSStringRef string = makeScriptString(*text);
      values[count++] = JSValueMakeString(context, string);
      JSStringRelease(string);
    } else if (const auto* number = std::get_if<double>(&argument)) {
      values[count++] = JSValueMakeNumber(context, *number);
    } else {
      values[count++] = JSValueMakeBoolean(context, std::get<bool>(argument));
    }
  }
  JSValueRef exception = nullptr;
  {
    LeakCheckScope engineOnly(false);
    JSObjectCallAsFunction(context, function, nullptr, count, values, &exception);
  }
  if (exception == nullptr && !state_->stopped()) return true;
  error = describeException(*state_, exception, std::string_view(), name, 1);
  return false;
}

}  // namespace inkvane
