#include "spell/progress_line.h"

#include <system_error>

#include "platform/console.h"

namespace loomrun {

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
  if (drawnWidth_ != 0) {
    // Spaces over the line, not a terminal's erase sequence, which a
    // Windows console may show as text.
    console_.writeErrorBytes("\r" + std::string(drawnWidth_, ' ') + "\r");
    drawnWidth_ = 0;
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
  // The counts only grow, so each line covers the one before; the text is
  // ASCII, so its bytes are its width.
  drawnWidth_ = text.size();
  console_.writeErrorBytes("\r" + text);
}

}  // namespace loomrun
