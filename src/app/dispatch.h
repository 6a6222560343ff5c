// One invocation from the parsed-out argument list to the exit status:
// start-up, preparation, mode selection and the selected mode's body.
#ifndef LOOMRUN_APP_DISPATCH_H_
#define LOOMRUN_APP_DISPATCH_H_

#include <string>
#include <vector>

#include "host/host.h"

namespace loomrun {

// arguments[0] is the invocation name. No argument besides it prints the
// usage and touches nothing; an unknown option ends the run before the
// installation is looked up or anything is prepared.
int runInvocation(const std::vector<std::u16string>& arguments, Host& host);

}  // namespace loomrun

#endif  // LOOMRUN_APP_DISPATCH_H_
