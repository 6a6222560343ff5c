// The fixture of a mode's tests: the fakes of FakeHost and the options of a
// run started from /exe that works in /work.
#ifndef LOOMRUN_TESTING_MODE_TEST_H_
#define LOOMRUN_TESTING_MODE_TEST_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run_options.h"
#include "testing/fake_host.h"

namespace loomrun {

class ModeTest : public ::testing::Test, protected FakeHost {
 protected:
  using Calls = std::vector<std::string>;

  ModeTest() {
    options.exeDirectory = u"/exe";
    options.preparedDirectory = u"/exe";
    options.workDirectory = u"/work";
  }

  RunOptions options;
};

}  // namespace loomrun

#endif  // LOOMRUN_TESTING_MODE_TEST_H_
