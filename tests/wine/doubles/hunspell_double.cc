// A Hunspell library stand-in exporting the six functions of Hunspell's C
// interface the spell check binds. Hunspell_create opens the word list with
// its path taken as UTF-8 (so a path in another encoding fails, as with the
// real library on Windows) and appends "create(<affix>,<word list>)" to the
// file named by LOOMRUN_TEST_HUNSPELL_LOG. A word is correct when the word
// list or Hunspell_add has it; suggestions are the listed words one swap of
// neighbouring letters or one replaced byte away, in word-list order.
#include <windows.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "double_support.h"

#define HUNSPELL_DOUBLE_API extern "C" __declspec(dllexport)

struct Hunhandle {
  std::vector<std::string> words;
  std::set<std::string> known;
  std::mutex mutex;
};

namespace {

std::wstring wideFromUtf8(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
  if (length <= 0) return {};
  std::wstring out(length, L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, -1, out.data(), length);
  out.resize(length - 1);
  return out;
}

// Dictionaries may be created on several threads at once.
std::mutex logMutex;

void record(const std::string& line) {
  std::lock_guard<std::mutex> lock(logMutex);
  std::wstring log = variable(L"LOOMRUN_TEST_HUNSPELL_LOG");
  if (!log.empty()) writeWhole(log, line + "\n", OPEN_ALWAYS);
}

bool oneStepApart(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a == b) return false;
  std::vector<std::size_t> differences;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) differences.push_back(i);
  }
  if (differences.size() == 1) return true;
  return differences.size() == 2 && differences[1] == differences[0] + 1 &&
         a[differences[0]] == b[differences[1]] && a[differences[1]] == b[differences[0]];
}

}  // namespace

HUNSPELL_DOUBLE_API Hunhandle* Hunspell_create(const char* affixPath, const char* wordListPath) {
  record(std::string("create(") + affixPath + "," + wordListPath + ")");
  std::string content;
  if (!readWhole(wideFromUtf8(wordListPath), content)) return nullptr;
  Hunhandle* handle = new Hunhandle();
  std::size_t start = content.find('\n');  // the first line holds the count
  while (start != std::string::npos && start < content.size()) {
    std::size_t end = content.find('\n', start + 1);
    std::string line = content.substr(start + 1, end == std::string::npos ? end : end - start - 1);
    line = line.substr(0, line.find_first_of("/\r"));
    if (!line.empty()) {
      handle->words.push_back(line);
      handle->known.insert(line);
    }
    start = end;
  }
  return handle;
}

HUNSPELL_DOUBLE_API void Hunspell_destroy(Hunhandle* handle) { delete handle; }

HUNSPELL_DOUBLE_API int Hunspell_spell(Hunhandle* handle, const char* word) {
  std::lock_guard<std::mutex> lock(handle->mutex);
  return handle->known.count(word) != 0 ? 1 : 0;
}

HUNSPELL_DOUBLE_API int Hunspell_suggest(Hunhandle* handle, char*** list, const char* word) {
  std::vector<std::string> found;
  for (const std::string& candidate : handle->words) {
    if (oneStepApart(candidate, word)) found.push_back(candidate);
  }
  *list = nullptr;
  if (found.empty()) return 0;
  *list = new char*[found.size()];
  for (std::size_t i = 0; i < found.size(); ++i) {
    (*list)[i] = new char[found[i].size() + 1];
    memcpy((*list)[i], found[i].c_str(), found[i].size() + 1);
  }
  return static_cast<int>(found.size());
}

HUNSPELL_DOUBLE_API void Hunspell_free_list(Hunhandle*, char*** list, int count) {
  if (*list == nullptr) return;
  for (int i = 0; i < count; ++i) delete[] (*list)[i];
  delete[] *list;
  *list = nullptr;
}

HUNSPELL_DOUBLE_API int Hunspell_add(Hunhandle* handle, const char* word) {
  std::lock_guard<std::mutex> lock(handle->mutex);
  handle->known.insert(word);
  return 0;
}
