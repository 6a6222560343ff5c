// readIgnoreEntries over an arbitrary list file, then one add or delete on
// it through the ignore commands: read back, the list must be the old one
// with the word appended or its first occurrence removed, nothing else
// changed. The input is the word, a line feed, then the file's content.
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/run_options.h"
#include "modes/modes.h"
#include "platform/text.h"
#include "spell/ignore_list.h"
#include "testing/fake_host.h"

namespace {

using namespace loomrun;

void require(bool condition) {
  if (!condition) std::abort();
}

// The list's path: its lock file lies in a real scratch folder.
const std::u16string& listPath() {
  static const std::u16string path = [] {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("loomrun-ignore-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return fromUtf8((folder / "grammar_ignore.txt").string());
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t split = input.find('\n');
  if (split == std::string_view::npos) return 0;
  std::string_view wordBytes = input.substr(0, split);
  std::string content(input.substr(split + 1));

  FakeHost fake;
  fake.files.addFile(listPath(), content);
  std::vector<std::string> before = readIgnoreEntries(listPath(), fake.files);
  for (const std::string& entry : before) {
    require(!entry.empty() && entry.size() <= 511);
    require(entry.back() != '\n' && entry.back() != '\r');
  }

  RunOptions options;
  options.ignoreListPath = listPath();
  options.ignoreWord = fromUtf8(wordBytes);
  std::string word = toUtf8(options.ignoreWord);
  bool adding = !wordBytes.empty() && (static_cast<unsigned char>(wordBytes[0]) & 1) != 0;
  // A word the list cannot hold is refused and nothing changes.
  bool storable = options.ignoreWord.find(u'\0') == std::u16string::npos &&
                  word.find_first_of("\r\n") == std::string::npos && word.size() <= 511;
  int status = adding ? runIgnoreAddMode(options, fake.host) : runIgnoreDelMode(options, fake.host);
  require(status == (storable ? 0 : 1));
  std::vector<std::string> after = readIgnoreEntries(listPath(), fake.files);

  std::vector<std::string> expected = before;
  auto found = std::find(expected.begin(), expected.end(), word);
  if (storable && adding) {
    // The empty word is written as an empty line, which readers skip.
    if (found == expected.end() && !word.empty()) expected.push_back(word);
  } else if (storable) {
    if (found != expected.end()) expected.erase(found);
  }
  require(after == expected);
  return 0;
}
