// The text to be checked, read from a file and cut into lines.
#ifndef LOOMRUN_SPELL_TEXT_LINES_H_
#define LOOMRUN_SPELL_TEXT_LINES_H_

#include <string>
#include <string_view>
#include <vector>

namespace loomrun {

class FileSystem;

// FF FE starts UTF-16LE (NUL code units kept, a last odd byte dropped);
// EF BB BF starts UTF-8; anything else is UTF-8 from the first byte. UTF-8
// ends at the first zero byte. The byte-order mark is not part of the text.
std::u16string decodeText(std::string_view bytes);

// Cut at every LF, one CR removed from the end of each piece; a last piece
// after the final LF is a line only when non-empty. "" gives no lines.
std::vector<std::u16string> splitTextLines(std::u16string_view text);

// The whole file decoded and split; an unreadable file gives no lines.
std::vector<std::u16string> readTextLines(const std::u16string& path, FileSystem& fileSystem);

}  // namespace loomrun

#endif  // LOOMRUN_SPELL_TEXT_LINES_H_
