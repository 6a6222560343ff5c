#include "spell/progress_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/console.h"
#include "testing/fake_dictionary.h"

namespace loomrun {
namespace {

// A terminal (or not) whose writes come from the progress thread: each one
// kept and announced. Its width is asked in turn of `widths`, the last one
// for ever after; 0 (unknown) when none is given.
class WatchedConsole : public Console {
 public:
  explicit WatchedConsole(bool terminal, std::vector<std::size_t> widths = {})
      : terminal_(terminal), widths_(std::move(widths)) {}
  void writeOutput(std::u16string_view) override {}
  void writeError(std::u16string_view) override {}
  void writeOutputBytes(std::string_view) override {}
  std::u16string finishOutput() override { return {}; }
  void writeErrorBytes(std::string_view bytes) override {
    std::lock_guard<std::mutex> lock(mutex_);
    writes_.emplace_back(bytes);
    written_.notify_all();
  }
  bool errorIsTerminal() override { return terminal_; }
  std::size_t errorColumns() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (widths_.empty()) return 0;
    return widths_[std::min(widthsAsked_++, widths_.size() - 1)];
  }

  void waitForWrites(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    written_.wait(lock, [&] { return writes_.size() >= count; });
  }
  std::vector<std::string> writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
  }

 private:
  bool terminal_;
  std::vector<std::size_t> widths_;
  std::size_t widthsAsked_ = 0;
  std::mutex mutex_;
  std::condition_variable written_;
  std::vector<std::string> writes_;
};

TEST(ProgressTextTest, CountsAndMinutesAndSeconds) {
  using std::chrono::seconds;
  EXPECT_EQ(progressText(0, 0, 0, 0, seconds(0)),
            "spell check: 0 words, 0 misspellings, suggestions 0/0, 0:00");
  EXPECT_EQ(progressText(1200, 34, 10, 30, seconds(67)),
            "spell check: 1200 words, 34 misspellings, suggestions 10/30, 1:07");
  EXPECT_EQ(progressText(5, 1, 1, 1, seconds(3725)),
            "spell check: 5 words, 1 misspellings, suggestions 1/1, 62:05");
}

TEST(ProgressLineTest, RedrawnInPlaceOnATerminalAndErasedWhenStopped) {
  WatchedConsole console(true);
  CheckProgress progress;
  progress.wordsChecked = 1200;
  progress.misspellings = 34;
  progress.distinctMisspellings = 30;
  progress.suggestionsDone = 10;
  ProgressLine line(console, progress, std::chrono::milliseconds(0), std::chrono::milliseconds(1));
  console.waitForWrites(2);
  line.stop();
  line.stop();
  std::vector<std::string> writes = console.writes();
  const std::string drawn = "\rspell check: 1200 words, 34 misspellings, suggestions 10/30, 0:00";
  ASSERT_GE(writes.size(), 3u);
  for (std::size_t i = 0; i + 1 < writes.size(); ++i) EXPECT_EQ(writes[i], drawn);
  EXPECT_EQ(writes.back(), "\r" + std::string(drawn.size() - 1, ' ') + "\r");
}

TEST(FitToColumnsTest, CutsBetweenCharactersByTheirColumns) {
  struct Case {
    std::string text;
    std::size_t columns;
    std::string fitted;
    std::size_t used;
  };
  const Case cases[] = {
      {"spell check", 5, "spell", 5},
      {"spell", 5, "spell", 5},
      {"spell", 80, "spell", 5},
      {"spell", 0, "", 0},
      {"", 3, "", 0},
      // A two-byte e-acute is one column and is never split.
      {"caf\u00e9s", 4, "caf\u00e9", 4},
      {"\u00e9\u00e9\u00e9", 2, "\u00e9\u00e9", 2},
      // A combining mark takes no column and stays with its letter.
      {"cafe\u0301s", 4, "cafe\u0301", 4},
      {"cafe\u0301", 3, "caf", 3},
      // Wide characters take two columns; one that would overhang is left out.
      {"\u65e5\u672c\u8a9e", 5, "\u65e5\u672c", 4},
      {"a\u65e5", 2, "a", 1},
      // An emoji outside the first plane (a surrogate pair in UTF-16) is one
      // wide character.
      {"\U0001F600x", 2, "\U0001F600", 2},
      {"\U0001F600x", 1, "", 0},
      {"\U00010348x", 1, "\U00010348", 1},
  };
  for (const Case& test : cases) {
    FittedText fitted = fitToColumns(test.text, test.columns);
    EXPECT_EQ(fitted.text, test.fitted) << test.text << " in " << test.columns;
    EXPECT_EQ(fitted.columns, test.used) << test.text << " in " << test.columns;
  }
}

// Each redraw asks the width: the line is cut one column short of it, drawn
// whole when the width is unknown, and the erase covers what was drawn
// without passing the width of the moment.
TEST(ProgressLineTest, CutToTheTerminalWidthAskedAtEachRedraw) {
  CheckProgress progress;
  progress.wordsChecked = 1200;
  progress.misspellings = 34;
  progress.distinctMisspellings = 30;
  progress.suggestionsDone = 10;
  const std::string text = "spell check: 1200 words, 34 misspellings, suggestions 10/30, 0:00";
  {
    WatchedConsole console(true, {30, 30, 20, 0, 200, 1, 10});
    ProgressLine line(console, progress, std::chrono::milliseconds(0),
                      std::chrono::milliseconds(1));
    console.waitForWrites(8);
    line.stop();
    std::vector<std::string> writes = console.writes();
    ASSERT_GE(writes.size(), 8u);
    const std::string expected[] = {"\r" + text.substr(0, 29), "\r" + text.substr(0, 29),
                                    "\r" + text.substr(0, 19), "\r" + text,
                                    "\r" + text,               "\r",
                                    "\r" + text.substr(0, 9)};
    for (std::size_t i = 0; i + 1 < writes.size(); ++i) {
      EXPECT_EQ(writes[i], expected[std::min<std::size_t>(i, 6)]) << "drawing " << i;
    }
    EXPECT_EQ(writes.back(), "\r" + std::string(9, ' ') + "\r");
  }
  {
    // Narrowed after the only drawing: the erase stops a column short of
    // the new width, where a longer one would wrap.
    WatchedConsole console(true, {60, 20});
    ProgressLine line(console, progress, std::chrono::milliseconds(0), std::chrono::hours(1));
    console.waitForWrites(1);
    line.stop();
    std::vector<std::string> writes = console.writes();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0], "\r" + text.substr(0, 59));
    EXPECT_EQ(writes[1], "\r" + std::string(19, ' ') + "\r");
  }
}

TEST(ProgressLineTest, NothingOffATerminalNorForAShortCheck) {
  CheckProgress progress;
  {
    WatchedConsole pipe(false);
    ProgressLine line(pipe, progress, std::chrono::milliseconds(0), std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    line.stop();
    EXPECT_TRUE(pipe.writes().empty());
  }
  WatchedConsole terminal(true);
  auto started = std::chrono::steady_clock::now();
  { ProgressLine line(terminal, progress, std::chrono::hours(1)); }
  EXPECT_TRUE(terminal.writes().empty());
  // Stopping does not wait for the delay.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
}

TEST(ProgressLineTest, TheCheckKeepsTheCounts) {
  FakeDictionary dictionary({"the"});
  CheckProgress progress;
  std::vector<SpellError> errors =
      checkWords({u"the tpyo tpyo", u"wrod the"}, dictionary, nullptr, false, {}, &progress);
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(progress.wordsChecked.load(), 5u);
  EXPECT_EQ(progress.misspellings.load(), 3u);
  EXPECT_EQ(progress.distinctMisspellings.load(), 2u);
  EXPECT_EQ(progress.suggestionsDone.load(), 2u);
}

}  // namespace
}  // namespace loomrun
