// Time of the document check of JSON mode on one file: the parse into a
// positioned tree and the walk against the document schema. That parse is
// also the run's syntax check, so the plain syntax check it replaces is
// timed too. Prints the best of N runs of each, "<check seconds> <syntax
// check seconds> <warnings>", for bench/json_docx_bench.py to read.
//
//   json_schema_check_bench <file.json> [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jsondoc/json_tree.h"
#include "jsondoc/schema_check.h"
#include "platform/file_system.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <file.json> [runs]\n", argv[0]);
    return 1;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string text;
  if (!loomrun::systemFileSystem().readFile(loomrun::fromUtf8(argv[1]), text)) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  loomrun::checkDocumentJson(loomrun::JsonTree());  // the schema is compiled once per process
  double best = 1e30;
  double bestSyntax = 1e30;
  std::size_t warnings = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    loomrun::JsonTree tree;
    loomrun::parseJsonTree(text, tree);
    warnings = loomrun::checkDocumentJson(tree).size();
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < best) best = elapsed.count();
    start = std::chrono::steady_clock::now();
    if (!loomrun::checkJsonText(text).wellFormed) return 1;
    elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < bestSyntax) bestSyntax = elapsed.count();
  }
  std::printf("%.6f %.6f %zu\n", best, bestSyntax, warnings);
  return 0;
}
