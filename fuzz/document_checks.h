// What the document fuzz targets do with every document they manage to
// read: walk all of it through the model's handles, export its text, save
// it, and require that the saved package opens again with the same text.
// Also a small zip writer, so that a target can take its input as a list
// of parts and reach the XML readers past the zip's checksums.
#ifndef LOOMRUN_FUZZ_DOCUMENT_CHECKS_H_
#define LOOMRUN_FUZZ_DOCUMENT_CHECKS_H_

#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "document.h"

namespace fuzzing {

// Ends the run as a finding, naming the broken expectation.
inline void requireAt(bool condition, const char* what, int line) {
  if (condition) return;
  std::fprintf(stderr, "expectation failed at line %d: %s\n", line, what);
  std::abort();
}
#define FUZZ_REQUIRE(condition) ::fuzzing::requireAt((condition), #condition, __LINE__)

inline void walkContent(const inkvane::model::Content& content, int depth);

inline void walkElement(const inkvane::model::Element& element, int depth) {
  using inkvane::model::ElementKind;
  FUZZ_REQUIRE(depth < 10000);
  switch (element.kind()) {
    case ElementKind::Paragraph: {
      inkvane::model::Paragraph paragraph = element.asParagraph();
      (void)paragraph.text();
      (void)paragraph.styleId();
      (void)paragraph.numbering();
      (void)paragraph.bookmarkNames();
      for (const inkvane::model::Run& run : paragraph.runs()) {
        inkvane::model::TextProperties properties = run.textProperties();
        (void)properties.bold();
        (void)properties.fontSize();
        (void)properties.color();
        (void)properties.fontFamily();
      }
      (void)paragraph.inlineElements();
      break;
    }
    case ElementKind::Table: {
      inkvane::model::Table table = element.asTable();
      (void)table.columnCount();
      for (const inkvane::model::TableRow& row : table.rows()) {
        for (const inkvane::model::TableCell& cell : row.cells()) {
          (void)cell.gridSpan();
          (void)cell.verticalMerge();
          (void)cell.backgroundColor();
          walkContent(cell.content(), depth + 1);
        }
      }
      break;
    }
    default:
      break;
  }
}

inline void walkContent(const inkvane::model::Content& content, int depth) {
  for (const inkvane::model::Element& element : content.elements()) walkElement(element, depth);
}

inline void walkDocument(const inkvane::model::Document& document) {
  walkContent(document.body(), 0);
  for (const inkvane::model::Section& section : document.sections()) {
    for (const char* type : {"default", "first", "even"}) {
      walkContent(section.header(type, false), 0);
      walkContent(section.footer(type, false), 0);
    }
  }
  for (const inkvane::model::Style& style : document.styles()) {
    (void)style.name();
    (void)style.basedOn().name();
  }
  (void)document.bookmarkNames();
}

// The text's lines without the empty ones: saving gives an empty table
// cell the paragraph every cell must hold, which adds an empty line.
inline std::string nonEmptyLines(const std::string& text) {
  std::string lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) {
      lines.append(text, start, end - start);
      lines += '\n';
    }
    start = end + 1;
  }
  return lines;
}

// Walks the document, saves it, and requires the saved bytes to open as a
// document with the same plain text.
inline void checkReadDocument(const inkvane::model::Document& document) {
  FUZZ_REQUIRE(document.isOpen());
  walkDocument(document);
  std::string text = document.plainText();
  std::string saved;
  inkvane::Status result = document.saveBytes(saved);
  FUZZ_REQUIRE(result.isOk());
  inkvane::model::Document reopened;
  result = inkvane::model::Document::openBytes(saved, reopened);
  FUZZ_REQUIRE(result.isOk());
  FUZZ_REQUIRE(nonEmptyLines(reopened.plainText()) == nonEmptyLines(text));
}

struct Part {
  std::string name;
  std::string content;
};

// "=== name\n" starts each part; the lines up to the next such line are
// its content.
inline std::vector<Part> splitParts(std::string_view input) {
  std::vector<Part> parts;
  constexpr std::string_view kMarker = "=== ";
  std::size_t at = input.find(kMarker);
  while (at != std::string_view::npos) {
    std::size_t nameEnd = input.find('\n', at);
    if (nameEnd == std::string_view::npos) break;
    Part part;
    part.name = std::string(input.substr(at + kMarker.size(), nameEnd - at - kMarker.size()));
    std::size_t next = input.find("\n=== ", nameEnd);
    std::size_t end = next == std::string_view::npos ? input.size() : next;
    part.content = std::string(input.substr(nameEnd + 1, end - nameEnd - 1));
    parts.push_back(std::move(part));
    at = next == std::string_view::npos ? next : next + 1;
  }
  return parts;
}

// The parts as a zip of stored entries; empty when libzip refuses one.
// Not the package layer's writer: it deflates every part, which cuts
// the docx and odt targets to about a quarter of their executions.
inline std::string zipParts(const std::vector<Part>& parts) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  if (buffer == nullptr) return {};
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    zip_source_free(buffer);
    return {};
  }
  zip_source_keep(buffer);
  for (const Part& part : parts) {
    zip_source_t* data = zip_source_buffer(archive, part.content.data(), part.content.size(), 0);
    if (data == nullptr) continue;
    zip_int64_t index = zip_file_add(archive, part.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(data);
      continue;
    }
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  std::string bytes;
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    zip_source_free(buffer);
    return {};
  }
  if (zip_source_open(buffer) == 0) {
    char block[8192];
    zip_int64_t count = 0;
    while ((count = zip_source_read(buffer, block, sizeof block)) > 0) bytes.append(block, static_cast<std::size_t>(count));
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return bytes;
}

// A zip as given ("PK" first), else a zip made of the listed parts.
inline std::string packageBytes(std::string_view input) {
  if (input.substr(0, 2) == "PK") return std::string(input);
  return zipParts(splitParts(input));
}

}  // namespace fuzzing

#endif  // LOOMRUN_FUZZ_DOCUMENT_CHECKS_H_
