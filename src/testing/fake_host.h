// A Host over fakes of everything a mode reaches: a virtual file system, a
// fake process runner, a recording console, a fake system, a fake engine
// and a fake spell-check library, each reachable by name for setting up and
// checking.
#ifndef LOOMRUN_TESTING_FAKE_HOST_H_
#define LOOMRUN_TESTING_FAKE_HOST_H_

#include "host/host.h"
#include "platform/console.h"
#include "testing/fake_dictionary.h"
#include "testing/fake_engine.h"
#include "testing/fake_process_runner.h"
#include "testing/fake_system.h"
#include "testing/virtual_file_system.h"

namespace loomrun {

struct FakeHost {
  // The temporary directory exists, as on a real machine.
  FakeHost() : host{files, runner, console, system, engine, spell} {
    files.addDirectory(system.temporary.substr(0, system.temporary.size() - 1));
  }
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  VirtualFileSystem files;
  FakeProcessRunner runner;
  RecordingConsole console;
  FakeSystem system;
  FakeEngine engine;
  FakeSpellLibrary spell;
  Host host;  // refers to the fakes above
};

}  // namespace loomrun

#endif  // LOOMRUN_TESTING_FAKE_HOST_H_
