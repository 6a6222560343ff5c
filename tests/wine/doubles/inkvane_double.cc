// An engine library stand-in exporting the engine's C interface. Every call
// appends one UTF-8 line to the file named by LOOMRUN_TEST_ENGINE_LOG:
//   Initialize(<dir>)  Create  SetProperty(<name>,<value>)
//   OpenFile(<path>,<parameters>)  CreateFile(<type>)  Run(<path>)
//   RunTextA(<byte count>)  SaveFile(<type>,<path>,<parameters or null>)
//   SaveFileType(<number>,<path>,<parameters or null>)  CloseFile
//   Destroy  Dispose
// The text given to RunTextA is also kept in <log>.text, a copy of the
// script given to Run in <log>.run. A save writes the last RunTextA text
// (a numeric save: the opened file's bytes) to its path. Results come from
// LOOMRUN_TEST_ENGINE_OPEN, _RUN, _RUNTEXT and _SAVE (defaults 0, 1, 1, 0).
#include <windows.h>

#include <cstdlib>
#include <string>

#include "double_support.h"
#include "inkvane.h"

struct InkvanePageloom {
  std::string text;
  std::wstring openedPath;
};

namespace {

std::wstring wide(const inkvane_char16* text) {
  if (text == nullptr) return {};
  return reinterpret_cast<const wchar_t*>(text);
}

using ::narrow;
std::string narrow(const inkvane_char16* text) { return narrow(wide(text)); }

int chosen(const wchar_t* name, int fallback) {
  std::wstring value = variable(name);
  return value.empty() ? fallback : _wtoi(value.c_str());
}

void record(const std::string& line) {
  std::wstring log = variable(L"LOOMRUN_TEST_ENGINE_LOG");
  if (!log.empty()) writeWhole(log, line + "\n", OPEN_ALWAYS);
}

void keep(const wchar_t* suffix, const std::string& bytes) {
  std::wstring log = variable(L"LOOMRUN_TEST_ENGINE_LOG");
  if (!log.empty()) writeWhole(log + suffix, bytes, CREATE_ALWAYS);
}

std::string parameters(const inkvane_char16* value) {
  return value == nullptr ? "null" : narrow(value);
}

}  // namespace

extern "C" {

INKVANE_API void Inkvane_Initialize(const inkvane_char16* workDirectory) {
  record("Initialize(" + narrow(workDirectory) + ")");
}

INKVANE_API void Inkvane_Dispose(void) { record("Dispose"); }

INKVANE_API InkvanePageloom* Inkvane_Create(void) {
  record("Create");
  return new InkvanePageloom();
}

INKVANE_API void Inkvane_Destroy(InkvanePageloom* pageloom) {
  record("Destroy");
  delete pageloom;
}

INKVANE_API void Inkvane_SetProperty(InkvanePageloom*, const char* name,
                                     const inkvane_char16* value) {
  record("SetProperty(" + std::string(name == nullptr ? "" : name) + "," + narrow(value) + ")");
}

INKVANE_API int Inkvane_OpenFile(InkvanePageloom* pageloom, const inkvane_char16* path,
                                 const inkvane_char16* parameters) {
  record("OpenFile(" + narrow(path) + "," + narrow(parameters) + ")");
  pageloom->openedPath = wide(path);
  return chosen(L"LOOMRUN_TEST_ENGINE_OPEN", INKVANE_OK);
}

INKVANE_API int Inkvane_CreateFile(InkvanePageloom*, const inkvane_char16* type) {
  record("CreateFile(" + narrow(type) + ")");
  return 1;
}

INKVANE_API int Inkvane_Run(InkvanePageloom*, const inkvane_char16* path) {
  record("Run(" + narrow(path) + ")");
  std::string script;
  if (readWhole(wide(path), script)) keep(L".run", script);
  return chosen(L"LOOMRUN_TEST_ENGINE_RUN", 1);
}

INKVANE_API int Inkvane_RunTextA(InkvanePageloom* pageloom, const char* text) {
  pageloom->text = text == nullptr ? "" : text;
  record("RunTextA(" + std::to_string(pageloom->text.size()) + ")");
  keep(L".text", pageloom->text);
  return chosen(L"LOOMRUN_TEST_ENGINE_RUNTEXT", 1);
}

INKVANE_API int Inkvane_SaveFile(InkvanePageloom* pageloom, const inkvane_char16* type,
                                 const inkvane_char16* path, const inkvane_char16* parameters) {
  record("SaveFile(" + narrow(type) + "," + narrow(path) + "," + ::parameters(parameters) + ")");
  int result = chosen(L"LOOMRUN_TEST_ENGINE_SAVE", INKVANE_OK);
  if (result == INKVANE_OK && !writeWhole(wide(path), pageloom->text, CREATE_ALWAYS)) {
    result = INKVANE_ERROR_CANNOT_WRITE;
  }
  return result;
}

INKVANE_API int Inkvane_SaveFileType(InkvanePageloom* pageloom, int type,
                                     const inkvane_char16* path,
                                     const inkvane_char16* parameters) {
  record("SaveFileType(" + std::to_string(type) + "," + narrow(path) + "," +
         ::parameters(parameters) + ")");
  std::string content;
  if (!readWhole(pageloom->openedPath, content)) return INKVANE_ERROR_CANNOT_READ;
  return writeWhole(wide(path), content, CREATE_ALWAYS) ? INKVANE_OK : INKVANE_ERROR_CANNOT_WRITE;
}

INKVANE_API void Inkvane_CloseFile(InkvanePageloom*) { record("CloseFile"); }

}  // extern "C"
