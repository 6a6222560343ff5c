/*
 * Works out where the suite is installed, where the tool may keep its own files, and which PATH
 * its children get. The editor path is settled first, from the option, the recorded path or the
 * default; the search path is then built from whichever editor path the caller passes. No state is
 * kept here: the lasting effects are the directories made for the per-user files and the PATH set
 * through System.
 */
#include "app/installation.h"

#include "host/decimal.h"
#include "host/file_names.h"
#include "host/host.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "workdir/engine_config.h"

namespace loomrun {

std::u16string defaultEditorPath(const std::u16string& exeDirectory) {
#ifdef _WIN32
  (void)exeDirectory;
  return u"C:\\Program Files\\Quillmark\\Editors";
#else
  std::u16string configured = fromUtf8(LOOMRUN_DEFAULT_EDITOR_PATH);
  if (!configured.empty() && configured[0] == kPathSeparator) return configured;
  // With the executable in /opt/bin, a setting of "../suite" is joined to "/opt/bin/../suite" and
  // normalised to "/opt/suite". An empty setting counts as relative and gives the executable's
  // directory itself.
  std::u16string joined = exeDirectory + kPathSeparator + configured;
  std::u16string normalised;
  if (fullPathName(joined, normalised)) {
    // Keep the configured form's lack of a trailing separator.
    while (normalised.size() > 1 && normalised.back() == kPathSeparator) normalised.pop_back();
    return normalised;
  }
  // Without a normalised form the joined path still names the same place, ".." included.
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
  // The root trims to nothing here: "/" becomes empty, whereas defaultEditorPath keeps its last
  // character.
  while (!options.editorPath.empty() && options.editorPath.back() == kPathSeparator) {
    options.editorPath.pop_back();
  }
}

#ifndef _WIN32
namespace {

// A writable directory is not enough, because an existing read-only file in it could not be
// rewritten in place. A missing file is no obstacle.
bool mayKeepFilesIn(const std::u16string& directory, Host& host) {
  if (!host.system.writable(directory)) return false;
  for (std::u16string_view name : {kEngineConfigFileName, kIgnoreListFileName}) {
    std::u16string path = directory + kPathSeparator + std::u16string(name);
    if (host.fileSystem.exists(path) && !host.system.writable(path)) return false;
  }
  return true;
}

// `name` inside `directory`, with one separator between them.
std::u16string inside(std::u16string directory, std::u16string_view name) {
  while (!directory.empty() && directory.back() == kPathSeparator) directory.pop_back();
  return directory + kPathSeparator + std::u16string(name);
}

// The base directory rules: a relative value is no value.
std::u16string stateHome(System& system) {
  std::u16string variable = system.environmentVariable(u"XDG_STATE_HOME").value_or(u"");
  if (!variable.empty() && variable[0] == kPathSeparator) return variable;
  std::u16string home = system.homeDirectory();
  // An empty result tells choosePreparedDirectory that there is no per-user place.
  if (home.empty() || home[0] != kPathSeparator) return {};
  return inside(inside(home, u".local"), u"state");
}

// Every missing level from the root down; a level another run made in the
// meantime counts as made.
bool makeDirectories(const std::u16string& path, FileSystem& fileSystem, unsigned long& error) {
  // The search starts at 1 so that the leading separator yields no empty level. "/home/u/.local"
  // is taken as "/home", "/home/u", then the whole path, where `end` is npos.
  for (std::size_t end = path.find(kPathSeparator, 1);; end = path.find(kPathSeparator, end + 1)) {
    std::u16string level = path.substr(0, end);
    if (!fileSystem.exists(level) && !fileSystem.createPrivateDirectory(level, error) &&
        !fileSystem.exists(level)) {
      return false;
    }
    if (end == std::u16string::npos) return true;
  }
}

}  // namespace
#endif

std::u16string choosePreparedDirectory(const std::u16string& exeDirectory, Host& host) {
#ifdef _WIN32
  (void)host;
  return exeDirectory;
#else
  // Tested first, so that no per-user directory is made when the executable's own will do.
  if (mayKeepFilesIn(exeDirectory, host)) return exeDirectory;
  std::u16string base = stateHome(host.system);
  if (base.empty()) {
    host.console.writeError(u"[setup] no home directory for the per-user files; keeping them in " +
                            exeDirectory + u"\n");
    return exeDirectory;
  }
  std::u16string directory = inside(base, u"loomrun");
  unsigned long error = 0;
  if (!makeDirectories(directory, host.fileSystem, error)) {
    host.console.writeError(u"[setup] cannot create " + directory + u" (error " +
                            decimalText(error) + u")\n");
    return exeDirectory;
  }
  return directory;
#endif
}

std::u16string extendedSearchPath(const std::u16string& editorPath, const std::u16string& oldPath) {
#ifdef _WIN32
  return converterDirectory(editorPath) + kPathListSeparator + editorPath + kPathListSeparator +
         oldPath;
#else
  // An empty entry would put the current directory on the children's search
  // path, so an empty editor path or an unset or empty PATH adds none.
  std::u16string value = converterDirectory(editorPath);
  // "/s" with an old value of "old" gives "/s/converter:/s:old".
  for (const std::u16string* entry : {&editorPath, &oldPath}) {
    if (entry->empty()) continue;
    value += kPathListSeparator;
    value += *entry;
  }
  return value;
#endif
}

void extendSearchPath(const std::u16string& editorPath, System& system) {
  // Nothing marks a PATH as already extended: a second call puts both directories in front again.
  std::u16string oldPath = system.environmentVariable(u"PATH").value_or(u"");
  system.setEnvironmentVariable(u"PATH", extendedSearchPath(editorPath, oldPath));
}

}  // namespace loomrun
