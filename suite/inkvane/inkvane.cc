// The exported C interface. Every entry point catches whatever the engine
// lets out: nothing may unwind into the caller.
#include "inkvane.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "engine_config.h"
#include "file_io.h"
#include "pageloom.h"
#include "utf8.h"

// The handle callers hold. Its engine is null only in the fallback shell of Inkvane_Create, and
// the entry points test for that before using it.
struct InkvanePageloom {
  std::unique_ptr<inkvane::Pageloom> engine;
};

namespace {

// Guards currentSetup, and is held only while the pointer is copied, replaced or reset.
std::mutex setupMutex;
// Null until a start succeeds, and again after Inkvane_Dispose or a failed start. Shared ownership
// keeps a copy taken by setupNow valid when this pointer is replaced.
std::shared_ptr<const inkvane::EngineSetup> currentSetup;

// One line on standard error; a line that cannot be made for want of
// memory is replaced by a fixed one.
void reportLine(const std::string& message) noexcept {
  // Joining the strings may itself throw, and this function is noexcept, so an escaping exception
  // would end the process.
  try {
    std::string line = "inkvane: " + message;
    // Line breaks inside a message become spaces, so "a\nb" is printed as the single line
    // "inkvane: a b".
    for (char& c : line) {
      if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    std::fputs(line.c_str(), stderr);
  } catch (...) {
    std::fputs("inkvane: out of memory\n", stderr);
  }
  std::fflush(stderr);
}

// Within a catch block: what was thrown, in words that need no memory.
const char* whatWasThrown() noexcept {
  // Throws the current exception again to sort it by type. Outside a handler this would call
  // std::terminate. The text from what() belongs to the exception object, so it must be used
  // before the caller's catch block ends.
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "out of memory";
  } catch (const std::exception& exception) {
    return exception.what();
  } catch (...) {
    return "unknown failure";
  }
}

// Runs `work`; whatever it throws is reported as "<describe()>: <what>" and
// gives `failed`, so that nothing unwinds into the caller. `describe` may
// throw too (it builds a string): the line then says only what was thrown.
template <typename Result, typename Work, typename Describe>
Result guarded(Result failed, Work&& work, Describe&& describe) noexcept {
  try {
    return work();
  } catch (...) {
    const char* what = whatWasThrown();
    // Building the description may run out of memory just as `work` did; the inner handler then
    // prints `what` alone, which needs no joining here.
    try {
      reportLine(describe() + ": " + what);
    } catch (...) {
      reportLine(what);
    }
    return failed;
  }
}

// Reads the configuration, then its scripts in the listed order, and tries them out. Each expected
// failure prints its own line and returns null; exceptions are left to guarded in
// Inkvane_Initialize.
std::shared_ptr<const inkvane::EngineSetup> loadSetup(const std::string& workDirectory) {
  std::string configPath = inkvane::resolveAgainst(workDirectory, "Inkvane.config");
  std::string text;
  if (!inkvane::readWholeFile(configPath, inkvane::kNoSizeLimit, text)) {
    reportLine("cannot start: cannot read the engine configuration " + configPath);
    return nullptr;
  }
  inkvane::EngineConfig config;
  std::string error;
  if (!inkvane::parseEngineConfig(text, workDirectory, config, error)) {
    reportLine("cannot start: the engine configuration " + configPath + " is damaged: " + error);
    return nullptr;
  }
  auto setup = std::make_shared<inkvane::EngineSetup>();
  for (const std::string& path : config.scripts) {
    inkvane::LoadedScript script{path, std::string()};
    if (!inkvane::readWholeFile(path, inkvane::kNoSizeLimit, script.source)) {
      reportLine("cannot start: cannot read the script " + path + " named in " + configPath);
      return nullptr;
    }
    setup->scripts.push_back(std::move(script));
  }
  // The scripts are run once now, so that a broken one fails the start
  // rather than the first document.
  inkvane::Pageloom probe(setup);
  // The text itself is empty: success here means that the scripts of the setup ran.
  if (!probe.runText("", "(start)", error)) {
    reportLine("cannot start: " + error);
    return nullptr;
  }
  // The realm of the successful trial run is kept in the setup instead of going away with the
  // probe. This must come before the return, which makes the setup const.
  setup->spareRealm = probe.releaseRealm();
  return setup;
}

// Hands out a copy of the pointer, so callers use the setup without holding the lock. The result
// may be null.
std::shared_ptr<const inkvane::EngineSetup> setupNow() {
  std::lock_guard<std::mutex> lock(setupMutex);
  return currentSetup;
}

// The number exists both in the engine and in the public header; the build stops if they differ.
static_assert(inkvane::kPlainTextSaveType == INKVANE_SAVE_TYPE_TEXT);

// The one map from the engine's statuses to the codes of the C interface.
int codeOf(inkvane::StatusCode code) {
  using inkvane::StatusCode;
  // There is no default label, so compilers that warn about unhandled enumerators point here when
  // StatusCode grows. The last three cases leave the switch for the return below it.
  switch (code) {
    case StatusCode::Ok: return INKVANE_OK;
    case StatusCode::CannotRead: return INKVANE_ERROR_CANNOT_READ;
    case StatusCode::Unsupported: return INKVANE_ERROR_UNSUPPORTED_TYPE;
    case StatusCode::CannotWrite: return INKVANE_ERROR_CANNOT_WRITE;
    case StatusCode::NoDocument: return INKVANE_ERROR_NO_DOCUMENT;
    case StatusCode::NotInitialized: return INKVANE_ERROR_NOT_INITIALIZED;
    case StatusCode::ScriptStopped: return INKVANE_ERROR_SCRIPT_STOPPED;
    // A named thing missing from a document, or a bad value in it, makes
    // the document not a valid one.
    case StatusCode::Damaged:
    case StatusCode::InvalidArgument:
    case StatusCode::NotFound: break;
  }
  return INKVANE_ERROR_DAMAGED_FILE;
}

// Prints the message of a failed status, if it has one, and returns the C code in either case.
int report(const inkvane::Status& status) {
  if (!status.isOk() && !status.message.empty()) reportLine(status.message);
  return codeOf(status.code);
}

}  // namespace

extern "C" {

INKVANE_API void Inkvane_Initialize(const inkvane_char16* workDirectory) {
  // False only when an exception escaped; a failure that loadSetup reported itself still counts as
  // true here.
  bool started = guarded(
      false,
      [&] {
        // Loading finishes before the lock is taken, so other threads are not held up while files
        // are read and scripts run. A null result is stored too, which drops any earlier setup.
        auto setup = loadSetup(inkvane::pathBytesFromUtf16(workDirectory));
        std::lock_guard<std::mutex> lock(setupMutex);
        currentSetup = std::move(setup);
        return true;
      },
      [] { return std::string("cannot start"); });
  // After an exception the earlier setup is still in place; clearing it leaves the engine
  // uninitialised, as with other failed starts.
  if (!started) {
    std::lock_guard<std::mutex> lock(setupMutex);
    currentSetup.reset();
  }
}

INKVANE_API void Inkvane_Dispose(void) {
  guarded(
      false,
      [] {
        // Drops only this reference; the setup itself lives on while another shared pointer holds
        // it.
        std::lock_guard<std::mutex> lock(setupMutex);
        currentSetup.reset();
        return true;
      },
      [] { return std::string("cannot dispose"); });
}

INKVANE_API InkvanePageloom* Inkvane_Create(void) {
  // The object is never null: a shell without an engine, which every entry
  // point refuses, stands for one that could not be made.
  static InkvanePageloom fallback;
  return guarded(
      &fallback,
      [] {
        // The shell is owned by a unique_ptr until release, so it is freed if constructing the
        // engine throws. setupNow may give null here, when no start has succeeded.
        auto pageloom = std::make_unique<InkvanePageloom>();
        pageloom->engine = std::make_unique<inkvane::Pageloom>(setupNow());
        return pageloom.release();
      },
      [] { return std::string("cannot create the engine"); });
}

INKVANE_API void Inkvane_Destroy(InkvanePageloom* pageloom) {
  // The engine test also keeps the static fallback from reaching delete, which must only see
  // objects made with new.
  if (pageloom == nullptr || pageloom->engine == nullptr) return;
  guarded(
      false,
      [&] {
        delete pageloom;
        return true;
      },
      [] { return std::string("cannot destroy the engine"); });
}

INKVANE_API void Inkvane_SetProperty(InkvanePageloom* pageloom, const char* name,
                                     const inkvane_char16* value) {
  // A null name is refused here because both the call and the failure message below use it as a C
  // string.
  if (pageloom == nullptr || pageloom->engine == nullptr || name == nullptr) return;
  guarded(
      false,
      [&] {
        pageloom->engine->setProperty(name, inkvane::pathBytesFromUtf16(value));
        return true;
      },
      [&] { return std::string("cannot set ") + name; });
}

INKVANE_API int Inkvane_OpenFile(InkvanePageloom* pageloom, const inkvane_char16* path,
                                 const inkvane_char16* parameters) {
  if (pageloom == nullptr || pageloom->engine == nullptr) return INKVANE_ERROR_NOT_INITIALIZED;
  // The braces make the result type int; the bare enumerator would make guarded deduce the unnamed
  // enum instead. This code is returned only for exceptions, while ordinary failures get theirs
  // from report.
  return guarded(
      int{INKVANE_ERROR_CANNOT_READ},
      [&] {
        return report(pageloom->engine->openFile(inkvane::pathBytesFromUtf16(path),
                                                 inkvane::utf8FromUtf16(parameters)));
      },
      [&] { return "cannot open " + inkvane::utf8FromUtf16(path); });
}

INKVANE_API int Inkvane_CreateFile(InkvanePageloom* pageloom, const inkvane_char16* type) {
  if (pageloom == nullptr || pageloom->engine == nullptr) return 0;
  // Turns the code round: report gives 0 for success, but this function answers 1 for it.
  return guarded(
      0,
      [&] { return report(pageloom->engine->createFile(inkvane::utf8FromUtf16(type))) == 0 ? 1 : 0; },
      [] { return std::string("cannot create a document"); });
}

INKVANE_API int Inkvane_Run(InkvanePageloom* pageloom, const inkvane_char16* path) {
  if (pageloom == nullptr || pageloom->engine == nullptr) return 0;
  return guarded(
      0,
      [&] {
        std::string error;
        // The caller learns only 1 or 0, so the reason for a failure goes to standard error.
        if (pageloom->engine->runFile(inkvane::pathBytesFromUtf16(path), error)) return 1;
        reportLine(error);
        return 0;
      },
      [] { return std::string("script failed"); });
}

INKVANE_API int Inkvane_RunTextA(InkvanePageloom* pageloom, const char* text) {
  if (pageloom == nullptr || pageloom->engine == nullptr) return 0;
  return guarded(
      0,
      [&] {
        std::string error;
        // Null text runs as an empty script; building a string_view from a null pointer would be
        // undefined.
        std::string_view source = text != nullptr ? std::string_view(text) : std::string_view();
        if (pageloom->engine->runText(source, "script text", error)) return 1;
        reportLine(error);
        return 0;
      },
      [] { return std::string("script failed"); });
}

INKVANE_API int Inkvane_SaveFile(InkvanePageloom* pageloom, const inkvane_char16* type,
                                 const inkvane_char16* path, const inkvane_char16* /*parameters*/) {
  if (pageloom == nullptr || pageloom->engine == nullptr) return INKVANE_ERROR_NOT_INITIALIZED;
  return guarded(
      int{INKVANE_ERROR_CANNOT_WRITE},
      [&] {
        // The type is converted as text and the path by the separate path conversion; the failure
        // message uses the text form of the path.
        return report(pageloom->engine->saveFile(inkvane::utf8FromUtf16(type),
                                                 inkvane::pathBytesFromUtf16(path)));
      },
      [&] { return "cannot write " + inkvane::utf8FromUtf16(path); });
}

INKVANE_API int Inkvane_SaveFileType(InkvanePageloom* pageloom, int type,
                                     const inkvane_char16* path,
                                     const inkvane_char16* /*parameters*/) {
  if (pageloom == nullptr || pageloom->engine == nullptr) return INKVANE_ERROR_NOT_INITIALIZED;
  return guarded(
      int{INKVANE_ERROR_CANNOT_WRITE},
      [&] { return report(pageloom->engine->saveFileType(type, inkvane::pathBytesFromUtf16(path))); },
      [&] { return "cannot write " + inkvane::utf8FromUtf16(path); });
}

INKVANE_API void Inkvane_CloseFile(InkvanePageloom* pageloom) {
  if (pageloom == nullptr || pageloom->engine == nullptr) return;
  guarded(
      false,
      [&] {
        // Only the document is closed; the handle and its engine remain until Inkvane_Destroy.
        pageloom->engine->closeFile();
        return true;
      },
      [] { return std::string("cannot close the document"); });
}

}  // extern "C"
