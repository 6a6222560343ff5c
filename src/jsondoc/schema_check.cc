/*
 * Checks a parsed JSON document against the embedded JSON Schema and reports each violation as a
 * warning with a path and a text offset. The schema is compiled once into linked nodes, on first
 * use. A checker then walks document and schema together, either collecting warnings or, without a
 * sink, just answering yes or no; that silent mode lets it try alternatives. The review at the end
 * ties it together: parse, print a syntax error or go on, note key positions, check, print the
 * warnings, and let strict mode turn them into a refusal.
 */
#include "jsondoc/schema_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <regex>
#include <unordered_map>

#include "host/decimal.h"
#include "jsondoc/document_schema.h"
#include "platform/console.h"
#include "platform/text.h"

namespace loomrun {
namespace {

using Kind = JsonEvents::Kind;

// JSON Schema's type names as bits.
enum TypeBit : unsigned {
  // One bit each, so that a set of allowed types and the type of a value compare with a single
  // AND. A schema's "number" compiles to 16 | 64 = 80, and a value such as 3 has type 80 too,
  // while 2.5 has only 16. So "integer" (64) takes 3 and not 2.5, and "number" takes both.
  kNullType = 1,
  kBooleanType = 2,
  kObjectType = 4,
  kArrayType = 8,
  kNumberType = 16,
  kStringType = 32,
  kIntegerType = 64,
};

// A choice of "enum" or "const". The text counts for strings and numbers; for null, true and false
// the kind says it all.
struct EnumValue {
  Kind kind;
  std::string text;
};

// One compiled subschema: the keywords the document schema uses. Others
// ("description", "default", "$id", ...) only annotate and are not kept.
struct SchemaNode {
  // Set by the schema `false`. The schema `true` leaves every field at its default, which accepts
  // anything.
  bool rejectsEverything = false;
  // Lets check() pass straight on to `reference` without looking at any other field.
  bool onlyReference = false;
  bool onlyTypes = false;  // "type" and nothing else that checks
  std::string title;
  // An OR of TypeBit values; 0 means that the schema does not limit the type.
  unsigned types = 0;
  // Like the other node pointers here, this points into CompiledSchema::nodes_ and owns nothing.
  // Null means that the keyword is absent.
  const SchemaNode* reference = nullptr;
  std::vector<std::pair<std::string, const SchemaNode*>> properties;
  // Holds `additionalProperties: false`; a subschema goes to `additional` instead. The two
  // "unevaluated" fields are split the same way.
  bool additionalForbidden = false;
  const SchemaNode* additional = nullptr;
  bool unevaluatedForbidden = false;
  const SchemaNode* unevaluated = nullptr;
  std::vector<std::string> required;
  const SchemaNode* items = nullptr;
  std::vector<const SchemaNode*> allOf;
  std::vector<const SchemaNode*> anyOf;
  // `then` and `otherwise` are read only when there is a condition.
  const SchemaNode* condition = nullptr;
  const SchemaNode* then = nullptr;
  const SchemaNode* otherwise = nullptr;
  const SchemaNode* negated = nullptr;
  // Kept apart from `enumValues` because an empty list of choices refuses every value, while no
  // list at all refuses none.
  bool hasEnum = false;
  std::vector<EnumValue> enumValues;
  // Optional, since 0 is a bound like any other and cannot stand for "no limit".
  std::optional<double> minimum;
  std::optional<double> maximum;
  std::size_t minLength = 0;
  std::optional<std::regex> pattern;
  // The pattern's source, for messages: a std::regex does not give it back.
  std::string patternText;
  // Strings already matched against `pattern`: documents repeat a few
  // colours many times, and a regular expression is slow to run.
  mutable std::unordered_map<std::string, bool> patternResults;
};

// Most names that differ differ in length or first letter: those are told
// apart without a call.
bool sameText(std::string_view a, std::string_view b) {
  // The test for empty text must come before a[0] is read. Lengths are equal by the time memcmp
  // runs, so one size serves both sides.
  return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
}

// strtod reads up to a terminating zero, which a view does not promise, hence the copy.
double numberValue(std::string_view number) { return std::strtod(std::string(number).c_str(), nullptr); }

// The schema, read with the document's own parser and compiled once.
class CompiledSchema {
 public:
  // `text_` is only a view, so the bytes behind it must outlive this object.
  explicit CompiledSchema(std::string_view text) : text_(text) {
    parseJsonTree(text_, tree_);
    root_ = compile(tree_.root());
  }
  const SchemaNode& root() const { return *root_; }

 private:
  static bool isBoolean(const JsonNode& value) { return value.kind == Kind::True || value.kind == Kind::False; }

  // Turns one schema value into a node, calling itself for nested schemas. A value that is neither
  // a boolean nor an object gives an empty node, which accepts everything. Unknown keywords fall
  // through the chain and leave no trace.
  const SchemaNode* compile(const JsonNode& value) {
    // The reference stays good while the recursive calls below append more nodes, because a deque
    // does not move its elements when it grows at the end. A vector would leave `node` dangling.
    SchemaNode& node = nodes_.emplace_back();
    if (isBoolean(value)) {
      node.rejectsEverything = value.kind == Kind::False;
      return &node;
    }
    if (value.kind != Kind::Object) return &node;
    for (const JsonNode& member : tree_.children(value)) {
      std::string_view keyword = member.key();
      if (keyword == "title" && member.kind == Kind::String) {
        node.title = member.text();
      } else if (keyword == "type") {
        // A list of names is ORed together: ["string", "null"] gives 32 | 1 = 33.
        if (member.kind == Kind::Array) {
          for (const JsonNode& name : tree_.children(member)) node.types |= typeBit(name.text());
        } else {
          node.types |= typeBit(member.text());
        }
      } else if (keyword == "$ref") {
        node.reference = definition(member.text());
      } else if (keyword == "properties") {
        for (const JsonNode& property : tree_.children(member)) {
          node.properties.emplace_back(property.key(), compile(property));
        }
      } else if (keyword == "additionalProperties") {
        if (isBoolean(member)) {
          node.additionalForbidden = member.kind == Kind::False;
        } else {
          node.additional = compile(member);
        }
      } else if (keyword == "unevaluatedProperties") {
        if (isBoolean(member)) {
          node.unevaluatedForbidden = member.kind == Kind::False;
        } else {
          node.unevaluated = compile(member);
        }
      } else if (keyword == "required") {
        for (const JsonNode& name : tree_.children(member)) node.required.emplace_back(name.text());
      } else if (keyword == "items") {
        node.items = compile(member);
      } else if (keyword == "allOf" || keyword == "anyOf") {
        auto& list = keyword == "allOf" ? node.allOf : node.anyOf;
        for (const JsonNode& branch : tree_.children(member)) list.push_back(compile(branch));
      } else if (keyword == "if") {
        node.condition = compile(member);
      } else if (keyword == "then") {
        node.then = compile(member);
      } else if (keyword == "else") {
        node.otherwise = compile(member);
      } else if (keyword == "not") {
        node.negated = compile(member);
      } else if (keyword == "enum") {
        node.hasEnum = true;
        for (const JsonNode& choice : tree_.children(member)) node.enumValues.push_back({choice.kind, std::string(choice.text())});
      } else if (keyword == "const") {
        // A constant is kept as a choice of one, so checkEnum() handles both keywords.
        node.hasEnum = true;
        node.enumValues.push_back({member.kind, std::string(member.text())});
      } else if (keyword == "minimum") {
        node.minimum = numberValue(member.text());
      } else if (keyword == "maximum") {
        node.maximum = numberValue(member.text());
      } else if (keyword == "minLength") {
        node.minLength = static_cast<std::size_t>(numberValue(member.text()));
      } else if (keyword == "pattern") {
        node.patternText = member.text();
        // Built here once, as compiling a regular expression is costly. A malformed pattern makes
        // the constructor throw std::regex_error.
        node.pattern.emplace(node.patternText, std::regex::ECMAScript);
      }
    }
    // With a single child that child is the "$ref" itself. A reference with any neighbour, even a
    // description, takes the longer way through check() instead.
    node.onlyReference = node.reference && value.childCount() == 1;
    // check() returns early on this flag, so a new keyword that checks anything must be added to
    // this list, or it would be skipped for values of the right type. The title is left out
    // because it only changes messages.
    node.onlyTypes = node.types != 0 && !node.reference && node.properties.empty() && !node.additionalForbidden &&
                     !node.additional && !node.unevaluatedForbidden && !node.unevaluated && node.required.empty() &&
                     !node.items && node.allOf.empty() && node.anyOf.empty() && !node.condition && !node.then &&
                     !node.otherwise && !node.negated && !node.hasEnum && !node.minimum && !node.maximum &&
                     node.minLength == 0 && !node.pattern;
    return &node;
  }

  // "#/$defs/<name>" only: the schema refers to nothing else. A definition
  // is compiled at its first mention, so that recursion ends.
  const SchemaNode* definition(std::string_view reference) {
    // "#/$defs/color" gives "color". Without a slash rfind() returns npos, and npos + 1 wraps to
    // 0, so the whole text is the name.
    std::string name(reference.substr(reference.rfind('/') + 1));
    auto found = definitions_.find(name);
    if (found != definitions_.end()) return found->second;
    // A stand-alone node that is handed out before its target exists. It must be in the map before
    // compile() runs below: a definition that mentions itself then finds this node instead of
    // being compiled again without end. Its `reference` is filled in afterwards, so nobody may
    // follow it until the constructor is done.
    SchemaNode& forward = nodes_.emplace_back();
    definitions_[name] = &forward;
    for (const JsonNode& member : tree_.children(tree_.root())) {
      if (member.key() != "$defs") continue;
      for (const JsonNode& definition : tree_.children(member)) {
        if (definition.key() == name) forward.reference = compile(definition);
      }
    }
    // A name that "$defs" does not hold leaves the node empty, and an empty node accepts every
    // value.
    forward.onlyReference = forward.reference != nullptr;
    return &forward;
  }

  // An unknown name adds no bit; if no name is known, `types` stays 0 and the type is not limited.
  static unsigned typeBit(std::string_view name) {
    if (name == "null") return kNullType;
    if (name == "boolean") return kBooleanType;
    if (name == "object") return kObjectType;
    if (name == "array") return kArrayType;
    if (name == "number") return kNumberType | kIntegerType;
    if (name == "string") return kStringType;
    if (name == "integer") return kIntegerType;
    return 0;
  }

  std::string_view text_;
  JsonTree tree_;
  // A deque for its stable addresses: nodes point at each other while more are still being added.
  std::deque<SchemaNode> nodes_;
  std::map<std::string, const SchemaNode*> definitions_;
  const SchemaNode* root_ = nullptr;
};

// Built at the first call and kept until the program ends, so pointers and views into the schema
// stay valid for every checker.
const CompiledSchema& documentSchema() {
  static const CompiledSchema schema(std::string_view(kDocumentSchemaBytes, sizeof(kDocumentSchemaBytes) - 1));
  return schema;
}

// Digits without a point or exponent are integral whatever their length, and need no conversion.
// Otherwise the value decides: "2.0" equals its conversion to long long and passes, "2.5" becomes
// 2 and does not. The upper bound is strict because 2^63 itself does not fit.
bool isIntegral(std::string_view number) {
  if (number.find_first_of(".eE") == std::string_view::npos) return true;
  double value = std::strtod(std::string(number).c_str(), nullptr);
  // Only a value in the range of long long converts to one.
  return value >= -0x1p63 && value < 0x1p63 && value == static_cast<double>(static_cast<long long>(value));
}

// An integral number gets two bits, so that it satisfies both "number" and "integer".
unsigned typeOf(const JsonNode& value) {
  switch (value.kind) {
    case Kind::Null: return kNullType;
    case Kind::False:
    case Kind::True: return kBooleanType;
    case Kind::Object: return kObjectType;
    case Kind::Array: return kArrayType;
    case Kind::String: return kStringType;
    case Kind::Number: return isIntegral(value.text()) ? kNumberType | kIntegerType : kNumberType;
  }
  return 0;
}

// Expects a single bit; a combination falls through to "a value".
std::string typeName(unsigned bit) {
  switch (bit) {
    case kNullType: return "null";
    case kBooleanType: return "a boolean";
    case kObjectType: return "an object";
    case kArrayType: return "an array";
    case kNumberType: return "a number";
    case kStringType: return "a string";
    case kIntegerType: return "an integer";
  }
  return "a value";
}

// "a string, null or an object"; a number includes the integers.
std::string typeList(unsigned types) {
  // "number" compiles to both number bits, and without this line the list would read "a number or
  // an integer". "integer" alone keeps its bit.
  if (types & kNumberType) types &= ~kIntegerType;
  std::vector<std::string> names;
  // The order of the words is fixed here, not taken from the schema: string, object and null (32 |
  // 4 | 1) read "a string, an object or null".
  for (unsigned bit : {kStringType, kNumberType, kIntegerType, kBooleanType, kObjectType, kArrayType, kNullType}) {
    if (types & bit) names.push_back(typeName(bit));
  }
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " or " : ", ";
    list += names[i];
  }
  return list;
}

// Reduces the two bits of an integral number to one, as typeName() needs. A failed "integer" check
// on 2.5 thus reads "expected an integer, found a number".
std::string foundTypeName(const JsonNode& value) {
  unsigned type = typeOf(value);
  return typeName(type & kNumberType ? kNumberType : type);
}

// Makes text from the document fit for one line of output: it escapes quotes and backslashes,
// turns control characters into spaces and cuts long text after at most 40 bytes.
std::string quoted(std::string_view text) {
  constexpr std::size_t kShownBytes = 40;
  std::string out = "\"";
  std::size_t end = text.size();
  if (end > kShownBytes) {
    // The cut must not split a UTF-8 character, so it moves back while the first byte left out is
    // a continuation byte. With a two-byte character at indexes 39 and 40, `end` goes from 40 to
    // 39 and the character is dropped whole. Reading text[end] is in range because the text is
    // longer than `end`.
    end = kShownBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  }
  for (char c : text.substr(0, end)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += ' ';
    } else {
      out += c;
    }
  }
  // The dots go inside the quotes, and only when something was cut.
  if (end < text.size()) out += "...";
  out += '"';
  return out;
}

// Scalars are shown as they stand, with strings shortened by quoted(). Objects and arrays are only
// named, since their content could be of any length.
std::string shownValue(const JsonNode& value) {
  switch (value.kind) {
    case Kind::Null: return "null";
    case Kind::False: return "false";
    case Kind::True: return "true";
    case Kind::Number: return std::string(value.text());
    case Kind::String: return quoted(value.text());
    case Kind::Object: return "an object";
    case Kind::Array: return "an array";
  }
  return {};
}

// Changes ASCII letters only, so the bytes of longer UTF-8 characters pass through and the length
// stays the same.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCase(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = lowerAscii(c);
  return lower;
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) from
// one word to the other, ignoring case.
std::size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of `a` into the first j letters of `b`. Row
  // 0 and column 0 are pure insertions and deletions, hence the extra row and column.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // Two neighbours swapped cost one edit rather than two substitutions. For "colro" and
      // "color" the last cell takes d[3][3] + 1 = 1. Both indexes must exceed 1, or the letters
      // and the cell two steps back would not exist.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The candidate the word most likely misspells: the same but for case, a
// few edits away, or the start of the other ("alignment" for "align").
std::optional<std::string> closeMatch(std::string_view word, const std::vector<std::string_view>& candidates) {
  // The lowest score wins: 0 for a difference in case alone, 2 or 4 for one or two edits, 5 for a
  // shared start. "titel" is one swap from "title" and scores 2; "alignment" is four edits from
  // "align", too many, but begins with it and scores 5.
  std::string lowerWord = lowerCase(word);
  std::optional<std::string> best;
  std::size_t bestScore = 0;
  for (std::string_view candidate : candidates) {
    // The word itself is no correction of itself.
    if (candidate == word) continue;
    std::string lowerCandidate = lowerCase(candidate);
    std::size_t shorter = std::min(lowerWord.size(), lowerCandidate.size());
    std::size_t score;
    if (lowerCandidate == lowerWord) {
      score = 0;
    } else {
      std::size_t distance = editDistance(lowerWord, lowerCandidate);
      // Short words get less room, as almost any two of them are a few edits apart: two edits from
      // five letters on, one for three or four, none below. The shorter of the two words decides.
      std::size_t allowed = shorter >= 5 ? 2 : shorter >= 3 ? 1 : 0;
      bool prefix = shorter >= 4 && (lowerWord.starts_with(lowerCandidate) || lowerCandidate.starts_with(lowerWord));
      if (distance <= allowed) {
        score = distance * 2;
      } else if (prefix) {
        score = 5;
      } else {
        continue;
      }
    }
    // The strict comparison keeps the earlier candidate on a tie, so the order of the candidates
    // matters.
    if (!best || score < bestScore) {
      best = std::string(candidate);
      bestScore = score;
    }
  }
  return best;
}

// Starts with a space so that callers can append it as it is; empty when nothing is close, which
// checkEnum() tests for.
std::string suggestion(std::string_view word, const std::vector<std::string_view>& candidates) {
  std::optional<std::string> match = closeMatch(word, candidates);
  return match ? " (did you mean " + quoted(*match) + "?)" : std::string();
}

// Which of an object's members some subschema has looked at, for
// "unevaluatedProperties".
class MemberSet {
 public:
  // Members are numbered by their place among the object's children, so `count` must be the
  // object's childCount(). With 70 members `more_` has 6 entries, and member 69 is more_[5].
  explicit MemberSet(std::size_t count) : more_(count > 64 ? count - 64 : 0, false) {}
  void mark(std::size_t i) {
    if (i < 64) {
      bits_ |= std::uint64_t{1} << i;
    } else {
      more_[i - 64] = true;
    }
  }
  bool marked(std::size_t i) const { return i < 64 ? (bits_ >> i) & 1 : more_[i - 64]; }
  // Both sets must have been made for the same object: the other's entries are read up to this
  // set's size.
  void merge(const MemberSet& other) {
    bits_ |= other.bits_;
    for (std::size_t i = 0; i < more_.size(); ++i) more_[i] = more_[i] || other.more_[i];
  }

 private:
  // Objects of up to 64 members, nearly all of them, need no allocation.
  std::uint64_t bits_ = 0;
  std::vector<bool> more_;
};

// Decides between `a.b` and `a["b c"]` in a path. The last line reads key[0], which the test for
// an empty key makes possible.
bool isIdentifier(std::string_view key) {
  if (key.empty()) return false;
  for (char c : key) {
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return !(key[0] >= '0' && key[0] <= '9');
}

// Holds the state of one run over one document. check() and its helpers call each other
// recursively, and `path_` must name the value at hand whenever warn() runs, so each step down
// pushes a step and pops it on return. The tree is held by reference and must outlive the checker.
class Checker {
 public:
  explicit Checker(const JsonTree& tree) : tree_(tree) {}

  std::vector<JsonWarning> run(const SchemaNode& schema) {
    std::vector<JsonWarning> warnings;
    // The root has no enclosing schema that could ask for evaluated members, hence the null.
    check(schema, tree_.root(), &warnings, nullptr);
    // Warnings arise keyword by keyword, not in text order: a missing key is found only after all
    // members are checked. The stable sort keeps the order of discovery for warnings at the same
    // offset.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const JsonWarning& a, const JsonWarning& b) { return a.offset < b.offset; });
    return warnings;
  }

 private:
  // `key` counts when `isKey` is set, `index` otherwise.
  struct Step {
    std::string_view key;
    std::size_t index = 0;
    bool isKey = false;
  };
  using Sink = std::vector<JsonWarning>*;
  using Names = std::vector<std::string_view>;

  // Gives texts such as `rows[2].name` or `rows[2]["my key"]`, and an empty one for the root. No
  // dot goes before the first key.
  std::string pathText() const {
    std::string text;
    for (const Step& step : path_) {
      if (!step.isKey) {
        text += '[' + std::to_string(step.index) + ']';
      } else if (isIdentifier(step.key)) {
        if (!text.empty()) text += '.';
        text += step.key;
      } else {
        text += '[' + quoted(step.key) + ']';
      }
    }
    return text;
  }

  // Without a sink the path is not built, but the caller has already built `message`. That is why
  // costly messages are guarded by a test of the sink before the call.
  void warn(Sink sink, std::size_t offset, std::string message) {
    if (sink) sink->push_back({offset, pathText(), std::move(message)});
  }

  // The result holds views into the schema's own strings, not copies.
  static Names propertyNames(const SchemaNode& schema) {
    Names names;
    for (const auto& property : schema.properties) names.push_back(property.first);
    return names;
  }

  // The property names that the schema and the subschemas it applies to
  // the value declare: what a key unknown to "unevaluatedProperties" may
  // misspell. Only looked for when there is a warning to give.
  Names knownNames(const SchemaNode& schema, const JsonNode& value) {
    // Follows only the subschemas that apply to this same object, not those of its members, whose
    // names belong elsewhere. A name may appear twice, which does not disturb closeMatch().
    Names names = propertyNames(schema);
    auto add = [&](const SchemaNode* branch) {
      if (!branch) return;
      Names more = knownNames(*branch, value);
      names.insert(names.end(), more.begin(), more.end());
    };
    add(schema.reference);
    for (const SchemaNode* branch : schema.allOf) add(branch);
    for (const SchemaNode* branch : schema.anyOf) {
      // A silent check: only branches that the value satisfies lend their names.
      if (check(*branch, value, nullptr, nullptr)) add(branch);
    }
    if (schema.condition) add(check(*schema.condition, value, nullptr, nullptr) ? schema.then : schema.otherwise);
    return names;
  }

  // Follows references to the node that says something itself, so that callers can read its
  // `types`. A result with types 0 means that the type is unknown.
  static const SchemaNode& resolved(const SchemaNode& schema) {
    const SchemaNode* node = &schema;
    while (node->reference && node->types == 0 && node->properties.empty() && !node->hasEnum) node = node->reference;
    return *node;
  }

  static std::string titled(const std::string& message, const SchemaNode& schema) {
    return schema.title.empty() ? message : message + " (" + schema.title + ")";
  }

  // True when the value conforms. Warnings go to `sink` when there is one;
  // `evaluated` collects the object's members looked at, for the enclosing
  // schema's "unevaluatedProperties".
  bool check(const SchemaNode& schema, const JsonNode& value, Sink sink, MemberSet* evaluated) {
    // With a sink, a failed check leaves its warnings there; without one, the result alone
    // matters, and many paths below return at the first failure.
    if (schema.rejectsEverything) {
      if (sink) warn(sink, value.offset, "unexpected value " + shownValue(value));
      return false;
    }
    // A schema of nothing but a reference is its target (every definition
    // is reached that way).
    if (schema.onlyReference) return check(*schema.reference, value, sink, evaluated);
    // Most values are checked by their type alone.
    if (schema.onlyTypes && (schema.types & typeOf(value)) != 0) return true;
    // Most failures below only clear this flag, so that one run can report several problems of the
    // same value.
    bool ok = true;
    bool isObject = value.kind == Kind::Object;
    // Members are tracked only for an "unevaluatedProperties" here or
    // above; this level's own set is merged upwards at the end.
    bool ownsMembers = isObject && (schema.unevaluatedForbidden || schema.unevaluated);
    std::optional<MemberSet> own;
    if (ownsMembers) own.emplace(value.childCount());
    // The schema's own set if it needs one, else the caller's, so that marks made here count
    // directly for the schema above. Null for a value that is no object, or when nobody asks.
    MemberSet* members = ownsMembers ? &*own : isObject ? evaluated : nullptr;

    // A value of the wrong type gets this one warning; the remaining keywords would only add
    // consequences of the same mistake.
    if (schema.types != 0 && (schema.types & typeOf(value)) == 0) {
      if (!sink) return false;
      warn(sink, value.offset,
           titled("expected " + typeList(schema.types) + ", found " + foundTypeName(value), schema));
      return false;
    }
    if (schema.reference && !check(*schema.reference, value, sink, members)) ok = false;
    if (schema.hasEnum && !checkEnum(schema, value, sink)) return false;
    // Tried silently, because failing the negated schema is the good outcome. The negated schema's
    // title serves as the end of the sentence: title "Width", value 0 and negated title "must not
    // be zero" give "Width 0 must not be zero".
    if (schema.negated && check(*schema.negated, value, nullptr, nullptr)) {
      if (!sink) return false;
      warn(sink, value.offset,
           (schema.title.empty() ? "value" : schema.title) + " " + shownValue(value) + " " +
               (schema.negated->title.empty() ? "is not allowed here" : schema.negated->title));
      ok = false;
    }
    if (value.kind == Kind::String && !checkString(schema, value, sink)) ok = false;
    if (value.kind == Kind::Number && !checkNumber(schema, value, sink)) ok = false;
    if (isObject && !checkObject(schema, value, sink, members)) ok = false;
    if (value.kind == Kind::Array && schema.items) {
      std::size_t index = 0;
      for (const JsonNode& item : tree_.children(value)) {
        path_.push_back({{}, index++, false});
        // Items get no member set: `members` numbers the members of one object, and an item has
        // its own.
        if (!check(*schema.items, item, sink, nullptr)) ok = false;
        path_.pop_back();
      }
    }
    // All branches run even after a failure, so that each can report and mark members.
    for (const SchemaNode* branch : schema.allOf) {
      if (!check(*branch, value, sink, members)) ok = false;
    }
    if (!schema.anyOf.empty() && !checkAnyOf(schema, value, sink, members)) ok = false;
    if (schema.condition) {
      // The condition marks into a set of its own, which is merged only if it holds: members seen
      // by a failed condition do not count as evaluated.
      std::optional<MemberSet> conditionMembers;
      if (members) conditionMembers.emplace(value.childCount());
      bool holds = check(*schema.condition, value, nullptr, conditionMembers ? &*conditionMembers : nullptr);
      if (holds && conditionMembers) members->merge(*conditionMembers);
      // Either branch may be absent, and then the condition has no effect on the result.
      const SchemaNode* branch = holds ? schema.then : schema.otherwise;
      if (branch && !check(*branch, value, sink, members)) ok = false;
    }
    // Must come after all the other keywords, since it deals with the members that none of them
    // marked. It marks the rest as it goes, so the merge tells the enclosing schema that all were
    // seen.
    if (ownsMembers) {
      if (!checkUnevaluated(schema, value, sink, *members)) ok = false;
      if (evaluated) evaluated->merge(*members);
    }
    return ok;
  }

  bool checkEnum(const SchemaNode& schema, const JsonNode& value, Sink sink) {
    for (const EnumValue& choice : schema.enumValues) {
      if (choice.kind == value.kind) {
        // Strings are compared by text and numbers by value, so 1.0 matches the choice 1.
        if (value.kind != Kind::String && value.kind != Kind::Number) return true;
        if (value.kind == Kind::String && sameText(choice.text, value.text())) return true;
        if (value.kind == Kind::Number && numberValue(choice.text) == numberValue(value.text())) return true;
      }
    }
    // From here on the value has failed, and the rest only words the warning.
    if (!sink) return false;
    unsigned kinds = 0;
    Names strings;
    for (const EnumValue& choice : schema.enumValues) {
      if (choice.kind == Kind::String) kinds |= kStringType;
      if (choice.kind == Kind::Number) kinds |= kNumberType;
      if (choice.kind == Kind::String) strings.push_back(choice.text);
    }
    // With only strings to choose from, the value 3 gives "expected a string, found a number"
    // instead of a list of words.
    if (kinds != 0 && (kinds & typeOf(value)) == 0) {
      warn(sink, value.offset, titled("expected " + typeList(kinds) + ", found " + foundTypeName(value), schema));
      return false;
    }
    std::string message = "unknown " + (schema.title.empty() ? std::string("value") : schema.title) + " " +
                          shownValue(value);
    std::string hint = value.kind == Kind::String ? suggestion(value.text(), strings) : std::string();
    // A close choice is suggested alone; otherwise all are listed. Among "left", "right" and
    // "center", "centre" gets "did you mean", while "top" gets `(expected "left", "right" or
    // "center")`.
    if (hint.empty() && !strings.empty()) {
      hint = " (expected ";
      for (std::size_t i = 0; i < strings.size(); ++i) {
        if (i > 0) hint += i + 1 == strings.size() ? " or " : ", ";
        hint += quoted(strings[i]);
      }
      hint += ")";
    }
    warn(sink, value.offset, message + hint);
    return false;
  }

  bool checkString(const SchemaNode& schema, const JsonNode& value, Sink sink) {
    bool ok = true;
    if (schema.minLength > 0 && value.text().size() < schema.minLength) {
      warn(sink, value.offset, "expected at least " + std::to_string(schema.minLength) + " characters");
      ok = false;
    }
    if (schema.pattern) {
      // The results stay with the schema node, so they also serve later documents. regex_search()
      // accepts a match anywhere in the text, so a pattern that means the whole string must anchor
      // itself with ^ and $.
      std::string text(value.text());
      auto cached = schema.patternResults.find(text);
      bool matches = cached != schema.patternResults.end()
                         ? cached->second
                         : schema.patternResults.emplace(text, std::regex_search(text, *schema.pattern)).first->second;
      if (!matches) {
        if (!sink) return false;
        warn(sink, value.offset,
             schema.title.empty() ? quoted(value.text()) + " does not match " + quoted(schema.patternText)
                                  : quoted(value.text()) + " is not a valid " + schema.title);
        ok = false;
      }
    }
    return ok;
  }

  bool checkNumber(const SchemaNode& schema, const JsonNode& value, Sink sink) {
    if (!schema.minimum && !schema.maximum) return true;
    double number = numberValue(value.text());
    // std::to_string() writes six decimals: "100.000000" loses its zeros and then its point and
    // becomes "100", "0.500000" becomes "0.5".
    auto shown = [](double bound) {
      std::string text = std::to_string(bound);
      text.erase(text.find_last_not_of('0') + 1);
      if (text.back() == '.') text.pop_back();
      return text;
    };
    // Both bounds are inclusive: a number equal to one passes.
    if (schema.minimum && number < *schema.minimum) {
      warn(sink, value.offset, "expected at least " + shown(*schema.minimum) + ", found " + std::string(value.text()));
      return false;
    }
    if (schema.maximum && number > *schema.maximum) {
      warn(sink, value.offset, "expected at most " + shown(*schema.maximum) + ", found " + std::string(value.text()));
      return false;
    }
    return true;
  }

  bool checkObject(const SchemaNode& schema, const JsonNode& value, Sink sink, MemberSet* members) {
    bool ok = true;
    JsonChildren children = tree_.children(value);
    bool constrainsRest = schema.additionalForbidden || schema.additional;
    // Counts along with the iterator, because MemberSet knows members by position.
    std::size_t i = 0;
    for (auto next = children.begin(); next != children.end(); ++next, ++i) {
      const JsonNode& member = *next;
      const SchemaNode* propertySchema = nullptr;
      for (const auto& property : schema.properties) {
        if (sameText(property.first, member.key())) {
          propertySchema = property.second;
          break;
        }
      }
      // A member that this schema says nothing about stays unmarked, for "unevaluatedProperties"
      // to find.
      if (!propertySchema && !constrainsRest) continue;
      // Marked before its value is judged: "evaluated" means looked at, and a member that fails
      // here is not reported a second time as unevaluated.
      if (members) members->mark(i);
      if (!propertySchema && schema.additionalForbidden) {
        if (sink) {
          warn(sink, member.keyOffset,
               "unknown key " + quoted(member.key()) + suggestion(member.key(), propertyNames(schema)));
        }
        ok = false;
        continue;
      }
      const SchemaNode& memberSchema = propertySchema ? *propertySchema : *schema.additional;
      // Asked first, so that a misspelt key gives one warning about the key rather than a puzzling
      // one about its value.
      if (!propertySchema && !checkRestMember(memberSchema, member, sink, propertyNames(schema))) {
        ok = false;
        continue;
      }
      // Pushed only for the value. Warnings about the key itself carry the path of the object that
      // holds it.
      path_.push_back({member.key(), 0, true});
      if (!check(memberSchema, member, sink, nullptr)) ok = false;
      path_.pop_back();
    }
    for (const std::string& key : schema.required) {
      bool present = std::any_of(children.begin(), children.end(),
                                 [&](const JsonNode& member) { return sameText(member.key(), key); });
      if (present) continue;
      ok = false;
      if (!sink) continue;
      // The warning points at the object unless some key looks like the missing one: with "widht"
      // in place of "width" it points at that key and adds `(found "widht")`.
      std::size_t offset = value.offset;
      std::string hint;
      for (const JsonNode& member : children) {
        if (closeMatch(member.key(), {key})) {
          offset = member.keyOffset;
          hint = " (found " + quoted(member.key()) + ")";
          break;
        }
      }
      warn(sink, offset, "missing required key " + quoted(key) + hint);
    }
    return ok;
  }

  // A member that no property names but a schema for the rest takes: when
  // its value is not even of that schema's type and its name is close to a
  // known one, it is a misspelt key, not a value in the wrong form.
  bool checkRestMember(const SchemaNode& schema, const JsonNode& member, Sink sink, const Names& knownNames) {
    // True means that the caller should go on and check the value; false means that the key was
    // reported and the value should be skipped. Without a sink there is nothing to word, and the
    // ordinary check finds the wrong type itself.
    if (!sink) return true;
    const SchemaNode& target = resolved(schema);
    if (target.types == 0 || (target.types & typeOf(member)) != 0) return true;
    std::optional<std::string> match = closeMatch(member.key(), knownNames);
    if (!match) return true;
    warn(sink, member.keyOffset, "unknown key " + quoted(member.key()) + " (did you mean " + quoted(*match) + "?)");
    return false;
  }

  bool checkUnevaluated(const SchemaNode& schema, const JsonNode& value, Sink sink, MemberSet& members) {
    if (!schema.unevaluatedForbidden && !schema.unevaluated) return true;
    bool ok = true;
    JsonChildren children = tree_.children(value);
    std::size_t i = 0;
    for (auto next = children.begin(); next != children.end(); ++next, ++i) {
      // Already covered by this schema's properties or by a subschema applied to the same object.
      if (members.marked(i)) continue;
      const JsonNode& member = *next;
      // Marks every remaining member, also a refused one, so that an outer schema does not report
      // it again.
      members.mark(i);
      if (schema.unevaluatedForbidden) {
        if (sink) {
          warn(sink, member.keyOffset,
               "unknown key " + quoted(member.key()) + suggestion(member.key(), knownNames(schema, value)));
        }
        ok = false;
        continue;
      }
      if (!checkRestMember(*schema.unevaluated, member, sink, knownNames(schema, value))) {
        ok = false;
        continue;
      }
      path_.push_back({member.key(), 0, true});
      if (!check(*schema.unevaluated, member, sink, nullptr)) ok = false;
      path_.pop_back();
    }
    return ok;
  }

  // The first branch that holds counts. When none does, the one branch of
  // the value's type tells what is wrong; when none is of its type, the
  // types of all of them are what was expected.
  bool checkAnyOf(const SchemaNode& schema, const JsonNode& value, Sink sink, MemberSet* members) {
    // Silent, since a branch that fails is no error as long as another holds.
    for (const SchemaNode* branch : schema.anyOf) {
      if (check(*branch, value, nullptr, members)) return true;
    }
    if (!sink) return false;
    unsigned types = 0;
    for (const SchemaNode* branch : schema.anyOf) {
      const SchemaNode& target = resolved(*branch);
      if (target.types == 0 || (target.types & typeOf(value)) != 0) {
        // Run once more, now with the sink, just for its warnings; the result is known to be
        // false. Later branches are not reported.
        check(*branch, value, sink, members);
        return false;
      }
      types |= target.types;
    }
    // For a string branch and an object branch, the value 3 gives "expected a string or an object,
    // found a number".
    warn(sink, value.offset, titled("expected " + typeList(types) + ", found " + foundTypeName(value), schema));
    return false;
  }

  const JsonTree& tree_;
  // The steps from the root to the value being checked; empty at the root.
  std::vector<Step> path_;
};

}  // namespace

std::vector<JsonWarning> checkDocumentJson(const JsonTree& tree) {
  return Checker(tree).run(documentSchema().root());
}

// `text` must be the text that the tree was parsed from, as the warnings' offsets are turned into
// lines and columns with it. A line reads like "warning: a.json:3:7: size.width: expected a
// number, found a string"; for the root the path is left out.
std::string warningLines(std::string_view fileName, std::string_view text,
                         const std::vector<JsonWarning>& warnings) {
  std::string lines;
  std::size_t shown = std::min(warnings.size(), kMaximumWarningsShown);
  for (std::size_t i = 0; i < shown; ++i) {
    const JsonWarning& warning = warnings[i];
    TextPosition position = textPosition(text, warning.offset);
    lines += "warning: ";
    lines += fileName;
    lines += ':' + std::to_string(position.line) + ':' + std::to_string(position.column) + ": ";
    if (!warning.path.empty()) lines += warning.path + ": ";
    lines += warning.message;
    lines += '\n';
  }
  // The rest are only counted, in one closing line.
  if (warnings.size() > shown) {
    lines += "warning: ";
    lines += fileName;
    lines += ": " + std::to_string(warnings.size() - shown) + " more warnings not shown\n";
  }
  return lines;
}

std::u16string syntaxErrorLine(std::u16string_view fileName, const JsonCheck& check) {
  return u"no valid JSON in " + std::u16string(fileName) + u": " + fromUtf8(check.reason) + u" (line " +
         decimalText(static_cast<unsigned long>(check.position.line)) + u", column " +
         decimalText(static_cast<unsigned long>(check.position.column)) + u", offset " +
         decimalText(static_cast<unsigned long>(check.offset)) + u")\n";
}

namespace {

// In a well-formed text a quoted word followed by a colon is a key, so the
// keys hold every place a scan for the quoted word before a colon finds.
void findWrittenKeys(const JsonTree& tree, std::string_view text, WrittenKeys& keys) {
  // The quotes belong to the words, so the key "mysrc" does not match.
  constexpr std::string_view kSource = "\"src\"";
  constexpr std::string_view kTemplate = "\"template\"";
  for (const JsonNode& node : tree.nodes()) {
    // Only a member has a key, and a key ends in the word's letters also
    // when it is decoded.
    if (node.keyOffset == 0 || !(node.key().ends_with("src") || node.key().ends_with("template"))) continue;
    // The key's closing quote: before the value, its colon and white space.
    std::size_t end = node.offset - 1;
    while (text[end] != ':') --end;
    // Only white space and one colon lie between a key and its value, so going back from the value
    // meets that colon first, then the key's closing quote. A colon inside the key is not reached.
    --end;
    while (text[end] != '"') --end;
    // Compares the text as written, not the decoded key: a key written `a\"src` ends in the quoted
    // word too, and a plain scan of the text would find it there.
    auto endsWith = [&](std::string_view word) {
      return end + 1 >= word.size() && text.substr(end + 1 - word.size(), word.size()) == word;
    };
    // A position already set is kept, so both fields must be npos at the start, and the first
    // match in the order of nodes() counts. With the closing quote at index 10, the word starts at
    // 10 + 1 - 5 = 6, its opening quote.
    if (keys.firstSource == std::string_view::npos && endsWith(kSource)) keys.firstSource = end + 1 - kSource.size();
    if (keys.firstTemplate == std::string_view::npos && endsWith(kTemplate)) {
      keys.firstTemplate = end + 1 - kTemplate.size();
    }
  }
}

}  // namespace

// Malformed text ends the review at once, with `keys` untouched. Schema warnings are printed in
// either mode; only `strict` makes them refuse the document.
DocumentReview reviewDocumentJson(std::string_view text, std::u16string_view fileName, bool strict,
                                  Console& console, WrittenKeys* keys) {
  JsonTree tree;
  JsonCheck check = parseJsonTree(text, tree);
  if (!check.wellFormed) {
    console.writeError(syntaxErrorLine(fileName, check));
    return DocumentReview::Malformed;
  }
  // Done before the check, so the positions are filled in whatever the warnings decide. Callers
  // that do not need them pass null.
  if (keys) findWrittenKeys(tree, text, *keys);
  std::vector<JsonWarning> warnings = checkDocumentJson(tree);
  if (warnings.empty()) return DocumentReview::Usable;
  std::string name = toUtf8(fileName);
  console.writeError(fromUtf8(warningLines(name, text, warnings)));
  if (!strict) return DocumentReview::Usable;
  // Counts all warnings, including those that the printed list left out.
  console.writeError(fromUtf8("LOOMRUN_STRICT_JSON=1: " + std::to_string(warnings.size()) + " warning" +
                              (warnings.size() == 1 ? "" : "s") + " about " + name + ", no document made\n"));
  return DocumentReview::Refused;
}

}  // namespace loomrun
