// Writes the blank documents of the installation's converter/empty folder:
// new.docx from the engine's bundled template, and an empty new.txt.
//
//     inkvane_make_blank <folder>
#include <cstdio>
#include <fstream>
#include <string>

#include "document.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 1;
  }
  const std::string folder = argv[1];
  inkvane::model::Document document;
  inkvane::Status created = inkvane::model::Document::create(document);
  if (!created) {
    std::fprintf(stderr, "cannot create the blank document: %s\n", created.message.c_str());
    return 1;
  }
  inkvane::Status saved = document.save(folder + "/new.docx");
  if (!saved) {
    std::fprintf(stderr, "%s\n", saved.message.c_str());
    return 1;
  }
  std::ofstream text(folder + "/new.txt", std::ios::binary | std::ios::trunc);
  if (!text) {
    std::fprintf(stderr, "cannot write %s/new.txt\n", folder.c_str());
    return 1;
  }
  return 0;
}
