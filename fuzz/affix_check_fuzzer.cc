// affixTablesAreWhole over an arbitrary affix file: beyond not crashing and
// taking time in proportion to the file, the verdict does not change with a
// byte-order mark in front, CR LF line ends, or a comment line appended.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "spell/affix_check.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string content(reinterpret_cast<const char*>(data), size);
  bool whole = loomrun::affixTablesAreWhole(content);

  if (content.rfind("\xEF\xBB\xBF", 0) != 0) {
    require(loomrun::affixTablesAreWhole("\xEF\xBB\xBF" + content) == whole);
  }
  if (content.find('\r') == std::string::npos) {
    std::string crLf;
    for (char c : content) {
      if (c == '\n') crLf += '\r';
      crLf += c;
    }
    require(loomrun::affixTablesAreWhole(crLf) == whole);
  }
  require(loomrun::affixTablesAreWhole(content + "\n# end\n") == whole);

  return 0;
}
