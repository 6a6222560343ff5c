// Shared libraries loaded at run time, and their symbols.
#ifndef LOOMRUN_PLATFORM_LIBRARY_H_
#define LOOMRUN_PLATFORM_LIBRARY_H_

#include <memory>
#include <string>
#include <string_view>

namespace loomrun {

class SharedLibrary {
 public:
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // Loads a library by path, or by bare name through the platform's default
  // search. Null on failure, with the system's reason in `error`.
  static std::unique_ptr<SharedLibrary> open(const std::u16string& pathOrName,
                                             std::u16string& error);
  // Looks in each directory of PATH in order (as Windows does for a DLL),
  // then falls back to the platform's default search for the bare name.
  static std::unique_ptr<SharedLibrary> openFromSearchPath(const std::u16string& fileName,
                                                           std::u16string& error);

  // Null when the library lacks the symbol.
  void* symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_LIBRARY_H_
