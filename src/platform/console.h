// Standard output and standard error, as wide text or as raw bytes.
#ifndef LOOMRUN_PLATFORM_CONSOLE_H_
#define LOOMRUN_PLATFORM_CONSOLE_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace loomrun {

// Where messages, progress lines and reports go. Wide text reaches a
// terminal or a pipe as UTF-8 (on Windows a console gets UTF-16); byte output
// is written unchanged. Every call is flushed before it returns, so a child
// process that shares the streams never overtakes earlier lines.
class Console {
 public:
  virtual ~Console() = default;
  virtual void writeOutput(std::u16string_view text) = 0;
  virtual void writeError(std::u16string_view text) = 0;
  virtual void writeOutputBytes(std::string_view bytes) = 0;
  virtual void writeErrorBytes(std::string_view bytes) = 0;
  // Ends the run's standard output: pushes out what the system still holds
  // for it (standard output stays open) and gives the system's words for the
  // first output write that failed, or for that last push; empty when
  // everything written arrived. A standard output that was closed when the
  // process started fails its first write. Writes after a failure are
  // dropped, so a report is never continued past a gap.
  virtual std::u16string finishOutput() = 0;
  // Whether standard error is a terminal (on Windows a console), where a
  // line may be redrawn in place; false for a pipe, a file or nothing.
  virtual bool errorIsTerminal() = 0;
  // The width in columns of the terminal on standard error, asked anew at
  // each call so that a resized terminal is followed; 0 when standard error
  // is no terminal or the terminal does not say.
  virtual std::size_t errorColumns() = 0;
};

// The process's own standard streams.
Console& systemConsole();

// Records everything written, for tests; wide text is kept as UTF-8.
class RecordingConsole : public Console {
 public:
  void writeOutput(std::u16string_view text) override;
  void writeError(std::u16string_view text) override;
  void writeOutputBytes(std::string_view bytes) override;
  void writeErrorBytes(std::string_view bytes) override { error += bytes; }
  std::u16string finishOutput() override;
  bool errorIsTerminal() override { return errorTerminal; }
  std::size_t errorColumns() override { return errorWidth; }

  std::string output;
  std::string error;
  bool errorTerminal = false;
  std::size_t errorWidth = 0;
  // When set, output past the first `outputFailsAfter` bytes is dropped and
  // finishOutput then gives this cause; `finished` counts its calls.
  std::u16string outputFailure;
  std::size_t outputFailsAfter = 0;
  bool outputFailed = false;
  int finished = 0;
};

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_CONSOLE_H_
