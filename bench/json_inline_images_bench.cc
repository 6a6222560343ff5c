// Throughput of inlineImages on one large picture: the JSON text names the
// file by its absolute path, and the whole rewrite (read, Base64, copy) is
// timed. Prints the best of N runs, "<seconds> <rewritten text's bytes>",
// for bench/json_inline_images_bench.py to read.
//
//   json_inline_images_bench <file> [runs]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "jsondoc/image_inlining.h"
#include "platform/console.h"
#include "platform/file_system.h"

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] != '/') {
    std::fprintf(stderr, "usage: %s <absolute path of a file> [runs]\n", argv[0]);
    return 1;
  }
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string text = std::string("{\"content\": [{\"type\": \"image\", \"src\": \"") + argv[1] +
                     "\", \"width\": 10}]}";
  loomrun::RecordingConsole console;  // one short line per run
  double best = 1e30;
  std::size_t outputSize = 0;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    std::string out = loomrun::inlineImages(text, loomrun::systemFileSystem(), console);
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (elapsed.count() < best) best = elapsed.count();
    outputSize = out.size();
  }
  std::printf("%.6f %zu\n", best, outputSize);
  return 0;
}
