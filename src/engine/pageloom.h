// The engine library's class, bound at run time: each operation calls the
// library's C interface (inkvane.h). The library is looked for at the first
// binding in each PATH directory in order, then by the platform's default
// search. While it is unbound, every operation fails safely (codes as
// INKVANE_ERROR_NOT_INITIALIZED, bools false) and calls nothing.
#ifndef LOOMRUN_ENGINE_PAGELOOM_H_
#define LOOMRUN_ENGINE_PAGELOOM_H_

#include <string>

struct InkvanePageloom;

namespace NSInkvane {

class CPageloom {
 public:
  // Binds the library and all its functions once per process. False when
  // the library or one function is missing; `error` then names the library
  // and the missing function. Later calls give the same answer.
  static bool Bind(std::u16string& error);

  static void Initialize(const char16_t* workDirectory);
  static void Dispose();

  CPageloom();
  ~CPageloom();
  CPageloom(const CPageloom&) = delete;
  CPageloom& operator=(const CPageloom&) = delete;

  void SetProperty(const char* name, const char16_t* value);
  int OpenFile(const char16_t* path, const char16_t* parameters);
  bool CreateFile(const char16_t* type);
  bool Run(const char16_t* path);
  bool RunTextA(const char* text);
  int SaveFile(const char16_t* type, const char16_t* path, const char16_t* parameters = nullptr);
  int SaveFile(const int& type, const char16_t* path, const char16_t* parameters = nullptr);
  void CloseFile();

 private:
  InkvanePageloom* object_ = nullptr;
};

}  // namespace NSInkvane

namespace loomrun {
// The engine library's file name on this platform.
std::u16string engineLibraryName();
}  // namespace loomrun

#endif  // LOOMRUN_ENGINE_PAGELOOM_H_
