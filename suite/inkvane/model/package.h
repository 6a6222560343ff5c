// The package layer: an OOXML package as a set of named parts (zip entries),
// their content types and relationships. Parts are kept as the bytes they
// were read with; only the parts the document layer parses are written
// back from their XML trees, so unknown parts survive a round trip untouched.
#ifndef INKVANE_MODEL_PACKAGE_H_
#define INKVANE_MODEL_PACKAGE_H_

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "status.h"

namespace inkvane::model {

// Limits against hostile input. A zip entry whose inflated size would pass
// `maxEntryBytes`, or a package whose parts together pass `maxTotalBytes`,
// is refused as damaged before it is inflated in full.
struct PackageLimits {
  std::uint64_t maxEntryBytes = 256ull << 20;
  std::uint64_t maxTotalBytes = 1024ull << 20;
  std::size_t maxEntries = 10000;
  std::uint64_t maxFileBytes = 1024ull << 20;  // the .docx file itself
};

struct Relationship {
  std::string id;      // "rId3"
  std::string type;    // full relationship type URI
  std::string target;  // as written (relative to the source part's folder unless external)
  bool external = false;
};

// Part names are zip entry names without a leading "/" ("word/document.xml").
class Package {
 public:
  // Reads a zip archive from memory. Fails (Damaged) on anything that is not
  // a readable zip within the limits; entries are read in full or not at all
  // (see damagedParts).

  static Status readZip(const std::string& bytes, Package& out,
                        const PackageLimits& limits = PackageLimits());
  // Writes every part, "[Content_Types].xml" first, deflated.
  Status writeZip(std::string& bytes) const;

  bool hasPart(const std::string& name) const;
  // Empty string when absent.
  const std::string& part(const std::string& name) const;
  void setPart(const std::string& name, std::string bytes);
  void removePart(const std::string& name);
  // Removes a part and what names it: the internal relationships that
  // target it (from every part and the package), its content-type override
  // and its own relationships part, so that the package names no part it
  // lacks.
  void removePartAndReferences(const std::string& name);
  // Names in zip order (first seen first; new parts at the end).
  std::vector<std::string> partNames() const;

  // Content type of a part from "[Content_Types].xml": an Override first,
  // then the Default for its extension; empty when none.
  std::string contentType(const std::string& partName) const;
  void setOverride(const std::string& partName, const std::string& contentType);
  void setDefault(const std::string& extension, const std::string& contentType);

  // Entries whose compressed data is damaged, in zip order: readZip leaves
  // them out (hasPart is false for them) and goes on with the others.
  const std::vector<std::string>& damagedParts() const { return damaged_; }

  // Relationships of a part ("" for the package itself, "_rels/.rels").
  std::vector<Relationship> relationships(const std::string& sourcePart) const;
  // The relationship of that id from a part; one with an empty id when none.
  Relationship relationship(const std::string& sourcePart, const std::string& id) const;

  // Adds a relationship and returns its new id ("rIdN", unused in that part).
  std::string addRelationship(const std::string& sourcePart, const std::string& type,
                              const std::string& target, bool external = false);
  // The part a relationship target names, resolved against the source's folder.
  static std::string resolveTarget(const std::string& sourcePart, const std::string& target);
  // The name of the ".rels" part of a source part.
  static std::string relationshipsPartName(const std::string& sourcePart);
  // A target for `partName` written relative to the folder of `sourcePart`.
  static std::string relativeTarget(const std::string& sourcePart, const std::string& partName);

 private:
  void parseContentTypes() const;
  std::string contentTypesXml() const;
  std::vector<Relationship>& parsedRelationships(const std::string& sourcePart) const;
  std::string relationshipsXml(const std::string& sourcePart) const;

  std::vector<std::string> order_;
  std::vector<std::string> damaged_;
  std::map<std::string, std::string> parts_;
  // Parsed forms, filled on first use; dirty ones are written on save.
  mutable bool contentTypesParsed_ = false;
  bool contentTypesDirty_ = false;
  std::map<std::string, bool> relationshipsDirty_;
  mutable std::map<std::string, std::string> defaults_;   // extension -> type
  mutable std::map<std::string, std::string> overrides_;  // part name -> type
  mutable std::map<std::string, std::vector<Relationship>> relationships_;
};

}  // namespace inkvane::model

#endif  // INKVANE_MODEL_PACKAGE_H_
