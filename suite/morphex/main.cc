/*
 * Runs one conversion from the command line, with messages on standard error.
 */
#include <iostream>
#include <string>
#include <vector>

#include "morphex.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return morphex::runMorphex(arguments, std::cerr);
}
