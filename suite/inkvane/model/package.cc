#include "package.h"

#include <zip.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>

#include <pugixml.hpp>

#include "ascii.h"
#include "markup.h"
#include "xml.h"

namespace inkvane::model {

namespace {

const char kContentTypesPart[] = "[Content_Types].xml";

std::string folderOf(const std::string& partName) {
  const std::size_t slash = partName.rfind('/');
  return slash == std::string::npos ? std::string() : partName.substr(0, slash + 1);
}

std::string escapeAttribute(const std::string& raw) { return escapedMarkup(xml::clean(raw)); }

// Close libzip's handles on every path, a thrown std::bad_alloc's too.
struct ZipCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct ZipSourceFreer {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ZipErrorFinisher {
  void operator()(zip_error_t* error) const { zip_error_fini(error); }
};

}  // namespace

Status Package::readZip(const std::string& bytes, Package& out, const PackageLimits& limits) {
  out = Package();
  if (bytes.size() < 22) return Status::failure(StatusCode::Damaged, "not a zip archive (too short)");
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return Status::failure(StatusCode::Damaged, "cannot read the zip archive");
  }
  zip_t* raw = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!raw) {
    zip_source_free(source);
    // The error's text is its own, and goes even when the message cannot be made.
    const std::unique_ptr<zip_error_t, ZipErrorFinisher> finished(&error);
    return Status::failure(StatusCode::Damaged,
                           std::string("not a readable zip archive: ") + zip_error_strerror(&error));
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, ZipCloser> archive(raw);

  const zip_int64_t count = zip_get_num_entries(raw, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries) {
    return Status::failure(StatusCode::Damaged, "the zip archive has too many entries");
  }
  std::uint64_t total = 0;
  for (zip_int64_t index = 0; index < count; ++index) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(raw, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_NAME) || !(stat.valid & ZIP_STAT_SIZE)) {
      return Status::failure(StatusCode::Damaged, "a zip entry cannot be read");
    }
    std::string name = stat.name;
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name.empty() || name.back() == '/') continue;  // folder entry
    if (stat.size > limits.maxEntryBytes || total + stat.size > limits.maxTotalBytes) {
      return Status::failure(StatusCode::Damaged,
                             "zip entry " + name + " would inflate past the size limit");
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(raw, static_cast<zip_uint64_t>(index), 0));
    if (!file) return Status::failure(StatusCode::Damaged, "zip entry " + name + " cannot be opened");
    // The buffer grows with what really inflates, not with what the header
    // claims, so a lying header costs no memory.
    std::string content;
    std::uint64_t done = 0;
    bool failed = false;
    char chunk[65536];
    while (done < stat.size) {
      const zip_uint64_t want = std::min<zip_uint64_t>(sizeof chunk, stat.size - done);
      const zip_int64_t got = zip_fread(file.get(), chunk, want);
      if (got <= 0) {
        failed = true;
        break;
      }
      content.append(chunk, static_cast<std::size_t>(got));
      done += static_cast<std::uint64_t>(got);
    }
    // An entry that holds more than its header says is refused too.
    char extra = 0;
    if (!failed && zip_fread(file.get(), &extra, 1) != 0) failed = true;
    if (zip_fclose(file.release()) != 0) failed = true;
    if (failed) {
      // Whether the document can do without it is the document's to say.
      out.damaged_.push_back(std::move(name));
      continue;
    }

    total += stat.size;
    if (out.parts_.count(name)) continue;
    out.order_.push_back(name);
    out.parts_.emplace(std::move(name), std::move(content));
  }
  return Status::ok();
}

Status Package::writeZip(std::string& bytes) const {
  bytes.clear();
  // Parsed, changed forms are written in place of the bytes read.
  std::map<std::string, std::string> rewritten;
  if (contentTypesDirty_) rewritten[kContentTypesPart] = contentTypesXml();
  for (const auto& [source, dirty] : relationshipsDirty_) {
    if (dirty) rewritten[relationshipsPartName(source)] = relationshipsXml(source);
  }
  std::vector<std::string> names;
  std::set<std::string> seen;
  auto addName = [&](const std::string& name) {
    if (seen.insert(name).second) names.push_back(name);
  };
  addName(kContentTypesPart);
  for (const std::string& name : order_) addName(name);
  for (const auto& [name, content] : rewritten) addName(name);

  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, ZipSourceFreer> target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) return Status::failure(StatusCode::CannotWrite, "cannot make the zip archive");
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  if (!archive) return Status::failure(StatusCode::CannotWrite, "cannot make the zip archive");
  // The archive takes the source over; it stays ours to read back.
  zip_source_keep(target.get());
  for (const std::string& name : names) {
    const std::string* content = nullptr;
    auto override = rewritten.find(name);
    if (override != rewritten.end()) {
      content = &override->second;
    } else {
      auto found = parts_.find(name);
      if (found == parts_.end()) continue;
      content = &found->second;
    }
    zip_source_t* entry = zip_source_buffer(archive.get(), content->data(), content->size(), 0);
    const zip_int64_t index =
        entry ? zip_file_add(archive.get(), name.c_str(), entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
              : -1;
    if (index < 0) {
      if (entry) zip_source_free(entry);
      return Status::failure(StatusCode::CannotWrite, "cannot add " + name + " to the zip archive");
    }
    // Level 3 deflates a large document's markup in less than half the time
    // of the default level, for an archive about a quarter larger.
    constexpr zip_uint32_t kDeflateLevel = 3;
    zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                             kDeflateLevel);
  }
  if (zip_close(archive.get()) != 0) {
    return Status::failure(StatusCode::CannotWrite, "cannot write the zip archive");
  }
  archive.release();  // zip_close freed it
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(target.get(), &stat) != 0) {
    return Status::failure(StatusCode::CannotWrite, "cannot read back the zip archive");
  }
  bytes.resize(static_cast<std::size_t>(stat.size));
  if (zip_source_open(target.get()) != 0) {
    bytes.clear();
    return Status::failure(StatusCode::CannotWrite, "cannot read back the zip archive");
  }
  std::uint64_t done = 0;
  while (done < stat.size) {
    const zip_int64_t got = zip_source_read(target.get(), bytes.data() + done, stat.size - done);
    if (got <= 0) break;
    done += static_cast<std::uint64_t>(got);
  }
  zip_source_close(target.get());
  if (done != stat.size) {
    bytes.clear();
    return Status::failure(StatusCode::CannotWrite, "cannot read back the zip archive");
  }
  return Status::ok();
}

bool Package::hasPart(const std::string& name) const { return parts_.count(name) != 0; }

const std::string& Package::part(const std::string& name) const {
  static const std::string empty;
  auto found = parts_.find(name);
  return found == parts_.end() ? empty : found->second;
}

void Package::setPart(const std::string& name, std::string bytes) {
  if (!parts_.count(name)) order_.push_back(name);
  parts_[name] = std::move(bytes);
}

void Package::removePart(const std::string& name) {
  parts_.erase(name);
  order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
}

void Package::removePartAndReferences(const std::string& name) {
  removePart(name);
  removePart(relationshipsPartName(name));
  relationships_.erase(name);
  relationshipsDirty_.erase(name);
  // "folder/_rels/file.rels" holds the relationships of "folder/file".
  constexpr std::string_view kFolder = "_rels/";
  constexpr std::string_view kExtension = ".rels";
  for (const std::string& partName : order_) {
    const std::size_t folder = partName.rfind(kFolder);
    if (folder == std::string::npos ||
        partName.size() < folder + kFolder.size() + kExtension.size() ||
        partName.compare(partName.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
      continue;
    }
    const std::size_t file = folder + kFolder.size();
    const std::string source = partName.substr(0, folder) +
                               partName.substr(file, partName.size() - file - kExtension.size());
    if (relationshipsPartName(source) != partName) continue;
    std::vector<Relationship>& list = parsedRelationships(source);
    const auto targetsName = [&](const Relationship& relationship) {
      return !relationship.external && resolveTarget(source, relationship.target) == name;
    };
    const auto kept = std::remove_if(list.begin(), list.end(), targetsName);
    if (kept == list.end()) continue;
    list.erase(kept, list.end());
    relationshipsDirty_[source] = true;
  }
  parseContentTypes();
  if (overrides_.erase(name) != 0) contentTypesDirty_ = true;
}

std::vector<std::string> Package::partNames() const { return order_; }

void Package::parseContentTypes() const {
  if (contentTypesParsed_) return;
  contentTypesParsed_ = true;
  const std::string& text = part(kContentTypesPart);
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size())) return;
  for (pugi::xml_node node : document.document_element().children()) {
    const std::string name = node.name();
    if (name == "Default") {
      defaults_[lowerAscii(node.attribute("Extension").value())] =
          node.attribute("ContentType").value();
    } else if (name == "Override") {
      std::string partName = node.attribute("PartName").value();
      while (!partName.empty() && partName.front() == '/') partName.erase(0, 1);
      overrides_[partName] = node.attribute("ContentType").value();
    }
  }
}

std::string Package::contentTypesXml() const {
  parseContentTypes();
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">";
  for (const auto& [extension, type] : defaults_) {
    out += "<Default Extension=\"" + escapeAttribute(extension) + "\" ContentType=\"" +
           escapeAttribute(type) + "\"/>";
  }
  for (const auto& [name, type] : overrides_) {
    out += "<Override PartName=\"/" + escapeAttribute(name) + "\" ContentType=\"" +
           escapeAttribute(type) + "\"/>";
  }
  out += "</Types>";
  return out;
}

std::string Package::contentType(const std::string& partName) const {
  parseContentTypes();
  auto override = overrides_.find(partName);
  if (override != overrides_.end()) return override->second;
  auto fallback = defaults_.find(fileTypeOf(partName));
  if (fallback != defaults_.end()) return fallback->second;
  return {};
}

void Package::setOverride(const std::string& partName, const std::string& contentType) {
  parseContentTypes();
  overrides_[partName] = contentType;
  contentTypesDirty_ = true;
}

void Package::setDefault(const std::string& extension, const std::string& contentType) {
  parseContentTypes();
  auto& slot = defaults_[lowerAscii(extension)];
  if (slot == contentType) return;
  slot = contentType;
  contentTypesDirty_ = true;
}

std::string Package::relationshipsPartName(const std::string& sourcePart) {
  if (sourcePart.empty()) return "_rels/.rels";
  const std::string folder = folderOf(sourcePart);
  return folder + "_rels/" + sourcePart.substr(folder.size()) + ".rels";
}

std::string Package::resolveTarget(const std::string& sourcePart, const std::string& target) {
  std::string joined;
  if (!target.empty() && target.front() == '/') {
    joined = target.substr(1);
  } else {
    joined = folderOf(sourcePart) + target;
  }
  // Normalise "." and ".." segments.
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

std::string Package::relativeTarget(const std::string& sourcePart, const std::string& partName) {
  const std::string folder = folderOf(sourcePart);
  if (!folder.empty() && partName.compare(0, folder.size(), folder) == 0) {
    return partName.substr(folder.size());
  }
  return std::string("/").append(partName);
}

std::vector<Relationship>& Package::parsedRelationships(const std::string& sourcePart) const {
  auto found = relationships_.find(sourcePart);
  if (found != relationships_.end()) return found->second;
  std::vector<Relationship>& list = relationships_[sourcePart];
  const std::string& text = part(relationshipsPartName(sourcePart));
  pugi::xml_document document;
  if (!text.empty() && document.load_buffer(text.data(), text.size())) {
    for (pugi::xml_node node : document.document_element().children("Relationship")) {
      Relationship relationship;
      relationship.id = node.attribute("Id").value();
      relationship.type = node.attribute("Type").value();
      relationship.target = node.attribute("Target").value();
      relationship.external = std::string(node.attribute("TargetMode").value()) == "External";
      list.push_back(std::move(relationship));
    }
  }
  return list;
}

std::vector<Relationship> Package::relationships(const std::string& sourcePart) const {
  return parsedRelationships(sourcePart);
}

Relationship Package::relationship(const std::string& sourcePart, const std::string& id) const {
  for (const Relationship& relationship : parsedRelationships(sourcePart)) {
    if (relationship.id == id) return relationship;
  }
  return {};
}


std::string Package::addRelationship(const std::string& sourcePart, const std::string& type,
                                     const std::string& target, bool external) {
  std::vector<Relationship>& list = parsedRelationships(sourcePart);
  std::set<std::string> used;
  for (const Relationship& relationship : list) used.insert(relationship.id);
  int number = static_cast<int>(list.size()) + 1;
  while (used.count("rId" + std::to_string(number))) ++number;
  Relationship relationship{"rId" + std::to_string(number), type, target, external};
  list.push_back(relationship);
  relationshipsDirty_[sourcePart] = true;
  const std::string partName = relationshipsPartName(sourcePart);
  if (!parts_.count(partName)) {
    order_.push_back(partName);
    parts_[partName] = std::string();
  }
  setDefault("rels", "application/vnd.openxmlformats-package.relationships+xml");
  return relationship.id;
}

std::string Package::relationshipsXml(const std::string& sourcePart) const {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Relationship& relationship : parsedRelationships(sourcePart)) {
    out += "<Relationship Id=\"" + escapeAttribute(relationship.id) + "\" Type=\"" +
           escapeAttribute(relationship.type) + "\" Target=\"" +
           escapeAttribute(relationship.target) + "\"";
    if (relationship.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return out;
}

}  // namespace inkvane::model
