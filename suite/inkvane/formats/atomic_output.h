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
  // is already there) and keeps it open for write(). False, with a message
  // in `error`, when the directory cannot take it.
  bool create(std::string& error);

  // The temporary file's name; empty before create().
  const std::string& temporaryPath() const { return temporaryPath_; }

  // Appends bytes to the temporary file, through the descriptor create()
  // opened. False, with a message, before create() or on a failed write.
  bool write(const std::string& bytes, std::string& error);

  // Flushes the temporary file to disk and renames it over the final path;
  // a file replaced there passes its permissions on. False when either step
  // fails; the temporary file is then removed.
  bool commit(std::string& error);

  // Removes the temporary file now; harmless when there is none.
  void discard();

 private:
  std::string finalPath_;
  std::string temporaryPath_;
  int descriptor_ = -1;
};

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_ATOMIC_OUTPUT_H_
