/*
 * Turns small pieces of CSS text into plain values: colours as six hex digits, lengths in points
 * and font sizes in half-points. No state is kept between calls. parseFontSize() handles keywords
 * and relative units itself and leaves the others to parseLengthPoints(); both read their number
 * through leadingNumber(). Unreadable input gives an empty string, false or 0.
 */
#include "css.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ascii.h"

namespace inkvane::formats {
namespace {

struct NamedColor {
  const char* name;
  const char* hex;
};

// Names must be in lower case, because parseColor() compares them exactly with a lowered value.
// The hex digits are returned as they stand, so they are kept in upper case like its other
// results.
const NamedColor kNamedColors[] = {
    {"black", "000000"},   {"silver", "C0C0C0"},  {"gray", "808080"},    {"grey", "808080"},
    {"white", "FFFFFF"},   {"maroon", "800000"},  {"red", "FF0000"},     {"purple", "800080"},
    {"fuchsia", "FF00FF"}, {"magenta", "FF00FF"}, {"green", "008000"},   {"lime", "00FF00"},
    {"olive", "808000"},   {"yellow", "FFFF00"},  {"navy", "000080"},    {"blue", "0000FF"},
    {"teal", "008080"},    {"aqua", "00FFFF"},    {"cyan", "00FFFF"},    {"orange", "FFA500"},
    {"pink", "FFC0CB"},    {"brown", "A52A2A"},   {"gold", "FFD700"},    {"violet", "EE82EE"},
    {"indigo", "4B0082"},  {"darkred", "8B0000"}, {"darkblue", "00008B"}, {"darkgreen", "006400"},
    {"lightgray", "D3D3D3"}, {"lightgrey", "D3D3D3"}, {"darkgray", "A9A9A9"},
    {"darkgrey", "A9A9A9"}, {"lightblue", "ADD8E6"}, {"lightgreen", "90EE90"},
    {"lightyellow", "FFFFE0"}, {"beige", "F5F5DC"}, {"crimson", "DC143C"}, {"coral", "FF7F50"},
    {"salmon", "FA8072"}, {"tomato", "FF6347"}, {"khaki", "F0E68C"}, {"orchid", "DA70D6"},
    {"plum", "DDA0DD"}, {"tan", "D2B48C"}, {"wheat", "F5DEB3"}, {"ivory", "FFFFF0"},
    {"lavender", "E6E6FA"}, {"turquoise", "40E0D0"}, {"skyblue", "87CEEB"},
    {"steelblue", "4682B4"}, {"royalblue", "4169E1"}, {"darkorange", "FF8C00"},
    {"whitesmoke", "F5F5F5"}, {"gainsboro", "DCDCDC"}, {"aliceblue", "F0F8FF"},
};

// True for an empty string as well, so callers also check the length.
bool allHex(const std::string& s) {
  for (char c : s) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string upper(std::string s) {
  // Through unsigned char, because toupper() is not defined for the negative values a plain char
  // may hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Reads a leading number; `rest` gets what follows it.
bool leadingNumber(const std::string& value, double& number, std::string& rest) {
  const char* begin = value.c_str();
  char* end = nullptr;
  // "1.2em" stops at the e, as no exponent digits follow, and leaves "em" as the unit. "1e400"
  // overflows to infinity and is refused below.
  number = std::strtod(begin, &end);
  if (end == begin || !std::isfinite(number)) return false;
  rest = lowerAscii(trimWhiteSpace(std::string(end)));
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parseDeclarations(const std::string& style) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t start = 0;
  // A style ending in ";" gives one last empty piece, which has no colon and is skipped.
  while (start <= style.size()) {
    size_t end = style.find(';', start);
    if (end == std::string::npos) end = style.size();
    std::string declaration = style.substr(start, end - start);
    // Only the first colon separates, so a value may hold colons of its own.
    size_t colon = declaration.find(':');
    if (colon != std::string::npos) {
      std::string name = lowerAscii(trimWhiteSpace(declaration.substr(0, colon)));
      std::string value = trimWhiteSpace(declaration.substr(colon + 1));
      std::string lowered = lowerAscii(value);
      // Lower-casing keeps the length, so a position found in the lowered copy also fits the
      // original, whose case is preserved.
      size_t important = lowered.find("!important");
      if (important != std::string::npos) value = trimWhiteSpace(value.substr(0, important));
      // An empty value is still passed on, and repeated names stay in the order written.
      if (!name.empty()) out.emplace_back(name, value);
    }
    start = end + 1;
  }
  return out;
}

std::string parseColor(const std::string& raw) {
  std::string value = lowerAscii(trimWhiteSpace(raw));
  if (value.empty()) return "";
  if (value[0] == '#') {
    std::string hex = value.substr(1);
    if (!allHex(hex)) return "";
    if (hex.size() == 3) {
      // Each digit is doubled: "#1af" gives "11AAFF".
      return upper(std::string{hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]});
    }
    if (hex.size() == 6) return upper(hex);
    // The last two digits are the alpha, which is dropped: "#11223380" gives "112233".
    if (hex.size() == 8) return upper(hex.substr(0, 6));
    return "";
  }
  if (value.compare(0, 4, "rgb(") == 0 || value.compare(0, 5, "rgba(") == 0) {
    size_t open = value.find('(');
    size_t close = value.find(')', open);
    if (close == std::string::npos) return "";
    std::string inside = value.substr(open + 1, close - open - 1);
    for (char& c : inside) {
      // strtod() skips spaces, so "rgb(1, 2, 3)" and "rgb(1 2 3 / 50%)" read alike. The loop below
      // stops after three numbers and leaves the alpha unread.
      if (c == ',' || c == '/') c = ' ';
    }
    int channels[3];
    const char* p = inside.c_str();
    for (int i = 0; i < 3; ++i) {
      char* end = nullptr;
      double v = std::strtod(p, &end);
      if (end == p) return "";
      if (*end == '%') {
        // "50%" gives 127.5, which rounds to 128 and prints as 80.
        v = v * 255.0 / 100.0;
        ++end;
      }
      // Clamped before the conversion, so each channel fits two hex digits and the text fits the
      // buffer.
      channels[i] = static_cast<int>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
      p = end;
    }
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X", channels[0], channels[1], channels[2]);
    return buffer;
  }
  for (const NamedColor& named : kNamedColors) {
    if (value == named.name) return named.hex;
  }
  // Legacy attribute values such as bgcolor="ff0000".
  if (value.size() == 6 && allHex(value)) return upper(value);
  return "";
}

bool parseLengthPoints(const std::string& value, double& points) {
  double number;
  std::string unit;
  if (!leadingNumber(trimWhiteSpace(value), number, unit)) return false;
  // A pixel is 1/96 inch and a point 1/72, so "16px" is 12 points; a bare number counts as pixels.
  // The sign is kept, and `points` stays untouched when the unit is unknown.
  if (unit == "pt") points = number;
  else if (unit == "px" || unit.empty()) points = number * 0.75;
  else if (unit == "cm") points = number * 72.0 / 2.54;
  else if (unit == "mm") points = number * 72.0 / 25.4;
  else if (unit == "in") points = number * 72.0;
  else if (unit == "pc") points = number * 12.0;
  else return false;
  return true;
}

int parseFontSize(const std::string& raw, int parentHalfPoints) {
  std::string value = lowerAscii(trimWhiteSpace(raw));
  struct Keyword {
    const char* name;
    int halfPoints;
  } const keywords[] = {
      {"xx-small", 14}, {"x-small", 15}, {"small", 20},   {"medium", 24},
      {"large", 27},    {"x-large", 36}, {"xx-large", 48}, {"xxx-large", 72},
  };
  for (const Keyword& k : keywords) {
    if (value == k.name) return k.halfPoints;
  }
  // Without a usable parent size, relative values scale from 12 points, the same as "medium".
  if (parentHalfPoints <= 0) parentHalfPoints = 24;
  // Integer division drops the fraction: a parent of 25 gives 20 for "smaller" and 30 for
  // "larger".
  if (value == "smaller") return parentHalfPoints * 5 / 6;
  if (value == "larger") return parentHalfPoints * 6 / 5;
  double number;
  std::string unit;
  if (!leadingNumber(value, number, unit) || number <= 0) return 0;
  double halfPoints;
  // "1.5em" under a parent of 24 gives 36; "rem" is scaled by the same parent.
  if (unit == "em" || unit == "rem") halfPoints = number * parentHalfPoints;
  else if (unit == "%") halfPoints = number * parentHalfPoints / 100.0;
  else {
    double points;
    if (!parseLengthPoints(value, points)) return 0;
    halfPoints = points * 2;
  }
  // Bounded before the conversion: a size past the range of int would
  // come out as the smallest.
  int result = static_cast<int>(std::lround(std::fmin(halfPoints, 3276.0)));
  // A tiny size such as "0.1pt" rounds to 0, which would read as a failure, so the least result is
  // one point.
  if (result < 2) result = 2;
  return result;
}

}  // namespace inkvane::formats
