/*
 * Turns picture bytes into drawings for a document and finds the pictures that existing markup
 * shows. On the way in, the format and size are read from the leading bytes, equal bytes share one
 * media part, and the new drawing waits among the document's detached nodes until a run takes it.
 * On the way out, a walk through the markup collects picture nodes, and each handle looks up its
 * bytes, size and text from its node when asked. Both directions rely on the document state, which
 * holds the pending relationships, the drawing and media counters and the index of media by hash.
 */
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "byte_decoding.h"
#include "document.h"
#include "document_state.h"
#include "xml.h"

namespace inkvane::model {

namespace {

constexpr std::int64_t kEmuPerInch = 914400;
// 914400 / 96 = 9525 EMU for each pixel.
constexpr std::int64_t kEmuPerPixel = kEmuPerInch / 96;  // at 96 dpi
constexpr std::int64_t kMaxEmu = 27273042316900;  // the schema's largest extent

// Filled by detectFormat. The size in pixels also gives the proportions when a caller sets only
// one side; the EMU size, when there is one, is preferred if the caller sets neither.
struct PictureFormat {
  const char* extension = nullptr;
  const char* contentType = nullptr;
  std::int64_t width = 0;  // pixels (a metafile's own units), 0 when unknown
  std::int64_t height = 0;
  // A metafile's size in EMU, 0 when unknown; a raster picture's is in
  // pixels at 96 dpi.
  std::int64_t widthEmu = 0;
  std::int64_t heightEmu = 0;
};

// The bounds of a placeable WMF are in its own units per inch; those of an
// EMF's frame in hundredths of a millimetre (360 EMU each).
void metafileSize(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                  std::int64_t emu, std::int64_t units, PictureFormat& format) {
  // A WMF 2880 units wide at 1440 units per inch gives 2880 * 914400 / 1440 = 1828800 EMU, two
  // inches; an EMF frame of 2540 gives 2540 * 360 = 914400, one inch. Empty or reversed bounds
  // leave every size at 0, which createImageFromData turns into its one-inch default.
  if (right <= left || bottom <= top || units <= 0) return;
  format.width = right - left;
  format.height = bottom - top;
  format.widthEmu = format.width * emu / units;
  format.heightEmu = format.height * emu / units;
}

// The cast to the narrower signed type brings back the sign: the two bytes FF FF give -1, not
// 65535. A size other than 2 is taken as 32 bits.
std::int64_t signedValue(const std::string& data, std::size_t at, int size) {
  const std::uint32_t value = littleEndian(data, at, size);
  return size == 2 ? static_cast<std::int16_t>(value) : static_cast<std::int32_t>(value);
}

// Goes by the leading bytes alone, never by a file name or a declared type; the first match wins.
// True means only that the format is known: a picture cut short can still pass with its size left
// at 0.
bool detectFormat(const std::string& data, PictureFormat& format) {
  auto starts = [&](std::string_view magic) {
    return data.size() >= magic.size() && std::string_view(data).substr(0, magic.size()) == magic;
  };
  if (starts("\x89PNG\r\n\x1a\n")) {
    format = {"png", "image/png", 0, 0};
    // The 8-byte signature is followed by the length and type of the IHDR chunk, 4 bytes each, so
    // the width starts at 16 and the height at 20.
    if (data.size() >= 24) {
      format.width = bigEndian(data, 16, 4);
      format.height = bigEndian(data, 20, 4);
    }
    return true;
  }
  if (starts("\xFF\xD8\xFF")) {
    format = {"jpeg", "image/jpeg", 0, 0};
    // The first start-of-frame marker holds the size.
    std::size_t at = 2;
    // Each segment is FF, a marker byte and a length that counts its own two bytes but not the
    // marker's. From offset 2, a segment of length 16 leads to 2 + 2 + 16 = 20. The bound keeps
    // the last byte read, at + 8, inside the data.
    while (at + 9 < data.size()) {
      if (static_cast<unsigned char>(data[at]) != 0xFF) break;
      const unsigned char marker = static_cast<unsigned char>(data[at + 1]);
      const std::uint32_t length = bigEndian(data, at + 2, 2);
      // C4, C8 and CC lie in the same range but start no frame: they are Huffman tables, a
      // reserved code and arithmetic coding settings.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        // A byte of sample precision follows the length, and then the height comes before the
        // width.
        format.height = bigEndian(data, at + 5, 2);
        format.width = bigEndian(data, at + 7, 2);
        break;
      }
      // A length below 2 does not even cover itself, so the segments cannot be followed further
      // and the size stays unknown.
      if (length < 2) break;
      at += 2 + length;
    }
    return true;
  }
  if (starts("GIF87a") || starts("GIF89a")) {
    format = {"gif", "image/gif", 0, 0};
    if (data.size() >= 10) {
      format.width = littleEndian(data, 6, 2);
      format.height = littleEndian(data, 8, 2);
    }
    return true;
  }
  // Data too short to hold the size fields is not taken for a bitmap at all, unlike a short PNG or
  // GIF, which is accepted without a size.
  if (starts("BM") && data.size() >= 26) {
    // A negative height marks a top-down picture; the lowest value has no
    // positive counterpart and leaves the height unknown.
    const std::int32_t rows = static_cast<std::int32_t>(littleEndian(data, 22, 4));
    format = {"bmp", "image/bmp", littleEndian(data, 18, 4),
              rows == INT32_MIN ? 0 : std::abs(static_cast<std::int64_t>(rows))};
    return true;
  }
  // The lengths are given because the signatures contain a zero byte, at which a view made from
  // the bare literal would end: "MM\0*" would shrink to "MM".
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) {
    // No size is read for TIFF, so a caller who gives none gets one inch by one inch.
    format = {"tiff", "image/tiff", 0, 0};
    return true;
  }
  if (starts("\xD7\xCD\xC6\x9A")) {
    format = {"wmf", "image/x-wmf", 0, 0};
    // The four bounds are 16-bit values from offset 6, followed by the units per inch at 14.
    if (data.size() >= 16) {
      metafileSize(signedValue(data, 6, 2), signedValue(data, 8, 2), signedValue(data, 10, 2),
                   signedValue(data, 12, 2), kEmuPerInch, littleEndian(data, 14, 2), format);
    }
    return true;
  }
  // A WMF without the placeable header gives no size: its type (memory or
  // disk), header length in words and version.
  if (data.size() >= 6 && (data[0] == 1 || data[0] == 2) && data[1] == 0 && data[2] == 9 &&
      data[3] == 0 && data[4] == 0 && (data[5] == 1 || data[5] == 3)) {
    format = {"wmf", "image/x-wmf", 0, 0};
    return true;
  }
  // The first record's type alone is too common a byte pattern, so the " EMF" mark at offset 40
  // must be there as well.
  if (data.size() >= 44 && starts(std::string_view("\x01\0\0\0", 4)) &&
      std::string_view(data).substr(40, 4) == " EMF") {
    format = {"emf", "image/x-emf", 0, 0};
    metafileSize(signedValue(data, 24, 4), signedValue(data, 28, 4), signedValue(data, 32, 4),
                 signedValue(data, 36, 4), 360, 1, format);
    return true;
  }
  return false;
}

// Collects six bits for each character and emits a byte whenever eight are there. For "TWFu", T
// (19) and W (22) make 12 bits, the top eight give 77, "M", and four wait for the next character.
// White space is skipped, the first "=" ends the data, and bits left over at the end are dropped.
bool decodeBase64(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    const int value = base64Value(c);
    // On a character outside the alphabet, out keeps what was decoded so far; loadSource reports
    // the failure and its caller does not use the bytes.
    if (value < 0) return false;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return true;
}

Status loadSource(const std::string& source, std::uint64_t limit, std::string& bytes) {
  // Schemes are compared without regard to case. The first 16 characters are enough for both
  // prefixes and spare a lowered copy of a long data URI.
  const std::string lowered = lowerAscii(source.substr(0, std::min<std::size_t>(source.size(), 16)));
  if (lowered.rfind("data:", 0) == 0) {
    const std::size_t comma = source.find(',');
    if (comma == std::string::npos) {
      return Status::failure(StatusCode::InvalidArgument, "the picture's data URI has no data");
    }
    // The part between "data:" and the comma, such as "image/png;base64". Only the ending matters
    // here, since the format is later detected from the bytes.
    const std::string meta = lowerAscii(source.substr(5, comma - 5));
    const std::string_view payload = std::string_view(source).substr(comma + 1);
    // The size test comes first because the subtraction would wrap around for a shorter text.
    if (meta.size() >= 7 && meta.compare(meta.size() - 7, 7, ";base64") == 0) {
      if (!decodeBase64(payload, bytes)) {
        return Status::failure(StatusCode::InvalidArgument, "the picture's data URI is not valid base64");
      }
    } else {
      bytes = percentDecode(payload);
    }
    return Status::ok();
  }
  std::string path = source;
  if (lowered.rfind("file://", 0) == 0) {
    path = percentDecode(source.substr(7));
    if (path.rfind("localhost/", 0) == 0) path = path.substr(9);
  } else if (source.find("://") != std::string::npos) {
    // With file URIs handled above, whatever else has "://" names another scheme and is refused
    // rather than tried as a path.
    return Status::failure(StatusCode::Unsupported, "remote pictures are not loaded: " + source);
  }
  if (path.empty()) return Status::failure(StatusCode::CannotRead, "the picture has no source");
  Status read = readWholeFile(path, limit, bytes);
  if (!read) read.message = "the picture: " + read.message;
  return read;
}

// A new detached w:drawing of one inline picture whose a:blip has the
// given attributes.
Status detachedDrawing(const std::shared_ptr<DocumentState>& state, const std::string& blipAttributes,
                       const std::string& pictureName, std::int64_t widthEmu,
                       std::int64_t heightEmu, Image& out) {
  // The id is used up even if building the drawing fails, so ids can have gaps but are not handed
  // out twice by this counter.
  const int id = state->nextDrawingId++;
  const std::string name = "Picture " + std::to_string(id);
  const std::string cx = std::to_string(widthEmu);
  const std::string cy = std::to_string(heightEmu);
  // The size is written twice, as the frame's wp:extent and as the picture's own a:ext, and both
  // have to agree. Image reads the first; drawingSize reads the second for pictures in a group.
  const std::string text =
      "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx +
      "\" cy=\"" + cy + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" +
      std::to_string(id) + "\" name=\"" + name +
      "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a=\"" + ns::kA +
      "\" noChangeAspect=\"1\"/></wp:cNvGraphicFramePr><a:graphic xmlns:a=\"" + ns::kA +
      "\"><a:graphicData uri=\"" + ns::kPic + "\"><pic:pic xmlns:pic=\"" + ns::kPic +
      "\"><pic:nvPicPr><pic:cNvPr id=\"0\" name=\"" + pictureName +
      "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip" + blipAttributes +
      "/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" "
      "y=\"0\"/><a:ext cx=\"" + cx + "\" cy=\"" + cy +
      "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
      "</a:graphicData></a:graphic></wp:inline></w:drawing>";
  // The markup is parsed straight into the shared detached nodes, after those already waiting, so
  // the new drawing is the last child.
  if (!state->detached.append_buffer(text.data(), text.size())) {
    return Status::failure(StatusCode::InvalidArgument, "cannot build the picture");
  }
  out = DocumentAccess::make<Image>(state, state->detached.last_child());
  return Status::ok();
}

}  // namespace

Status Document::createImage(const std::string& source, std::int64_t widthEmu,
                             std::int64_t heightEmu, Image& out) const {
  // Cleared first, so that a failure leaves an empty handle and not the caller's earlier picture.
  out = Image();
  if (!state_) return Status::failure(StatusCode::InvalidArgument, "no document is open");
  std::string bytes;
  Status loaded = loadSource(source, state_->options.limits.maxEntryBytes, bytes);
  if (!loaded) return loaded;
  return createImageFromData(bytes, widthEmu, heightEmu, out);
}

Status Document::createImageFromData(const std::string& bytes, std::int64_t widthEmu,
                                     std::int64_t heightEmu, Image& out) const {
  out = Image();
  if (!state_) return Status::failure(StatusCode::InvalidArgument, "no document is open");
  PictureFormat format;
  if (bytes.empty() || !detectFormat(bytes, format)) {
    return Status::failure(StatusCode::Unsupported,
                           "the picture is not PNG, JPEG, GIF, BMP, TIFF, WMF or EMF");
  }
  // Sizes the caller leaves out come from the picture itself.
  if (widthEmu <= 0 && heightEmu <= 0 && format.widthEmu > 0) {
    // A metafile knows its real size, so its units are not treated as pixels.
    widthEmu = format.widthEmu;
    heightEmu = format.heightEmu;
  } else if (widthEmu <= 0 && heightEmu <= 0) {
    // A raster picture 192 pixels wide becomes 192 * 9525 = 1828800 EMU, two inches. A side that
    // is unknown becomes one inch.
    widthEmu = format.width > 0 ? format.width * kEmuPerPixel : kEmuPerInch;
    heightEmu = format.height > 0 ? format.height * kEmuPerPixel : kEmuPerInch;
  } else if (widthEmu <= 0) {
    // The missing side follows the picture's proportions: 400 by 200 pixels with a height of
    // 914400 gives a width of 914400 * 400 / 200 = 1828800. Without a known size the picture
    // becomes square.
    widthEmu = format.width > 0 && format.height > 0 ? heightEmu * format.width / format.height : heightEmu;
  } else if (heightEmu <= 0) {
    heightEmu = format.width > 0 && format.height > 0 ? widthEmu * format.height / format.width : widthEmu;
  }
  // Each side is capped on its own, so a picture beyond the limit can lose its proportions.
  widthEmu = std::min(widthEmu, kMaxEmu);
  heightEmu = std::min(heightEmu, kMaxEmu);

  // One media part per distinct picture, the document's own included.
  if (!state_->mediaScanned) {
    // The document's own media is hashed once, when the first picture is made. Parts added below
    // enter the index themselves, so no second scan is needed.
    state_->mediaScanned = true;
    for (const std::string& name : state_->package.partNames()) {
      if (name.rfind("word/media/", 0) == 0) {
        state_->mediaByHash.emplace(std::hash<std::string>()(state_->package.part(name)), name);
      }
    }
  }
  const std::size_t hash = std::hash<std::string>()(bytes);
  std::string mediaPart;
  auto [first, last] = state_->mediaByHash.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    // Different bytes can share a hash, so the hash only narrows the search and the comparison of
    // the bytes decides.
    if (state_->package.part(it->second) == bytes) mediaPart = it->second;
  }
  if (mediaPart.empty()) {
    // The counter knows nothing of names the document came with: if word/media/image1.png is there
    // already, the loop goes on to image2.png.
    do {
      mediaPart = "word/media/image" + std::to_string(state_->nextMediaNumber++) + "." + format.extension;
    } while (state_->package.hasPart(mediaPart));
    state_->package.setPart(mediaPart, bytes);
    // An extension the document already declares keeps its type; only a part without any type gets
    // a new default.
    if (state_->package.contentType(mediaPart).empty()) {
      state_->package.setDefault(format.extension, format.contentType);
    }
    state_->mediaByHash.emplace(hash, mediaPart);
  }
  // The drawing lies in no part yet, so it has no part whose relationships could list the picture.
  // The token goes into r:embed, and mediaPartOf finds the media part through it in the pending
  // table.
  const std::string token = state_->addPending(reltype::kImage, mediaPart, false);
  // Cutting 11 characters removes "word/media/" and leaves a name such as "image1.png".
  return detachedDrawing(state_, " r:embed=\"" + token + "\"", mediaPart.substr(11), widthEmu,
                         heightEmu, out);
}

// An empty string means that the format was not recognised.
std::string Document::pictureContentType(const std::string& bytes) {
  PictureFormat format;
  return detectFormat(bytes, format) ? format.contentType : "";
}

Status Document::createEmptyImage(std::int64_t widthEmu, std::int64_t heightEmu, Image& out) const {
  out = Image();
  if (!state_) return Status::failure(StatusCode::InvalidArgument, "no document is open");
  widthEmu = widthEmu > 0 ? std::min(widthEmu, kMaxEmu) : kEmuPerInch;
  heightEmu = heightEmu > 0 ? std::min(heightEmu, kMaxEmu) : kEmuPerInch;
  // The blip gets no r:embed, so the drawing takes up its space while Image::data and
  // Image::contentType give empty strings.
  return detachedDrawing(state_, "", "", widthEmu, heightEmu, out);
}

Status Run::addDrawing(const Image& image) {
  DocumentState* state = this->state();
  if (!state) return Status::failure(StatusCode::InvalidArgument, "the run is not available");
  // The relationship token and the media part live in one document's state, so a picture from
  // another document would point at nothing here.
  if (!image.isAlive() || image.documentId() != documentId()) {
    return Status::failure(StatusCode::InvalidArgument, "the picture belongs to no open document of this run");
  }
  pugi::xml_node drawing = image.node();
  // The first use moves the waiting drawing itself, and the image handle goes on pointing at it in
  // its new place. Adding the same image again therefore takes the copying path below.
  if (drawing.parent() == state->detached) {
    node_.append_move(drawing);
    return Status::ok();
  }
  // Placed already: the run gets its own copy with its own id.
  pugi::xml_node copy = node_.append_copy(drawing);
  // The first child is the wp:inline or wp:anchor frame. Its docPr id has to differ from the
  // original's, while the copied r:embed stays, so both show the same media part.
  pugi::xml_node docPr = copy.first_child().child("wp:docPr");
  xml::setAttribute(docPr, "id", std::to_string(state->nextDrawingId++));
  return Status::ok();
}

namespace {

// The child between the drawing and its extent may be wp:inline or wp:anchor, so it is not asked
// for by name.
pugi::xml_node extentOf(pugi::xml_node drawing) {
  for (pugi::xml_node holder : drawing.children()) {
    if (pugi::xml_node extent = holder.child("wp:extent")) return extent;
  }
  return {};
}

// Pending tokens are tried before the saved relationships of the part that holds the node. The
// result is empty for an empty or unknown id and for an external target, which has no bytes in the
// package.
std::string mediaPartOf(DocumentState& state, pugi::xml_node drawing, const std::string& id) {
  if (id.empty()) return {};
  auto pending = state.pending.find(id);
  if (pending != state.pending.end()) return pending->second.target;
  const std::string part = state.partOf(drawing);
  for (const Relationship& relationship : state.package.relationships(part)) {
    if (relationship.id == id && !relationship.external) {
      return Package::resolveTarget(part, relationship.target);
    }
  }
  return {};
}

bool isChartOrDiagram(std::string_view graphicUri) {
  return graphicUri == ns::kChart || graphicUri == ns::kChartEx || graphicUri == ns::kDiagram;
}

std::string blipOf(pugi::xml_node drawing) {
  // pugixml's empty nodes and attributes can be chained, so a drawing without a blip ends in an
  // empty string.
  return drawing.select_node(".//a:blip").node().attribute("r:embed").value();
}

// Bounds the recursion, so that deeply nested markup cannot use up the stack; what lies deeper is
// left out.
constexpr int kMaxPictureDepth = 64;

// Adds pictures in document order and does not look inside one it has found, so a blip's
// extensions give no second entry.
void collectPictures(pugi::xml_node node, int depth, std::vector<pugi::xml_node>& out) {
  if (depth > kMaxPictureDepth) return;
  const std::string_view name = node.name();
  if (name == "a:blip" || name == "v:imagedata" ||
      (name == "a:graphicData" && isChartOrDiagram(node.attribute("uri").value()))) {
    out.push_back(node);
    return;
  }
  // A text box's paragraphs show their own pictures.
  if (name == "w:txbxContent") return;
  if (name == "mc:AlternateContent") {
    // Both branches describe the same content, so taking both would show a picture twice. The
    // fallback counts only when the first choice added nothing.
    const std::size_t before = out.size();
    collectPictures(node.child("mc:Choice"), depth + 1, out);
    if (out.size() == before) collectPictures(node.child("mc:Fallback"), depth + 1, out);
    return;
  }
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) collectPictures(child, depth + 1, out);
  }
}

// A CSS length of a VML style ("12.5pt", "1in") in EMU. A number without a
// unit is in pixels, as VML takes it, except in a group, where it is in the
// group's own coordinates and gives 0.
std::int64_t vmlLength(std::string_view style, std::string_view property, bool inGroup) {
  // Goes through the declarations of a style such as "width:12.5pt;height:1in". The first one with
  // the wanted name decides, even when its value is unusable and gives 0.
  std::size_t at = 0;
  while (at < style.size()) {
    std::size_t end = style.find(';', at);
    if (end == std::string_view::npos) end = style.size();
    std::string_view declaration = style.substr(at, end - at);
    at = end + 1;
    const std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos) continue;
    if (trimWhiteSpace(std::string(declaration.substr(0, colon))) != property) continue;
    const std::string value = trimWhiteSpace(std::string(declaration.substr(colon + 1)));
    char* unit = nullptr;
    // strtod leaves unit at the first character after the number. That points into value, which
    // must therefore outlive suffix.
    const double number = std::strtod(value.c_str(), &unit);
    const std::string_view suffix(unit);
    // EMU for each unit: a point is 914400 / 72 = 12700, a pica twelve points, a centimetre
    // 360000. So "12.5pt" gives 158750. Units not listed, such as "%", keep 0 and give no size.
    double perUnit = 0;
    if (suffix == "pt") perUnit = 12700;
    else if (suffix == "in") perUnit = kEmuPerInch;
    else if (suffix == "cm") perUnit = 360000;
    else if (suffix == "mm") perUnit = 36000;
    else if (suffix == "pc") perUnit = 152400;
    else if (suffix == "px" || (suffix.empty() && !inGroup)) perUnit = kEmuPerPixel;
    const double emu = number * perUnit;
    // The range test comes before the cast because converting a double too large for the integer
    // type is undefined. Adding a half rounds to the nearest whole EMU.
    return emu > 0 && emu < 27273042316900.0 ? static_cast<std::int64_t>(emu + 0.5) : 0;
  }
  return 0;
}

// The shape or picture that holds a DrawingML picture, and the wp:inline or
// wp:anchor above it; whether a group stands between them.
struct DrawingPlace {
  pugi::xml_node holder;  // pic:pic, wps:wsp or the like
  pugi::xml_node frame;   // wp:inline or wp:anchor
  bool grouped = false;
};

// Climbs from the blip and keeps the nearest holder, while groups are noted all the way up to the
// frame. The climb ends at the drawing or run, so an outer drawing is never taken for this one's;
// either node can stay empty.
DrawingPlace placeOf(pugi::xml_node blip) {
  DrawingPlace place;
  for (pugi::xml_node up = blip.parent(); up; up = up.parent()) {
    const std::string_view name = up.name();
    if (name == "w:drawing" || name == "w:r") break;
    if (name == "wp:inline" || name == "wp:anchor") {
      place.frame = up;
      break;
    }
    if (name == "wpg:wgp" || name == "wpg:grpSp" || name == "a:grpSp") place.grouped = true;
    if (!place.holder && (name == "pic:pic" || name == "wps:wsp" || name == "wpg:graphicFrame")) {
      place.holder = up;
    }
  }
  return place;
}

}  // namespace

std::vector<Picture> shownPictures(const Element& owner, pugi::xml_node shown) {
  std::vector<pugi::xml_node> nodes;
  collectPictures(shown, 0, nodes);
  std::vector<Picture> pictures;
  pictures.reserve(nodes.size());
  for (pugi::xml_node node : nodes) pictures.push_back(DocumentAccess::wrap<Picture>(owner, node));
  return pictures;
}

// collectPictures takes a:graphicData only for charts and diagrams, so what is no diagram here is
// one of the two chart kinds. A handle that is no longer alive counts as a plain picture.
PictureKind Picture::pictureKind() const {
  if (!isAlive() || std::string_view(node_.name()) != "a:graphicData") return PictureKind::Picture;
  const std::string_view uri = node_.attribute("uri").value();
  return uri == ns::kDiagram ? PictureKind::Diagram : PictureKind::Chart;
}

std::string Picture::svgData() const {
  DocumentState* state = this->state();
  if (!state || std::string_view(node_.name()) != "a:blip") return {};
  // The SVG form sits in an extension of the blip, whose own r:embed names the other picture that
  // data returns.
  for (pugi::xml_node extension : node_.child("a:extLst").children("a:ext")) {
    for (pugi::xml_node svg : extension.children()) {
      const std::string_view name = svg.name();
      const std::size_t colon = name.find(':');
      // A prefix is free to choose, so the name is compared after the colon and the namespace
      // settles which vocabulary it is from.
      if (name.substr(colon == std::string_view::npos ? 0 : colon + 1) != "svgBlip" ||
          xml::namespaceOf(svg) != ns::kSvgPicture) {
        continue;
      }
      const std::string part = mediaPartOf(*state, svg, svg.attribute("r:embed").value());
      return part.empty() ? std::string() : state->package.part(part);
    }
  }
  return {};
}

std::string Picture::data() const {
  DocumentState* state = this->state();
  if (!state) return {};
  // VML names its media in r:id, or in o:relid when that is missing; DrawingML uses r:embed. A
  // chart or diagram node has no such attribute, so its data is empty.
  const bool vml = std::string_view(node_.name()) == "v:imagedata";
  std::string id = node_.attribute(vml ? "r:id" : "r:embed").value();
  if (id.empty() && vml) id = node_.attribute("o:relid").value();
  const std::string part = mediaPartOf(*state, node_, id);
  return part.empty() ? std::string() : state->package.part(part);
}

std::string Picture::alternativeText() const {
  if (!isAlive()) return {};
  // The description wins over the title. An empty node gives an empty string, so the callers need
  // no test of their own.
  auto describedBy = [](pugi::xml_node properties) -> std::string {
    std::string text = properties.attribute("descr").value();
    return text.empty() ? properties.attribute("title").value() : text;
  };
  if (std::string_view(node_.name()) == "v:imagedata") {
    std::string text = node_.parent().attribute("alt").value();
    return text.empty() ? node_.attribute("o:title").value() : text;
  }
  DrawingPlace place = placeOf(node_);
  // The properties element depends on the kind of holder, so the three places are tried in turn.
  pugi::xml_node own = place.holder.child("pic:nvPicPr").child("pic:cNvPr");
  if (!own) own = place.holder.child("wps:cNvPr");
  if (!own) own = place.holder.child("wpg:cNvPr");
  const pugi::xml_node frame = place.frame.child("wp:docPr");
  std::string text = describedBy(own);
  // The frame's text describes the whole drawing, which may be a group, so it is used only when
  // the picture has none of its own.
  if (text.empty()) text = describedBy(frame);
  // A chart's or diagram's name ("Chart 1") says at least what it is.
  if (text.empty() && pictureKind() != PictureKind::Picture) {
    text = own.attribute("name").value();
    if (text.empty()) text = frame.attribute("name").value();
  }
  return text;
}

namespace {

// Gives one side in EMU, or 0 when unknown. A VML picture takes its size from the style of the
// shape around it.
std::int64_t drawingSize(pugi::xml_node node, bool width) {
  const char* const cssName = width ? "width" : "height";
  const char* const emuName = width ? "cx" : "cy";
  if (std::string_view(node.name()) == "v:imagedata") {
    const pugi::xml_node shape = node.parent();
    return vmlLength(shape.attribute("style").value(), cssName,
                     std::string_view(shape.parent().name()) == "v:group");
  }
  DrawingPlace place = placeOf(node);
  // In a group the frame's extent covers all members together, so the member's own a:ext is read
  // instead. The star stands for the shape properties element, whose prefix varies with the
  // holder.
  if (place.grouped && place.holder) {
    pugi::xml_node extent = place.holder.select_node("*/a:xfrm/a:ext").node();
    return xml::intAttribute(extent, emuName, 0);
  }
  return xml::intAttribute(place.frame.child("wp:extent"), emuName, 0);
}

}  // namespace

std::int64_t Picture::widthEmu() const { return isAlive() ? drawingSize(node_, true) : 0; }
std::int64_t Picture::heightEmu() const { return isAlive() ? drawingSize(node_, false) : 0; }

std::int64_t Image::widthEmu() const {
  return isAlive() ? xml::intAttribute(extentOf(node_), "cx", 0) : 0;
}
std::int64_t Image::heightEmu() const {
  return isAlive() ? xml::intAttribute(extentOf(node_), "cy", 0) : 0;
}
std::string Image::data() const {
  DocumentState* state = this->state();
  if (!state) return {};
  return state->package.part(mediaPartOf(*state, node_, blipOf(node_)));
}
std::string Image::contentType() const {
  DocumentState* state = this->state();
  if (!state) return {};
  const std::string part = mediaPartOf(*state, node_, blipOf(node_));
  return part.empty() ? std::string() : state->package.contentType(part);
}
// Writes to the frame's docPr. Drawings made here have no text on the picture itself, so
// Picture::alternativeText falls through to this one.
void Image::setDescription(const std::string& text) {
  if (!isAlive()) return;
  for (pugi::xml_node holder : node_.children()) {
    if (pugi::xml_node docPr = holder.child("wp:docPr")) xml::setAttribute(docPr, "descr", text);
  }
}

std::string Image::description() const {
  if (!isAlive()) return {};
  for (pugi::xml_node holder : node_.children()) {
    if (pugi::xml_node docPr = holder.child("wp:docPr")) return docPr.attribute("descr").value();
  }
  return {};
}

}  // namespace inkvane::model
