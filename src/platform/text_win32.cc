/*
 * Converts text between UTF-16 and UTF-8 through the Windows conversion calls and words system
 * error codes. Each direction first cuts the text at its first NUL, then feeds it piece by piece
 * to an append helper, with the cut helpers choosing where an overlong text may be divided.
 */
#include <windows.h>

#include <climits>

#include "platform/text.h"

namespace loomrun {

namespace {

// The conversion calls take int lengths; longer texts go in pieces that
// never split a surrogate pair or a UTF-8 sequence.
constexpr std::size_t kPieceLimit = INT_MAX / 4;

// Needs a text longer than kPieceLimit. When the last unit before the cut is a high surrogate, the
// cut moves back one so that the pair opens the next piece.
std::size_t wideCut(std::u16string_view text) {
  std::size_t cut = kPieceLimit;
  if (cut < text.size() && text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF) --cut;
  return cut;
}

// Steps back while the byte after the cut is a continuation byte (10xxxxxx), so the next piece
// starts on a lead byte. If nothing but continuation bytes precede it, the full limit is used,
// since a cut of 0 would keep fromUtf8 looping forever.
std::size_t narrowCut(std::string_view text) {
  std::size_t cut = kPieceLimit;
  while (cut > 0 && cut < text.size() && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return cut == 0 ? kPieceLimit : cut;
}

void appendNarrow(std::string& out, std::u16string_view piece) {
  const wchar_t* source = reinterpret_cast<const wchar_t*>(piece.data());
  int sourceLength = static_cast<int>(piece.size());
  // The first call only measures, the second writes. A unit yields at most three bytes, so a full
  // piece's output still fits an int. The explicit source length means no terminator is counted.
  int length = ::WideCharToMultiByte(CP_UTF8, 0, source, sourceLength, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return;
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length));
  int written = ::WideCharToMultiByte(CP_UTF8, 0, source, sourceLength, out.data() + start, length,
                                      nullptr, nullptr);
  out.resize(start + static_cast<std::size_t>(written > 0 ? written : 0));
}

void appendWide(std::u16string& out, std::string_view piece) {
  int sourceLength = static_cast<int>(piece.size());
  int length = ::MultiByteToWideChar(CP_UTF8, 0, piece.data(), sourceLength, nullptr, 0);
  if (length <= 0) return;
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length));
  int written = ::MultiByteToWideChar(CP_UTF8, 0, piece.data(), sourceLength,
                                      reinterpret_cast<wchar_t*>(out.data() + start), length);
  // Trims to what was really written; if the second call fails, the units added by the resize are
  // dropped again.
  out.resize(start + static_cast<std::size_t>(written > 0 ? written : 0));
}

}  // namespace

std::string toUtf8(std::u16string_view text) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  text = text.substr(0, text.find(u'\0'));
  std::string out;
  while (!text.empty()) {
    std::size_t cut = text.size() > kPieceLimit ? wideCut(text) : text.size();
    appendNarrow(out, text.substr(0, cut));
    text.remove_prefix(cut);
  }
  return out;
}

std::u16string fromUtf8(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::u16string out;
  while (!text.empty()) {
    std::size_t cut = text.size() > kPieceLimit ? narrowCut(text) : text.size();
    appendWide(out, text.substr(0, cut));
    text.remove_prefix(cut);
  }
  return out;
}

std::string toLibraryPath(std::u16string_view path) { return toUtf8(path); }

std::u16string systemErrorText(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a buffer of its own in `text`, hence the cast of the
  // pointer's address and the LocalFree below.
  DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::u16string message;
  if (length > 0 && text != nullptr) {
    // The trailing line break and full stop go so that the code can follow: "Access is denied."
    // with code 5 becomes "Access is denied (error 5)".
    message.assign(reinterpret_cast<const char16_t*>(text), length);
    while (!message.empty() &&
           (message.back() == u'\r' || message.back() == u'\n' || message.back() == u' ' ||
            message.back() == u'.')) {
      message.pop_back();
    }
  }
  if (text != nullptr) ::LocalFree(text);
  std::u16string code16;
  for (char c : std::to_string(code)) code16 += static_cast<char16_t>(c);
  if (message.empty()) return u"error " + code16;
  return message + u" (error " + code16 + u")";
}

}  // namespace loomrun
