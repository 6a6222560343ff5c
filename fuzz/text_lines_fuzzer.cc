// readTextLines over an arbitrary file, then checkWords on fake
// dictionaries: the records of the parallel check must equal those of the
// one-at-a-time check, and each must name its word where it stands. The
// first byte picks the dictionaries and the threads; the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "spell/text_lines.h"
#include "spell/word_check.h"
#include "testing/fake_dictionary.h"
#include "testing/virtual_file_system.h"

namespace {

using namespace loomrun;

// The words cover apostrophes inside and at the end ("it's", "dogs'") and single letters, so that
// short or punctuated input can hit a known word.
const std::set<std::string> kEnglish = {"a", "I", "the", "hello", "world", "it's", "dogs'", "e", "mail"};
// None of these misspellings is in kEnglish. "x" suggests one empty string, so an empty suggestion
// also goes through both checks.
const std::map<std::string, std::vector<std::string>> kEnglishSuggestions = {
    {"wrld", {"world", "weld"}}, {"teh", {"the"}}, {"x", {""}}};
const std::set<std::string> kRussian = {"\xD0\xB4\xD0\xB0", "\xD0\xBC\xD0\xB8\xD1\x80"};  // да, мир
const std::map<std::string, std::vector<std::string>> kRussianSuggestions = {
    {"\xD0\xBC\xD0\xB8\xD1\x80\xD1\x8B", {"\xD0\xBC\xD0\xB8\xD1\x80"}}};

// Aborting rather than using assert keeps the checks in builds that define NDEBUG, and the fuzzer
// reports the abort as a crash.
void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no first byte to read. An input of one byte is valid and gives an empty
  // file.
  if (size == 0) return 0;
  unsigned choice = data[0];
  std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);

  VirtualFileSystem files;
  files.addFile(u"/t/text.txt", content);
  std::vector<std::u16string> lines = readTextLines(u"/t/text.txt", files);
  for (const std::u16string& line : lines) {
    require(line.find(u'\n') == std::u16string::npos);
  }

  // Bit 0 adds the second dictionary, bit 1 sets skipCyrillic, bit 2 supplies the worker factories
  // and bits 5 to 7 give 1 to 8 cores. For example 0x65 has bits 0 and 2 set and 0x65 >> 5 is 3,
  // so it runs both dictionaries with 4 cores.
  bool withCyrillic = (choice & 1) != 0;
  bool skipCyrillic = (choice & 2) != 0;
  FakeDictionary primary(kEnglish, kEnglishSuggestions);
  FakeDictionary cyrillic(kRussian, kRussianSuggestions);
  std::vector<SpellError> single =
      checkWordsOneAtATime(lines, primary, withCyrillic ? &cyrillic : nullptr, skipCyrillic);

  // The second check gets its own dictionary objects, so nothing the first one did to its pair can
  // make the results agree or differ.
  FakeDictionary primaryAgain(kEnglish, kEnglishSuggestions);
  FakeDictionary cyrillicAgain(kRussian, kRussianSuggestions);
  SuggestionWorkers workers;
  if ((choice & 4) != 0) {
    // Each call builds a new dictionary, so no two callers share an object. Without bit 2 the
    // workers keep their default state.
    workers.makePrimary = [] { return std::make_unique<FakeDictionary>(kEnglish, kEnglishSuggestions); };
    workers.makeCyrillic = [] { return std::make_unique<FakeDictionary>(kRussian, kRussianSuggestions); };
    workers.cores = 1 + (choice >> 5);
  }
  std::vector<SpellError> parallel = checkWords(
      lines, primaryAgain, withCyrillic ? &cyrillicAgain : nullptr, skipCyrillic, workers);
  require(parallel == single);

  // Checking one list is enough, since the two were just required to be equal.
  for (const SpellError& error : single) {
    // Lines and columns count from 1. The lower bound is tested first, so the cast and the
    // subtraction below cannot wrap.
    require(error.line >= 1 && static_cast<std::size_t>(error.line) <= lines.size());
    const std::u16string& line = lines[error.line - 1];
    require(error.col >= 1 && static_cast<std::size_t>(error.col) <= line.size());
    // The record holds the word as UTF-8, while the column counts UTF-16 units of the line, so the
    // word is converted before comparing.
    std::u16string word = fromUtf8(error.word);
    require(line.compare(error.col - 1, word.size(), word) == 0);
    require(isWordLetter(word.front()));
  }
  return 0;
}
