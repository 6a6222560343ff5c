/*
 * Holds an Office package in memory as named parts, read from a zip archive and written back to
 * one. Content types and relationships are parsed from their parts on first use and then edited in
 * parsed form; a dirty flag makes writeZip generate them anew, while untouched ones go out with
 * the bytes that came in. The order list and the part map have to name the same parts, since one
 * gives the sequence and the other the content. Large parts are compressed on several threads
 * before libzip gets them through a callback.
 */
#include "package.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <string_view>

#include <pugixml.hpp>

#include "ascii.h"
#include "markup.h"
#include "parallel.h"
#include "xml.h"

namespace inkvane::model {

namespace {

const char kContentTypesPart[] = "[Content_Types].xml";

// Keeps the slash, so that a name can be appended directly: "word/document.xml" gives "word/", and
// a name without a folder gives an empty string.
std::string folderOf(const std::string& partName) {
  const std::size_t slash = partName.rfind('/');
  return slash == std::string::npos ? std::string() : partName.substr(0, slash + 1);
}

std::string escapeAttribute(const std::string& raw) { return escapedMarkup(xml::clean(raw)); }

// Close libzip's handles on every path, a thrown std::bad_alloc's too.
struct ZipCloser {
  // Discarding drops the archive without writing it. After a successful zip_close the pointer must
  // be released first, or it would be freed twice.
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

// Level 3 deflates a large document's markup in less than half the time of
// the default level, for an archive about a quarter larger.
constexpr int kDeflateLevel = 3;

// A part deflated ahead of the archive, handed to it as it stands.
struct Deflated {
  std::string data;
  // Taken over the inflated content, as the zip format wants it.
  std::uint32_t crc = 0;
  std::uint64_t size = 0;  // inflated
  std::time_t written = 0;
  // How far readDeflated has come in data; opening the source sets it back to 0.
  std::size_t read = 0;
  // Kept with the part because libzip asks for the error in a separate call after the one that
  // failed.
  zip_error_t error;
  Deflated() { zip_error_init(&error); }
  ~Deflated() { zip_error_fini(&error); }
  // libzip holds the address of this object while the archive is open, and the error may own
  // memory, so it is neither copied nor moved.
  Deflated(const Deflated&) = delete;
  Deflated& operator=(const Deflated&) = delete;
};

// A large part is deflated in slices on several threads, each slice primed
// with the 32 KiB before it, as one stream would be; every slice but the
// last ends on a byte boundary without closing the stream, so the slices
// joined are one deflate stream. False when zlib fails (out of memory).
bool deflateInSlices(const std::string& content, std::size_t threads, Deflated& out) {
  // As many slices as threads, or a multiple of them for a part so large
  // that slices would pass this size: equal shares end together.
  constexpr std::size_t kSliceBytes = 256 << 10;
  constexpr std::size_t kWindowBytes = 32 << 10;
  // With 4 threads, 1 MiB makes 4 slices of 256 KiB and 10 MiB makes 4 * 10 = 40. With 8 threads,
  // 1 MiB would divide to 0, so the floor of 1 gives 8 slices of 128 KiB.
  const std::size_t slices =
      threads * std::max<std::size_t>(1, content.size() / (threads * kSliceBytes));
  struct Slice {
    std::size_t begin = 0;
    std::size_t end = 0;
    unsigned char* data = nullptr;
    std::size_t capacity = 0;
    std::size_t size = 0;
    uLong crc = 0;
    bool ok = false;
  };
  std::vector<Slice> parts(slices);
  std::size_t space = 0;
  for (std::size_t index = 0; index < slices; ++index) {
    // Each slice ends exactly where the next begins, whatever the remainder: 10 bytes in 3 slices
    // give 0 to 3, 3 to 6 and 6 to 10.
    parts[index].begin = content.size() * index / slices;
    parts[index].end = content.size() * (index + 1) / slices;
    // A flush adds a few bytes to the bound of a finished stream.
    parts[index].capacity =
        deflateBound(nullptr, static_cast<uLong>(parts[index].end - parts[index].begin)) + 16;
    space += parts[index].capacity;
  }
  // One block for all slices, untouched beyond what deflate writes.
  const std::unique_ptr<unsigned char[]> block(new unsigned char[space]);
  // Each slice starts where the room of those before it ends. The step adds the current capacity
  // before it moves the index on.
  for (std::size_t index = 0, at = 0; index < slices; at += parts[index].capacity, ++index) {
    parts[index].data = block.get() + at;
  }
  const auto* bytes = reinterpret_cast<const Bytef*>(content.data());
  runInParallel(slices, threads, [&](std::size_t index) {
    // Each task writes only to its own entry and its own stretch of the block, so the threads need
    // no lock.
    Slice& slice = parts[index];
    const uInt length = static_cast<uInt>(slice.end - slice.begin);
    slice.crc = crc32_z(0, bytes + slice.begin, length);
    z_stream stream{};
    // The negative window size asks for raw deflate data without zlib's header and trailer, which
    // is what a zip entry holds. On failure ok stays false and the whole call gives up.
    if (deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      return;
    }
    // Whoever inflates the joined stream still has the previous slice's output in its window, so
    // matches may reach back into it. The first slice has nothing before it.
    const std::size_t window = std::min(slice.begin, kWindowBytes);
    bool ok = window == 0 ||
              deflateSetDictionary(&stream, bytes + slice.begin - window,
                                   static_cast<uInt>(window)) == Z_OK;
    stream.next_in = const_cast<Bytef*>(bytes + slice.begin);
    stream.avail_in = length;
    stream.next_out = slice.data;
    stream.avail_out = static_cast<uInt>(slice.capacity);
    const bool last = index + 1 == slices;
    const int result = ok ? deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH) : Z_STREAM_ERROR;
    // A flush that filled the output may have more to write.
    ok = ok && stream.avail_in == 0 &&
         (last ? result == Z_STREAM_END : result == Z_OK && stream.avail_out > 0);
    slice.size = static_cast<std::size_t>(stream.total_out);
    deflateEnd(&stream);
    slice.ok = ok;
  });
  std::size_t total = 0;
  for (const Slice& slice : parts) {
    // Returns before out is touched; writeZip then lets libzip compress the part itself.
    if (!slice.ok) return false;
    total += slice.size;
  }
  out.data.clear();
  out.data.reserve(total);
  out.crc = 0;
  for (const Slice& slice : parts) {
    out.data.append(reinterpret_cast<const char*>(slice.data), slice.size);
    // Joins the checksums without reading the content again. It needs the inflated length of the
    // slice being added, and the slices must come in order; the starting 0 is the checksum of no
    // bytes.
    out.crc = static_cast<std::uint32_t>(
        crc32_combine(out.crc, slice.crc, static_cast<z_off_t>(slice.end - slice.begin)));
  }
  out.size = content.size();
  out.written = std::time(nullptr);
  return true;
}

// The source libzip reads a deflated part from: with the method, sizes and
// checksum known, it copies the data as it is.
zip_int64_t readDeflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  // The pointer given to zip_source_function comes back as state on each call, and command says
  // what libzip wants.
  Deflated& part = *static_cast<Deflated*>(state);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      part.read = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Once all is read the count is 0, which tells libzip that the data has ended.
      const std::size_t count =
          static_cast<std::size_t>(std::min<zip_uint64_t>(length, part.data.size() - part.read));
      std::memcpy(data, part.data.data() + part.read, count);
      part.read += count;
      return static_cast<zip_int64_t>(count);
    }
    // Nothing is freed here, because the vector in writeZip owns the part.
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = part.size;
      stat->comp_size = part.data.size();
      stat->crc = part.crc;
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->mtime = part.written;
      stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD |
                    ZIP_STAT_MTIME;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&part.error, data, length);
    case ZIP_SOURCE_SUPPORTS:
      // The list ends with -1. Seeking is not offered, so the data is read from front to back.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&part.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

// Fills out from the archive's bytes. A fault in the archive itself or a limit passed fails the
// whole read; an entry whose content cannot be read is only noted in damaged_.
Status Package::readZip(const std::string& bytes, Package& out, const PackageLimits& limits) {
  out = Package();
  // Even an empty zip archive has an end record of 22 bytes.
  if (bytes.size() < 22) return Status::failure(StatusCode::Damaged, "not a zip archive (too short)");
  zip_error_t error;
  zip_error_init(&error);
  // The 0 leaves the bytes with the caller: libzip reads from them without a copy, so they must
  // stay as they are until the archive is closed at the end of this call.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) {
    zip_error_fini(&error);
    return Status::failure(StatusCode::Damaged, "cannot read the zip archive");
  }
  zip_t* raw = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!raw) {
    // The archive takes the source over only when it opens, so here it still has to be freed.
    zip_source_free(source);
    // The error's text is its own, and goes even when the message cannot be made.
    const std::unique_ptr<zip_error_t, ZipErrorFinisher> finished(&error);
    return Status::failure(StatusCode::Damaged,
                           std::string("not a readable zip archive: ") + zip_error_strerror(&error));
  }
  zip_error_fini(&error);
  std::unique_ptr<zip_t, ZipCloser> archive(raw);

  const zip_int64_t count = zip_get_num_entries(raw, 0);
  // Checked before any entry is looked at. A negative count is caught first, since it would turn
  // into a huge unsigned number.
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
    // Part names are kept without a leading slash, the form in which resolveTarget returns them.
    std::string name = stat.name;
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    if (name.empty() || name.back() == '/') continue;  // folder entry
    // Tests the claimed size before anything is inflated. The reading below holds the entry to
    // that claim, so total is also a true count of what was read.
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
      // No bytes before the claimed size is reached means that the entry is cut short; a negative
      // value is a read error. Both count as damage.
      if (got <= 0) {
        failed = true;
        break;
      }
      content.append(chunk, static_cast<std::size_t>(got));
      done += static_cast<std::uint64_t>(got);
    }
    // An entry that holds more than its header says is refused too.
    char extra = 0;
    // A complete entry gives exactly 0 here, so one more byte and an error are both refused.
    if (!failed && zip_fread(file.get(), &extra, 1) != 0) failed = true;
    // Released first, so that the file is not closed a second time when the pointer goes out of
    // scope.
    if (zip_fclose(file.release()) != 0) failed = true;
    if (failed) {
      // Whether the document can do without it is the document's to say.
      out.damaged_.push_back(std::move(name));
      continue;
    }

    total += stat.size;
    // When a name occurs twice the first entry stays, and order_ keeps naming each part once. The
    // repeated entry has still counted towards total.
    if (out.parts_.count(name)) continue;
    out.order_.push_back(name);
    out.parts_.emplace(std::move(name), std::move(content));
  }
  return Status::ok();
}

Status Package::writeZip(std::string& bytes) const {
  // Each failure return below leaves this empty, so a caller cannot mistake half an archive for a
  // whole one.
  bytes.clear();
  // Parsed, changed forms are written in place of the bytes read.
  std::map<std::string, std::string> rewritten;
  if (contentTypesDirty_) rewritten[kContentTypesPart] = contentTypesXml();
  for (const auto& [source, dirty] : relationshipsDirty_) {
    if (dirty) rewritten[relationshipsPartName(source)] = relationshipsXml(source);
  }
  std::vector<std::string> names;
  std::set<std::string> seen;
  // Gives each part one place: the content types first, then the order in which the parts were
  // read or added, and last the parts that exist only in rewritten form.
  auto addName = [&](const std::string& name) {
    if (seen.insert(name).second) names.push_back(name);
  };
  addName(kContentTypesPart);
  for (const std::string& name : order_) addName(name);
  for (const auto& [name, content] : rewritten) addName(name);

  // Read by zip_close, and by the archive's sources until it is discarded on
  // a failure: made before the archive, so that they outlive it.
  std::vector<std::unique_ptr<Deflated>> deflated;
  zip_error_t error;
  zip_error_init(&error);
  std::unique_ptr<zip_source_t, ZipSourceFreer> target(zip_source_buffer_create(nullptr, 0, 0, &error));
  if (!target) return Status::failure(StatusCode::CannotWrite, "cannot make the zip archive");
  // The order of these declarations matters: on an early return the archive is discarded first,
  // then its target is freed, and last go the deflated parts its sources point to.
  std::unique_ptr<zip_t, ZipCloser> archive(zip_open_from_source(target.get(), ZIP_TRUNCATE, &error));
  if (!archive) return Status::failure(StatusCode::CannotWrite, "cannot make the zip archive");
  // The archive takes the source over; it stays ours to read back.
  zip_source_keep(target.get());
  // Parts this large are deflated on several threads before the archive
  // takes them; smaller ones are not worth a thread.
  constexpr std::size_t kSlicedBytes = 1 << 20;
  const std::size_t threads = workerThreads();
  for (const std::string& name : names) {
    const std::string* content = nullptr;
    auto override = rewritten.find(name);
    // The generated form wins over the stored bytes, which are out of date once a dirty flag is
    // set.
    if (override != rewritten.end()) {
      content = &override->second;
    } else {
      auto found = parts_.find(name);
      // A name can have no content at all, such as the content types part when it was neither read
      // nor changed.
      if (found == parts_.end()) continue;
      content = &found->second;
    }
    zip_source_t* entry = nullptr;
    bool ahead = false;
    if (threads > 1 && content->size() >= kSlicedBytes) {
      auto part = std::make_unique<Deflated>();
      if (deflateInSlices(*content, threads, *part)) {
        // Kept before the source that reads it is made: a failed push leaves
        // no source behind.
        deflated.push_back(std::move(part));
        // If the source cannot be made, ahead stays false and the part takes the ordinary way
        // below.
        entry = zip_source_function(archive.get(), readDeflated, deflated.back().get());
        ahead = entry != nullptr;
      }
    }
    // The 0 again means no copy and no transfer: libzip reads the content during zip_close, so
    // neither map may change before then.
    if (!ahead) entry = zip_source_buffer(archive.get(), content->data(), content->size(), 0);
    const zip_int64_t index =
        entry ? zip_file_add(archive.get(), name.c_str(), entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE)
              : -1;
    if (index < 0) {
      // Adding an entry hands its source to the archive only when it succeeds; otherwise the
      // source is still ours to free.
      if (entry) zip_source_free(entry);
      return Status::failure(StatusCode::CannotWrite, "cannot add " + name + " to the zip archive");
    }
    // A part deflated ahead already states its method, so only the others are given one and a
    // level.
    if (!ahead) {
      zip_set_file_compression(archive.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                               kDeflateLevel);
    }
  }
  // The entries are read, compressed and written only here. If it fails the archive still exists,
  // and its owner discards it.
  if (zip_close(archive.get()) != 0) {
    return Status::failure(StatusCode::CannotWrite, "cannot write the zip archive");
  }
  archive.release();  // zip_close freed it
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_source_stat(target.get(), &stat) != 0) {
    return Status::failure(StatusCode::CannotWrite, "cannot read back the zip archive");
  }
  // The finished archive lies in libzip's memory buffer and is copied out from there.
  bytes.resize(static_cast<std::size_t>(stat.size));
  if (zip_source_open(target.get()) != 0) {
    bytes.clear();
    return Status::failure(StatusCode::CannotWrite, "cannot read back the zip archive");
  }
  std::uint64_t done = 0;
  while (done < stat.size) {
    const zip_int64_t got = zip_source_read(target.get(), bytes.data() + done, stat.size - done);
    // An early end leaves done short of the size, which the test after the loop turns into a
    // failure.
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

// A part that does not exist gives the same empty string as one without content; hasPart tells
// them apart. The result is a reference, so it must not be used after the part is replaced or
// removed.
const std::string& Package::part(const std::string& name) const {
  static const std::string empty;
  auto found = parts_.find(name);
  return found == parts_.end() ? empty : found->second;
}

void Package::setPart(const std::string& name, std::string bytes) {
  // A part that is replaced keeps its place in the order; only a new one goes to the end.
  if (!parts_.count(name)) order_.push_back(name);
  parts_[name] = std::move(bytes);
}

void Package::removePart(const std::string& name) {
  parts_.erase(name);
  order_.erase(std::remove(order_.begin(), order_.end(), name), order_.end());
}

// Takes out the part, its own relationships, each internal relationship that leads to it and its
// content type override, so that the saved package does not mention it any more.
void Package::removePartAndReferences(const std::string& name) {
  removePart(name);
  removePart(relationshipsPartName(name));
  relationships_.erase(name);
  relationshipsDirty_.erase(name);
  // "folder/_rels/file.rels" holds the relationships of "folder/file".
  constexpr std::string_view kFolder = "_rels/";
  constexpr std::string_view kExtension = ".rels";
  // The loop may run over order_ because parsing relationships changes only their cache and not
  // the list of parts.
  for (const std::string& partName : order_) {
    const std::size_t folder = partName.rfind(kFolder);
    if (folder == std::string::npos ||
        partName.size() < folder + kFolder.size() + kExtension.size() ||
        partName.compare(partName.size() - kExtension.size(), kExtension.size(), kExtension) != 0) {
      continue;
    }
    const std::size_t file = folder + kFolder.size();
    // "word/_rels/document.xml.rels" gives "word/document.xml", and "_rels/.rels" gives the empty
    // name that stands for the package itself.
    const std::string source = partName.substr(0, folder) +
                               partName.substr(file, partName.size() - file - kExtension.size());
    // Building the name again weeds out those that only look alike: "word/_rels/sub/x.rels" gives
    // "word/sub/x", whose relationships would be in "word/sub/_rels/x.rels".
    if (relationshipsPartName(source) != partName) continue;
    std::vector<Relationship>& list = parsedRelationships(source);
    const auto targetsName = [&](const Relationship& relationship) {
      // Targets are resolved before the comparison, since "media/a.png" and "/word/media/a.png"
      // can mean the same part. An external target is never a part.
      return !relationship.external && resolveTarget(source, relationship.target) == name;
    };
    const auto kept = std::remove_if(list.begin(), list.end(), targetsName);
    // A list without a match is not marked dirty, so its part is written back byte for byte.
    if (kept == list.end()) continue;
    list.erase(kept, list.end());
    relationshipsDirty_[source] = true;
  }
  // Without parsing first, the override would not be in the map yet and would come back when the
  // types are read later.
  parseContentTypes();
  if (overrides_.erase(name) != 0) contentTypesDirty_ = true;
}

std::vector<std::string> Package::partNames() const { return order_; }

void Package::parseContentTypes() const {
  if (contentTypesParsed_) return;
  // Set before the parsing, so a missing or malformed part is tried once and leaves the maps
  // empty. From here on the maps are used and not the part's bytes.
  contentTypesParsed_ = true;
  const std::string& text = part(kContentTypesPart);
  pugi::xml_document document;
  if (!document.load_buffer(text.data(), text.size())) return;
  for (pugi::xml_node node : document.document_element().children()) {
    const std::string name = node.name();
    if (name == "Default") {
      // Extensions are stored in lower case, here and in setDefault, so "PNG" and "png" are one
      // entry.
      defaults_[lowerAscii(node.attribute("Extension").value())] =
          node.attribute("ContentType").value();
    } else if (name == "Override") {
      // The slash is removed to match the names of the parts; contentTypesXml puts it back.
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

// An override for the exact name comes before the default for its extension; with neither the type
// is empty.
std::string Package::contentType(const std::string& partName) const {
  parseContentTypes();
  auto override = overrides_.find(partName);
  if (override != overrides_.end()) return override->second;
  auto fallback = defaults_.find(fileTypeOf(partName));
  if (fallback != defaults_.end()) return fallback->second;
  return {};
}

void Package::setOverride(const std::string& partName, const std::string& contentType) {
  // Parsing has to come first: done later, it would put the type from the old part over the one
  // set here.
  parseContentTypes();
  overrides_[partName] = contentType;
  contentTypesDirty_ = true;
}

void Package::setDefault(const std::string& extension, const std::string& contentType) {
  parseContentTypes();
  // A new extension starts with an empty type. Setting the type it already has changes nothing and
  // leaves the original part to be written as it was.
  auto& slot = defaults_[lowerAscii(extension)];
  if (slot == contentType) return;
  slot = contentType;
  contentTypesDirty_ = true;
}

// An empty source means the package as a whole. For "word/document.xml" the result is
// "word/_rels/document.xml.rels".
std::string Package::relationshipsPartName(const std::string& sourcePart) {
  if (sourcePart.empty()) return "_rels/.rels";
  const std::string folder = folderOf(sourcePart);
  return folder + "_rels/" + sourcePart.substr(folder.size()) + ".rels";
}

// Turns a relationship's target into a part name. From "word/document.xml", "../media/a.png" gives
// "media/a.png", while a leading slash counts from the root of the package.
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
  // The last segment has no slash after it, so its end is the end of the text, and start then
  // passes the size and ends the loop.
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(start, slash - start);
    if (segment == "..") {
      // A ".." at the root has nothing to remove and is ignored, so the result never leaves the
      // package.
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

// The counterpart of resolveTarget. From "word/document.xml", "word/media/image1.png" becomes
// "media/image1.png", while a part outside that folder, such as "docProps/app.xml", becomes
// "/docProps/app.xml".
std::string Package::relativeTarget(const std::string& sourcePart, const std::string& partName) {
  const std::string folder = folderOf(sourcePart);
  if (!folder.empty() && partName.compare(0, folder.size(), folder) == 0) {
    return partName.substr(folder.size());
  }
  return std::string("/").append(partName);
}

// Parses a source's relationships on first use and returns the cached list itself. Whoever changes
// the list must also set the dirty flag, or writeZip will not write the change.
std::vector<Relationship>& Package::parsedRelationships(const std::string& sourcePart) const {
  auto found = relationships_.find(sourcePart);
  if (found != relationships_.end()) return found->second;
  // The entry is made before the parsing, so a part without relationships, or with unreadable
  // ones, is remembered as an empty list.
  std::vector<Relationship>& list = relationships_[sourcePart];
  const std::string& text = part(relationshipsPartName(sourcePart));
  pugi::xml_document document;
  if (!text.empty() && document.load_buffer(text.data(), text.size())) {
    for (pugi::xml_node node : document.document_element().children("Relationship")) {
      Relationship relationship;
      relationship.id = node.attribute("Id").value();
      relationship.type = node.attribute("Type").value();
      relationship.target = node.attribute("Target").value();
      // Without a TargetMode attribute the target is a part of the package.
      relationship.external = std::string(node.attribute("TargetMode").value()) == "External";
      list.push_back(std::move(relationship));
    }
  }
  return list;
}

// Returns a copy, so a caller can go through it while relationships are added or removed.
std::vector<Relationship> Package::relationships(const std::string& sourcePart) const {
  return parsedRelationships(sourcePart);
}

Relationship Package::relationship(const std::string& sourcePart, const std::string& id) const {
  for (const Relationship& relationship : parsedRelationships(sourcePart)) {
    if (relationship.id == id) return relationship;
  }
  // An unknown id gives a relationship whose id is empty.
  return {};
}


std::string Package::addRelationship(const std::string& sourcePart, const std::string& type,
                                     const std::string& target, bool external) {
  std::vector<Relationship>& list = parsedRelationships(sourcePart);
  std::set<std::string> used;
  for (const Relationship& relationship : list) used.insert(relationship.id);
  // Starts one past the number of entries and skips ids in use: with rId1 and rId3 present it
  // starts at 3, finds that taken and settles on rId4.
  int number = static_cast<int>(list.size()) + 1;
  while (used.count("rId" + std::to_string(number))) ++number;
  Relationship relationship{"rId" + std::to_string(number), type, target, external};
  list.push_back(relationship);
  relationshipsDirty_[sourcePart] = true;
  const std::string partName = relationshipsPartName(sourcePart);
  // The empty part makes hasPart and partNames show the new name at once; its real content is
  // generated by writeZip because of the dirty flag.
  if (!parts_.count(partName)) {
    order_.push_back(partName);
    parts_[partName] = std::string();
  }
  // The new part needs a content type as well. When it is already declared, this call changes
  // nothing.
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
    // Written only for external targets, since internal is the default when the attribute is
    // missing.
    if (relationship.external) out += " TargetMode=\"External\"";
    out += "/>";
  }
  out += "</Relationships>";
  return out;
}

}  // namespace inkvane::model
