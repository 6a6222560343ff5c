// The small part of CSS the readers understand: inline declarations,
// colours and lengths.
#ifndef INKVANE_FORMATS_CSS_H_
#define INKVANE_FORMATS_CSS_H_

#include <string>
#include <utility>
#include <vector>

namespace inkvane::formats {

// "a: b; c: d" as lower-cased names with trimmed values, "!important"
// dropped; declarations without a colon are skipped.
std::vector<std::pair<std::string, std::string>> parseDeclarations(const std::string& style);

// "#rgb", "#rrggbb", "rgb(r, g, b)" (numbers or percentages) or one of the
// named colours, to "RRGGBB"; empty for anything else (and "transparent").
std::string parseColor(const std::string& value);

// A font size in half-points from "12pt", "16px", "1.2em", "120%", "medium"
// and the like; `parentHalfPoints` is what relative sizes scale. 0 when the
// value cannot be read.
int parseFontSize(const std::string& value, int parentHalfPoints);

// A length in points from "2cm", "10mm", "1in", "12pt", "16px", "1pc";
// false when there is no number or unit it knows.
bool parseLengthPoints(const std::string& value, double& points);

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_CSS_H_
