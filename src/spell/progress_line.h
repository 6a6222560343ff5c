// One line on standard error that shows how far a long spell check has
// come, redrawn in place and erased before the report. Drawn only when
// standard error is a terminal and only once the check has run for the
// delay, so short checks, pipes and files see nothing at all.
#ifndef LOOMRUN_SPELL_PROGRESS_LINE_H_
#define LOOMRUN_SPELL_PROGRESS_LINE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "spell/word_check.h"

namespace loomrun {

class Console;

// "spell check: 1200 words, 34 misspellings, suggestions 10/30, 0:07".
std::string progressText(std::size_t words, std::size_t misspellings, std::size_t suggestionsDone,
                         std::size_t distinctMisspellings, std::chrono::seconds elapsed);

// The longest start of UTF-8 text that a terminal shows in at most
// `columns` columns, and the columns it takes: a combining mark takes none
// and stays with the character before it, an East Asian wide or fullwidth
// character two, any other character one. Never cut inside a character; an
// invalid byte sequence counts, and is given, as U+FFFD.
struct FittedText {
  std::string text;
  std::size_t columns = 0;
};
FittedText fitToColumns(std::string_view text, std::size_t columns);

// On a terminal whose width is known the line is cut to one column less, so
// that the cursor never wraps to a row the carriage return cannot reach;
// the width is asked at each redraw, so a resized terminal is followed.
class ProgressLine {
 public:
  ProgressLine(Console& console, const CheckProgress& progress,
               std::chrono::milliseconds delay = std::chrono::seconds(1),
               std::chrono::milliseconds interval = std::chrono::milliseconds(250));
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() { stop(); }

  // Ends the redrawing and erases the line when one was drawn; later calls
  // do nothing.
  void stop();

 private:
  void run();
  void draw(std::chrono::steady_clock::time_point now);
  // One column less than the terminal's width, or no limit when it is
  // unknown.
  std::size_t usableColumns();

  Console& console_;
  const CheckProgress& progress_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds delay_;
  std::chrono::milliseconds interval_;
  std::size_t drawnColumns_ = 0;  // columns of the line on screen
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_PROGRESS_LINE_H_
