#include "app/installation.h"

#include "host/file_names.h"
#include "host/host.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace loomrun {

std::u16string defaultEditorPath(const std::u16string& exeDirectory) {
#ifdef _WIN32
  (void)exeDirectory;
  return u"C:\\Program Files\\Quillmark\\Editors";
#else
  std::u16string configured = fromUtf8(LOOMRUN_DEFAULT_EDITOR_PATH);
  if (!configured.empty() && configured[0] == kPathSeparator) return configured;
  std::u16string joined = exeDirectory + kPathSeparator + configured;
  std::u16string normalised;
  if (fullPathName(joined, normalised)) {
    // Keep the configured form's lack of a trailing separator.
    while (normalised.size() > 1 && normalised.back() == kPathSeparator) normalised.pop_back();
    return normalised;
  }
  return joined;
#endif
}

std::u16string recordedInstallationPath(System& system) {
#ifdef _WIN32
  return system.registryValue(u"SOFTWARE\\Quillmark\\Editors", u"AppPath");
#else
  return system.environmentVariable(u"QUILLMARK_EDITORS_PATH").value_or(u"");
#endif
}

void resolveEditorPath(RunOptions& options, System& system) {
  if (!options.editorPathGiven) {
    options.editorPath = recordedInstallationPath(system);
    if (options.editorPath.empty()) options.editorPath = options.defaultEditorPath;
  }
  while (!options.editorPath.empty() && options.editorPath.back() == kPathSeparator) {
    options.editorPath.pop_back();
  }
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

void extendSearchPath(const std::u16string& editorPath, System& system) {
  std::u16string oldPath = system.environmentVariable(u"PATH").value_or(u"");
  system.setEnvironmentVariable(u"PATH", extendedSearchPath(editorPath, oldPath));
}

}  // namespace loomrun
