/* An engine library that exports only Inkvane_Initialize, so that callers'
 * handling of a missing function can be tested. */
#include <stdio.h>

__attribute__((visibility("default"))) void Inkvane_Initialize(const void* workDirectory) {
  (void)workDirectory;
  fputs("partial engine initialised\n", stderr);
}
