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
#include <thread>

#include "spell/word_check.h"

namespace loomrun {

class Console;

// "spell check: 1200 words, 34 misspellings, suggestions 10/30, 0:07".
std::string progressText(std::size_t words, std::size_t misspellings, std::size_t suggestionsDone,
                         std::size_t distinctMisspellings, std::chrono::seconds elapsed);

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

  Console& console_;
  const CheckProgress& progress_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::milliseconds delay_;
  std::chrono::milliseconds interval_;
  std::size_t drawnWidth_ = 0;  // characters of the line on screen
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_PROGRESS_LINE_H_
