/*
 * Passes the process arguments to runMain and returns its exit status.
 */
#include "app/entry.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return loomrun::runMain(argc, argv); }
#else
int main(int argc, char** argv) { return loomrun::runMain(argc, argv); }
#endif
