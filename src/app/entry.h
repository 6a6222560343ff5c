// The program's entry point: start-up, mode selection and dispatch.
#ifndef LOOMRUN_APP_ENTRY_H_
#define LOOMRUN_APP_ENTRY_H_

#include <string>
#include <vector>

namespace loomrun {

// Arguments arrive as UTF-16 on Windows and as UTF-8 elsewhere.
#ifdef _WIN32
int runMain(int argc, wchar_t** argv);
#else
int runMain(int argc, char** argv);
#endif

// The invocation on the real machine, whatever the platform's form of the
// arguments: the process-wide settings, then runInvocation with the real
// Host.
int runOnThisMachine(const std::vector<std::u16string>& arguments);

}  // namespace loomrun

#endif  // LOOMRUN_APP_ENTRY_H_
