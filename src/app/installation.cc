#include "app/installation.h"

#include "app/paths.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {

std::u16string defaultEditorPath() {
#ifdef _WIN32
  return u"C:\\Program Files\\Quillmark\\Editors";
#else
  std::u16string configured = fromUtf8(LOOMRUN_DEFAULT_EDITOR_PATH);
  if (!configured.empty() && configured[0] == kPathSeparator) return configured;
  std::u16string joined = exeDirectory() + kPathSeparator + configured;
  std::u16string normalised;
  if (fullPathName(joined, normalised)) {
    // Keep the configured form's lack of a trailing separator.
    while (normalised.size() > 1 && normalised.back() == kPathSeparator) normalised.pop_back();
    return normalised;
  }
  return joined;
#endif
}

void resolveEditorPath(RunOptions& options, const std::u16string& recordedPath,
                       const std::u16string& defaultPath) {
  if (!options.editorPathGiven) {
    options.editorPath = recordedPath;
    if (options.editorPath.empty()) options.editorPath = defaultPath;
  }
  while (!options.editorPath.empty() && options.editorPath.back() == kPathSeparator) {
    options.editorPath.pop_back();
  }
}

void resolveEditorPath(RunOptions& options) {
  if (options.editorPathGiven) {
    resolveEditorPath(options, {}, {});
  } else {
    resolveEditorPath(options, readInstallationPath(), defaultEditorPath());
  }
}

std::u16string converterDirectory(const std::u16string& editorPath) {
  return editorPath + kPathSeparator + u"converter";
}

std::u16string extendedSearchPath(const std::u16string& editorPath, const std::u16string& oldPath) {
#ifdef _WIN32
  return converterDirectory(editorPath) + kPathListSeparator + editorPath + kPathListSeparator +
         oldPath;
#else
  // An empty entry would put the current directory on the children's search
  // path, so an empty editor path or an unset or empty PATH adds none.
  std::u16string value = converterDirectory(editorPath);
  for (const std::u16string* entry : {&editorPath, &oldPath}) {
    if (entry->empty()) continue;
    value += kPathListSeparator;
    value += *entry;
  }
  return value;
#endif
}

void extendSearchPath(const std::u16string& editorPath) {
  std::u16string oldPath = getEnvironmentVariable(u"PATH").value_or(u"");
  setEnvironmentVariable(u"PATH", extendedSearchPath(editorPath, oldPath));
}

}  // namespace loomrun
