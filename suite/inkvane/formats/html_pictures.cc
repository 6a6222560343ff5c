#include "html_pictures.h"

#include <cstdint>

#include "data_uri.h"
#include "markup.h"

namespace inkvane::formats {
namespace {

constexpr double kEmuPerPixel = 9525.0;

void appendPixels(std::string& out, const char* name, std::int64_t emu) {
  if (emu <= 0) return;
  out += ' ';
  out += name;
  out += "=\"" + std::to_string(static_cast<long long>(emu / kEmuPerPixel + 0.5)) + "\"";
}

const char* kindName(model::PictureKind kind) {
  switch (kind) {
    case model::PictureKind::Chart:
      return "chart";
    case model::PictureKind::Diagram:
      return "diagram";
    case model::PictureKind::Picture:
      break;
  }
  return "picture";
}

}  // namespace

void appendPicture(std::string& out, const model::Picture& picture) {
  std::string alternative = picture.alternativeText();
  // Told by the bytes: a package's content type may be wrong or missing. An
  // SVG given beside the picture is the drawing itself, the picture only its
  // stand-in for readers without SVG.
  std::string data = picture.svgData();
  std::string type = pictureType(data);
  if (type != "image/svg+xml") {
    data = picture.data();
    type = pictureType(data);
  }
  if (type.empty()) {
    if (alternative.empty()) alternative = kindName(picture.pictureKind());
    std::string label = escapedMarkup(alternative);
    out += "<span class=\"picture-placeholder\" role=\"img\" aria-label=\"" + label + "\">[" +
           label + "]</span>";
    return;
  }
  out += "<img src=\"data:" + type + ";base64," + encodeBase64(data) + "\"";
  appendPixels(out, "width", picture.widthEmu());
  appendPixels(out, "height", picture.heightEmu());
  out += " alt=\"";
  appendEscapedMarkup(out, alternative);
  out += "\">";
}

}  // namespace inkvane::formats
