#include <windows.h>

#include "platform/console.h"
#include "platform/text.h"

namespace loomrun {

namespace {

DWORD failure() {
  DWORD code = ::GetLastError();
  return code == 0 ? ERROR_WRITE_FAULT : code;
}

// WriteFile goes straight to the handle, so nothing waits in a buffer when
// a child process writes to the same stream. The GetLastError of a
// failure, or 0.
DWORD writeBytes(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD piece = bytes.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(bytes.size());
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), piece, &written, nullptr)) return failure();
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

// A console shows UTF-16 text whatever its code page; anything else (a pipe,
// a file) receives UTF-8.
DWORD writeWide(HANDLE handle, std::u16string_view text) {
  DWORD mode = 0;
  if (!::GetConsoleMode(handle, &mode)) return writeBytes(handle, toUtf8(text));
  while (!text.empty()) {
    DWORD piece = text.size() > 0x4000 ? 0x4000 : static_cast<DWORD>(text.size());
    // Never end a piece between the two halves of a surrogate pair.
    if (piece < text.size() && text[piece - 1] >= 0xD800 && text[piece - 1] <= 0xDBFF) --piece;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, text.data(), piece, &written, nullptr)) return failure();
    if (written == 0) return ERROR_WRITE_FAULT;
    text.remove_prefix(written);
  }
  return 0;
}

HANDLE standardHandle(DWORD which) {
  HANDLE handle = ::GetStdHandle(which);
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

class WindowsConsole : public Console {
 public:
  void writeOutput(std::u16string_view text) override {
    if (outputError_ == 0 && !text.empty()) outputError_ = wide(STD_OUTPUT_HANDLE, text);
  }
  void writeError(std::u16string_view text) override { wide(STD_ERROR_HANDLE, text); }
  void writeOutputBytes(std::string_view bytes) override {
    if (outputError_ == 0 && !bytes.empty()) outputError_ = raw(STD_OUTPUT_HANDLE, bytes);
  }
  void writeErrorBytes(std::string_view bytes) override { raw(STD_ERROR_HANDLE, bytes); }
  // WriteFile reports a full disk itself; nothing is held back to push out.
  std::u16string finishOutput() override {
    return outputError_ == 0 ? std::u16string() : systemErrorText(outputError_);
  }
  bool errorIsTerminal() override {
    DWORD mode = 0;
    HANDLE handle = standardHandle(STD_ERROR_HANDLE);
    return handle != nullptr && ::GetConsoleMode(handle, &mode);
  }
  // A console wraps a line at the width of its screen buffer, which may be
  // wider than the window that shows it.
  std::size_t errorColumns() override {
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    HANDLE handle = standardHandle(STD_ERROR_HANDLE);
    if (handle == nullptr || !::GetConsoleScreenBufferInfo(handle, &info) || info.dwSize.X <= 0) {
      return 0;
    }
    return static_cast<std::size_t>(info.dwSize.X);
  }

 private:
  static DWORD wide(DWORD which, std::u16string_view text) {
    HANDLE handle = standardHandle(which);
    return handle == nullptr ? ERROR_INVALID_HANDLE : writeWide(handle, text);
  }
  static DWORD raw(DWORD which, std::string_view bytes) {
    HANDLE handle = standardHandle(which);
    return handle == nullptr ? ERROR_INVALID_HANDLE : writeBytes(handle, bytes);
  }

  DWORD outputError_ = 0;
};

}  // namespace

Console& systemConsole() {
  static WindowsConsole console;
  return console;
}

}  // namespace loomrun
