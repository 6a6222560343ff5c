// What a mode body works through: the file system, child processes, the
// console, the engine and the spell-check library. The entry point hands
// the real ones to the modes; tests hand fakes.
#ifndef LOOMRUN_APP_HOST_H_
#define LOOMRUN_APP_HOST_H_

namespace loomrun {

class Console;
class Engine;
class FileSystem;
class ProcessRunner;
class SpellLibrary;

struct Host {
  FileSystem& fileSystem;
  ProcessRunner& processRunner;
  Console& console;
  Engine& engine;
  SpellLibrary& spellLibrary;
};

}  // namespace loomrun

#endif  // LOOMRUN_APP_HOST_H_
