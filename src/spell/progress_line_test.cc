#include "spell/progress_line.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/console.h"
#include "testing/fake_dictionary.h"

namespace loomrun {
namespace {

// A terminal (or not) whose writes come from the progress thread: each one
// kept and announced.
class WatchedConsole : public Console {
 public:
  explicit WatchedConsole(bool terminal) : terminal_(terminal) {}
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
