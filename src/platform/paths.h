// The running executable, path syntax, the temporary directory and the
// process id.
#ifndef LOOMRUN_PLATFORM_PATHS_H_
#define LOOMRUN_PLATFORM_PATHS_H_

#include <string>
#include <string_view>

namespace loomrun {

#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
inline constexpr char16_t kPathListSeparator = u';';
inline constexpr std::u16string_view kExecutableSuffix = u".exe";
#else
inline constexpr char16_t kPathSeparator = u'/';
inline constexpr char16_t kPathListSeparator = u':';
inline constexpr std::u16string_view kExecutableSuffix = u"";
#endif

// Full path of the running executable; empty when it cannot be read (on
// Windows: read into 260 characters, as GetModuleFileNameW does).
std::u16string moduleFileName();

// Full path of `path` relative to the current directory, "." and ".."
// resolved. False when the call fails or (Windows) the result does not fit
// in 260 characters with its terminator; `result` is then untouched.
bool fullPathName(std::u16string_view path, std::u16string& result);

// The path a process whose current directory is `directory` opens for
// `path`: `path` itself when it is absolute (Windows: a drive and a
// separator, or two separators; a lone leading separator takes the
// directory's drive), else the two joined by a separator.
std::u16string pathFromDirectory(const std::u16string& directory, const std::u16string& path);

// The system's temporary directory, ending with a separator (as
// GetTempPathW reports it); empty when it cannot be obtained.
std::u16string temporaryDirectory();

// Whether other users' processes make files in temporaryDirectory() too
// (POSIX: /tmp is everyone's); false where each user has their own
// (Windows).
bool temporaryDirectoryShared();

// The id of the running process.
unsigned long processId();

}  // namespace loomrun

#endif  // LOOMRUN_PLATFORM_PATHS_H_
