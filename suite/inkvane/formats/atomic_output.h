// An output file that appears under its final name only when it is complete:
// it is written under a temporary name in the same directory and renamed
// over the final path by commit(). Until then an existing file at the final
// path is untouched; an uncommitted output removes its temporary file when
// destroyed.
#ifndef INKVANE_FORMATS_ATOMIC_OUTPUT_H_
#define INKVANE_FORMATS_ATOMIC_OUTPUT_H_

#include <string>

namespace inkvane::formats {

class AtomicOutput {
 public:
  explicit AtomicOutput(std::string finalPath);
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;

  // Creates the empty temporary file exclusively (never through a link that
  // is already there). False, with a message in `error`, when the directory
  // cannot take it.
  bool create(std::string& error);

  // Where the writer puts the content; empty before create().
  const std::string& temporaryPath() const { return temporaryPath_; }

  // Flushes the temporary file to disk and renames it over the final path;
  // a file replaced there passes its permissions on. False when either step
  // fails; the temporary file is then removed.
  bool commit(std::string& error);

  // Removes the temporary file now; harmless when there is none.
  void discard();

 private:
  std::string finalPath_;
  std::string temporaryPath_;
};

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_ATOMIC_OUTPUT_H_
