#include <windows.h>

#include "platform/console.h"
#include "platform/text.h"

namespace loomrun {

namespace {

// WriteFile goes straight to the handle, so nothing waits in a buffer when
// a child process writes to the same stream.
void writeBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD piece = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

// A console shows UTF-16 text whatever its code page; anything else (a pipe,
// a file) receives UTF-8.
void writeWide(HANDLE handle, std::u16string_view text) {
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) {
    writeBytes(handle, toUtf8(text));
    return;
  }
  while (!text.empty()) {
    DWORD piece = text.size() > 0x4000 ? 0x4000 : static_cast<DWORD>(text.size());
    // Never end a piece between the two halves of a surrogate pair.
    if (piece < text.size() && text[piece - 1] >= 0xD800 && text[piece - 1] <= 0xDBFF) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, text.data(), piece, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

HANDLE standardHandle(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

class WindowsConsole : public Console {
 public:
  void writeOutput(std::u16string_view text) override { wide(STD_OUTPUT_HANDLE, text); }
  void writeError(std::u16string_view text) override { wide(STD_ERROR_HANDLE, text); }
  void writeOutputBytes(std::string_view bytes) override { raw(STD_OUTPUT_HANDLE, bytes); }
  void writeErrorBytes(std::string_view bytes) override { raw(STD_ERROR_HANDLE, bytes); }
  bool errorIsTerminal() override {
    DWORD mode = 0;
    HANDLE handle = standardHandle(STD_ERROR_HANDLE);
    return handle != nullptr && ::GetConsoleMode(handle, &mode);
  }

 private:
  static void wide(DWORD which, std::u16string_view text) {
    if (HANDLE handle = standardHandle(which)) writeWide(handle, text);
  }
  static void raw(DWORD which, std::string_view bytes) {
    if (HANDLE handle = standardHandle(which)) writeBytes(handle, bytes);
  }
};

}  // namespace

Console& systemConsole() {
  static WindowsConsole console;
  return console;
}

}  // namespace loomrun
