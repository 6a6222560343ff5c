// A stand-in converter for end-to-end tests. It appends one record to the
// file named by LOOMRUN_RECORD_FILE: its current directory, PATH and every
// argument, each ended by a NUL byte, then a newline; and it exits with the
// status in LOOMRUN_RECORD_EXIT (0 when unset). Exiting with 0 it writes one
// line to its last argument, the output, as a converter that succeeds does.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

int main(int argc, char** argv) {
  std::string record;
  char directory[PATH_MAX];
  record += getcwd(directory, sizeof directory) != nullptr ? directory : "?";
  record += '\0';
  const char* path = getenv("PATH");
  record += path != nullptr ? path : "";
  record += '\0';
  for (int index = 0; index < argc; ++index) {
    record += argv[index];
    record += '\0';
  }
  record += '\n';
  if (const char* file = getenv("LOOMRUN_RECORD_FILE")) {
    if (FILE* out = fopen(file, "ab")) {
      fwrite(record.data(), 1, record.size(), out);
      fclose(out);
    }
  }
  const char* status = getenv("LOOMRUN_RECORD_EXIT");
  int exitStatus = status != nullptr ? atoi(status) : 0;
  if (exitStatus == 0 && argc > 2) {
    if (FILE* out = fopen(argv[argc - 1], "wb")) {
      fputs("converted by the recording converter\n", out);
      fclose(out);
    }
  }
  fputs("recording converter ran\n", stderr);
  return exitStatus;
}
