/*
 * Gives scripts the builder object for creating, opening, saving and closing the session's
 * document, and the console and print functions for writing lines. Builder calls fetch the session
 * through session(), pass the work to it and turn a failed Status into a script error before any
 * value is returned. Console calls need no session: they join their arguments into one line and
 * write it to a standard stream. builderGlobals() hands out the tables that bind script names to
 * these functions.
 */
#include "api_bindings.h"

#include <cstdio>
#include <string>

#include "pageloom.h"

namespace inkvane {
namespace {

// ---------------------------------------------------------------- builder

// The builder's failures are script errors carrying the engine's message, so
// a script that cannot open or save its document does not end as a success.
void failOutcome(Call& call, const Status& outcome) {
  // No error kind is passed, so these failures are plain Errors, whereas check() turns an invalid
  // argument into a TypeError.
  call.fail(outcome.message);
}

void builderCreateFile(Call& call) {
  Pageloom& pageloom = session(call);
  Status outcome = pageloom.createFile(call.hasArgument(0) ? call.stringArgument(0) : "docx");
  if (!outcome.isOk()) failOutcome(call, outcome);
  call.returnBool(true);
}

void builderOpenFile(Call& call) {
  if (!call.hasArgument(0)) call.fail("no path given", ErrorKind::TypeError);
  Status outcome = session(call).openFile(call.stringArgument(0), call.stringArgument(1));
  if (!outcome.isOk()) failOutcome(call, outcome);
  call.returnNumber(0);
}

// SaveFile(type, path) or SaveFile(69, path) for plain text.
void builderSaveFile(Call& call) {
  // The path is the second argument, so testing index 1 catches SaveFile("docx") before the
  // session is touched.
  if (!call.hasArgument(1)) call.fail("no path given", ErrorKind::TypeError);
  // The script type of the first argument picks the engine call: the number 69 goes to
  // saveFileType(), the string "docx" to saveFile().
  Status outcome = call.isNumberArgument(0)
                        ? session(call).saveFileType(call.intArgument(0), call.stringArgument(1))
                        : session(call).saveFile(call.stringArgument(0), call.stringArgument(1));
  if (!outcome.isOk()) failOutcome(call, outcome);
  call.returnNumber(0);
}

void builderCloseFile(Call& call) { session(call).closeFile(); }

constexpr MethodSpec kBuilderMethods[] = {
    {"CreateFile", builderCreateFile, "[type]", "bool",
     "Closes the open document and starts a new, empty one of type (\"docx\" when omitted) and "
     "returns true; a type that cannot be saved is an Error."},
    {"OpenFile", builderOpenFile, "path, [parameters]", "number",
     "Closes the open document and opens the file at path, its type taken from its extension, "
     "and returns 0; no path is a TypeError and a file that cannot be opened an Error."},
    {"SaveFile", builderSaveFile, "type, path", "number",
     "Saves the open document to path as type, a file extension (\"docx\", \"txt\", ...) or 69 "
     "for plain text, and returns 0; no path is a TypeError and a failed save an Error."},
    {"CloseFile", builderCloseFile, "", "", "Closes the open document without saving it."},
};

// ---------------------------------------------------------------- console

// The arguments joined by spaces, as script authors know from browsers.
std::string joinedArguments(Call& call) {
  // The separator goes before each argument but the first, so values shown as a and b give "a b"
  // and a newline, and a call without arguments gives just the newline.
  std::string line;
  for (int i = 0; i < call.argumentCount(); ++i) {
    if (i > 0) line += ' ';
    line += call.displayArgument(i);
  }
  return line + "\n";
}

void consoleLog(Call& call) {
  std::string line = joinedArguments(call);
  // Written by length rather than as a format string, so percent signs and null characters in a
  // script's text come out as they are. The flush makes the line appear at once even when the
  // output is a pipe or file.
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

void consoleError(Call& call) {
  std::string line = joinedArguments(call);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

constexpr MethodSpec kConsoleMethods[] = {
    {"log", consoleLog, "...values", "",
     "Writes the values, separated by spaces, as one line to standard output."},
    {"info", consoleLog, "...values", "",
     "Writes the values, separated by spaces, as one line to standard output."},
    {"warn", consoleError, "...values", "",
     "Writes the values, separated by spaces, as one line to standard error."},
    {"error", consoleError, "...values", "",
     "Writes the values, separated by spaces, as one line to standard error."},
};

// print shares consoleLog with log and info, so a change there alters all three.
constexpr MethodSpec kGlobalFunctions[] = {
    {"print", consoleLog, "...values", "",
     "Writes the values, separated by spaces, as one line to standard output, as console.log "
     "does."},
};

constexpr ApiGlobal kBuilderGlobals[] = {
    {"builder", "Creates, opens, saves and closes the document the script works on.",
     kBuilderMethods},
    {"console",
     "Writes lines for the script's author: log and info to standard output, warn and error to "
     "standard error.",
     kConsoleMethods},
    {"", "Functions on the global object itself.", kGlobalFunctions},
};

}  // namespace

// The span points at a constant with static storage, so it stays valid after the call.
std::span<const ApiGlobal> builderGlobals() { return kBuilderGlobals; }

}  // namespace inkvane
