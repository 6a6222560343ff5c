// The JSON well-formedness check over arbitrary bytes, compared with a
// small independent reading of RFC 8259 (strict UTF-8 as in RFC 3629, a
// leading UTF-8 byte-order mark allowed); the one-pass reading of
// well-formed texts compared with the general parser, tree for tree; and
// the keys the document review finds compared with a scan of the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "jsondoc/json_text.h"
#include "jsondoc/json_tree.h"
#include "jsondoc/schema_check.h"
#include "platform/console.h"

namespace {

// Walks the text once with an explicit stack instead of recursion, so deep nesting costs heap
// memory and not call stack. Each helper moves at_ past what it accepts; after a false the
// position means nothing, as the whole check ends.
class ReferenceCheck {
 public:
  explicit ReferenceCheck(std::string_view text) : text_(text) {}

  bool wellFormed() {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;
    std::vector<char> open;  // '[' or '{' for each container entered
    for (;;) {
      // A value is expected here.
      skipBlanks();
      if (at_ >= text_.size()) return false;
      char c = text_[at_];
      // An empty container is a finished value: it is not pushed, and the scalar step is skipped.
      bool closedAtOnce = false;
      if (c == '[' || c == '{') {
        ++at_;
        skipBlanks();
        if (at_ < text_.size() && text_[at_] == (c == '[' ? ']' : '}')) {
          ++at_;
          closedAtOnce = true;
        } else {
          open.push_back(c);
          // In an object the key and colon are taken here, so that the loop's next turn finds a
          // value, just as in an array.
          if (c == '{' && !member()) return false;
          continue;
        }
      }
      if (!closedAtOnce && !scalar()) return false;
      // After a value: a separator, a closing bracket, or the end.
      for (;;) {
        skipBlanks();
        // With no container open the top-level value is complete, and only blanks may follow it.
        if (open.empty()) return at_ == text_.size();
        if (at_ >= text_.size()) return false;
        char close = open.back() == '[' ? ']' : '}';
        if (text_[at_] == close) {
          ++at_;
          open.pop_back();
          // The container just closed is itself a finished value of its parent, so the same choice
          // of separator or bracket comes again.
          continue;
        }
        if (text_[at_] != ',') return false;
        ++at_;
        // A comma demands another item. In "[1,]" the outer loop meets the bracket as a value, and
        // number() refuses it.
        if (open.back() == '{' && !member()) return false;
        break;
      }
    }
  }

 private:
  void skipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // A key and its colon.
  bool member() {
    skipBlanks();
    if (!string()) return false;
    skipBlanks();
    if (at_ >= text_.size() || text_[at_] != ':') return false;
    ++at_;
    return true;
  }

  // The caller has checked that at_ is inside the text.
  bool scalar() {
    char c = text_[at_];
    if (c == '"') return string();
    for (std::string_view word : {"true", "false", "null"}) {
      // Only the word's length is compared; in "truex" the x is refused by the loop that looks for
      // a separator.
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return number();
  }

  bool digit() const { return at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; }

  bool number() {
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    if (!digit()) return false;
    // A leading zero stands alone: in "01" the number ends after the 0, and the 1 is then refused
    // as a separator.
    if (text_[at_] == '0') {
      ++at_;
    } else {
      while (digit()) ++at_;
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
    }
    return true;
  }

  // Past the end the result is 0x100, which no byte equals and which lies above the ranges tested,
  // so callers can look ahead without bounds checks.
  unsigned byte(std::size_t index) const {
    return index < text_.size() ? static_cast<unsigned char>(text_[index]) : 0x100;
  }

  bool hex(std::size_t index) const {
    unsigned b = byte(index);
    return (b >= '0' && b <= '9') || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F');
  }

  // One UTF-8 sequence of two to four bytes (Unicode's table of
  // well-formed sequences: no overlong forms, no surrogates, nothing
  // beyond U+10FFFF).
  bool multiByte() {
    unsigned lead = byte(at_);
    // Only the second byte's range depends on the lead. E0 80 80 fails because 80 is below A0
    // (overlong), and ED A0 80 because A0 is above 9F (a surrogate).
    unsigned low = 0x80, high = 0xBF;
    int tail = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      tail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      tail = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      tail = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    unsigned second = byte(at_ + 1);
    if (second < low || second > high) return false;
    for (int k = 2; k <= tail; ++k) {
      unsigned next = byte(at_ + k);
      if (next < 0x80 || next > 0xBF) return false;
    }
    at_ += tail + 1;
    return true;
  }

  bool string() {
    if (byte(at_) != '"') return false;
    ++at_;
    for (;;) {
      unsigned b = byte(at_);
      // The end of the text before the closing quote and a raw control character both make the
      // string malformed.
      if (b == 0x100 || b < 0x20) return false;
      if (b == '"') {
        ++at_;
        return true;
      }
      if (b == '\\') {
        unsigned escaped = byte(at_ + 1);
        if (escaped == 'u') {
          // The four digits stand at offsets 2 to 5 from the backslash. Only their form is
          // checked, so an escaped lone surrogate passes, as the RFC's grammar allows.
          for (int k = 2; k < 6; ++k) {
            if (!hex(at_ + k)) return false;
          }
          at_ += 6;
        } else if (escaped < 0x100 && std::string_view("\"\\/bfnrt").find(char(escaped)) != std::string_view::npos) {
          at_ += 2;
        } else {
          return false;
        }
      } else if (b < 0x80) {
        ++at_;
      } else if (!multiByte()) {
        return false;
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Where the scans for a key find `"word"` before white space and a colon, or
// npos.
std::size_t scannedKey(std::string_view text, std::string_view word) {
  // After a match without a colon, such as a string value "src", the search goes on one character
  // further.
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
    std::size_t i = at + word.size();
    while (i < text.size() && std::string_view(" \t\n\v\f\r").find(text[i]) != std::string_view::npos) ++i;
    if (i < text.size() && text[i] == ':') return at;
  }
  return std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  loomrun::JsonCheck check = loomrun::checkJsonText(text);
  if (check.wellFormed != ReferenceCheck(text).wellFormed()) std::abort();
  // A refusal must give a reason and a position in the text or just at its end.
  if (!check.wellFormed && (check.offset > text.size() || check.reason.empty())) std::abort();
  loomrun::JsonTree onePass, general;
  loomrun::JsonCheck fast = loomrun::parseJsonTree(text, onePass);
  // The false asks for the general parser alone, which the reading above is measured against.
  loomrun::JsonCheck slow = loomrun::parseJsonTree(text, general, false);
  if (fast.wellFormed != check.wellFormed || slow.wellFormed != check.wellFormed) std::abort();
  if (fast.offset != slow.offset || fast.reason != slow.reason) std::abort();
  // Compared for malformed texts too, so both parsers must leave the same nodes behind after a
  // failure.
  if (!std::ranges::equal(onePass.nodes(), general.nodes())) std::abort();
  if (check.wellFormed) {
    loomrun::RecordingConsole console;
    loomrun::WrittenKeys keys;
    // The keys are compared only for a document the review calls usable. Both sides give npos when
    // a key is absent.
    if (loomrun::reviewDocumentJson(text, u"d.json", false, console, &keys) == loomrun::DocumentReview::Usable) {
      if (keys.firstSource != scannedKey(text, "\"src\"")) std::abort();
      if (keys.firstTemplate != scannedKey(text, "\"template\"")) std::abort();
    }
  }
  return 0;
}
