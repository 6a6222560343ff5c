#include "spell/progress_line.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/console.h"
#include "platform/text.h"
#include "spell/word_letters.h"

namespace loomrun {

namespace {

// The wide and fullwidth blocks of East Asian scripts and of the emoji a
// terminal gives two columns.
bool isWideCharacter(char32_t character) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range kWideRanges[] = {
      {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
      {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
      {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
      {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
  };
  for (const Range& range : kWideRanges) {
    if (character < range.first) return false;
    if (character <= range.last) return true;
  }
  return false;
}

}  // namespace

FittedText fitToColumns(std::string_view text, std::size_t columns) {
  std::u16string units = fromUtf8(text);
  std::size_t used = 0;
  std::size_t end = 0;
  while (end < units.size()) {
    std::size_t next = end;
    char32_t character = nextCharacter(units, next);
    std::size_t width = isCombiningMark(units[end]) ? 0 : isWideCharacter(character) ? 2 : 1;
    if (used + width > columns) break;
    used += width;
    end = next;
  }
  units.resize(end);
  return {toUtf8(units), used};
}

std::string progressText(std::size_t words, std::size_t misspellings, std::size_t suggestionsDone,
                         std::size_t distinctMisspellings, std::chrono::seconds elapsed) {
  long long seconds = elapsed.count();
  std::string secondsText = std::to_string(seconds % 60);
  if (secondsText.size() < 2) secondsText.insert(0, "0");
  return "spell check: " + std::to_string(words) + " words, " + std::to_string(misspellings) +
         " misspellings, suggestions " + std::to_string(suggestionsDone) + "/" +
         std::to_string(distinctMisspellings) + ", " + std::to_string(seconds / 60) + ":" +
         secondsText;
}

ProgressLine::ProgressLine(Console& console, const CheckProgress& progress,
                           std::chrono::milliseconds delay, std::chrono::milliseconds interval)
    : console_(console),
      progress_(progress),
      start_(std::chrono::steady_clock::now()),
      delay_(delay),
      interval_(interval) {
  if (!console_.errorIsTerminal()) return;
  try {
    thread_ = std::thread(&ProgressLine::run, this);
  } catch (const std::system_error&) {
    // No thread, no line: the check itself does not need one.
  }
}

void ProgressLine::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  if (drawnColumns_ != 0) {
    // Spaces over the line, not a terminal's erase sequence, which a
    // Windows console may show as text; no more of them than the terminal
    // now holds in a row, or the erase itself would wrap.
    std::size_t columns = std::min(drawnColumns_, usableColumns());
    console_.writeErrorBytes("\r" + std::string(columns, ' ') + "\r");
    drawnColumns_ = 0;
  }
}

void ProgressLine::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  auto next = start_ + delay_;
  while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
    auto now = std::chrono::steady_clock::now();
    draw(now);
    next = now + interval_;
  }
}

void ProgressLine::draw(std::chrono::steady_clock::time_point now) {
  std::string text = progressText(
      progress_.wordsChecked.load(std::memory_order_relaxed),
      progress_.misspellings.load(std::memory_order_relaxed),
      progress_.suggestionsDone.load(std::memory_order_relaxed),
      progress_.distinctMisspellings.load(std::memory_order_relaxed),
      std::chrono::duration_cast<std::chrono::seconds>(now - start_));
  // The counts only grow, so each line covers the one before, and after a
  // narrowing the cut line covers what the terminal still shows of a row.
  FittedText fitted = fitToColumns(text, usableColumns());
  drawnColumns_ = fitted.columns;
  console_.writeErrorBytes("\r" + fitted.text);
}

std::size_t ProgressLine::usableColumns() {
  std::size_t width = console_.errorColumns();
  // A terminal that does not give its width is drawn on as if it were wide
  // enough.
  if (width == 0) return std::numeric_limits<std::size_t>::max();
  return width - 1;
}

}  // namespace loomrun
