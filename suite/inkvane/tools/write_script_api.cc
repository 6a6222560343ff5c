// Writes or checks docs/script-api.md's reference part from the engine's binding table.
#include <cstdio>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "api_table.h"
#include "file_io.h"

#ifndef INKVANE_SCRIPT_API_BUILD_DIR
// Shown only in the regenerate hint that check() prints; without a definition from the build, the
// hint carries this placeholder text.
#define INKVANE_SCRIPT_API_BUILD_DIR "<build>"
#endif

namespace {

using inkvane::ApiClass;
using inkvane::ApiDescription;
using inkvane::ApiGlobal;
using inkvane::MethodSpec;

// The two literals join into one line, which splitAtMarker() compares whole. Documents hold their
// own copy of it and write() carries that copy over, so a change of wording here makes committed
// files fail until their marker line is changed too.
constexpr std::string_view kMarker =
    "<!-- Everything below is written from the engine's binding table by inkvane_script_api; "
    "edit the table, not this text. -->";
// Serves as a heading when writing and as a signal when reading: referencedMethodNames() drops the
// owner at this title, so both sides must use the same text.
constexpr std::string_view kGlobalFunctionsTitle = "Global functions";

struct ReferenceMethod {
  std::string name;
  std::string arguments;
  std::string returns;
  std::string summary;
};

struct ReferenceSection {
  std::string title;
  std::string owner;  // what method names are qualified with; empty for global functions
  std::string summary;
  std::vector<ReferenceMethod> methods;
};

std::string qualifiedName(const std::string& owner, const std::string& method) {
  return owner.empty() ? method : owner + "." + method;
}

// Flattens the table into sections in document order: named globals, then the global functions,
// then classes. Both the generated text and boundMethodNames() start from here, so the names
// check() expects are the ones the text contains.
std::vector<ReferenceSection> referenceSections(const ApiDescription& api) {
  std::vector<ReferenceSection> sections;
  auto methodsOf = [](std::span<const MethodSpec> specs) {
    std::vector<ReferenceMethod> methods;
    for (const MethodSpec& spec : specs) {
      methods.push_back({spec.name, spec.arguments, spec.returns, spec.summary});
    }
    return methods;
  };
  for (const ApiGlobal& global : api.globals) {
    // An empty name marks an entry whose methods are called without an owner; the second loop
    // collects those.
    if (*global.name == '\0') continue;
    sections.push_back({global.name, global.name, global.summary, methodsOf(global.methods)});
  }
  ReferenceSection functions{std::string(kGlobalFunctionsTitle), "", "", {}};
  for (const ApiGlobal& global : api.globals) {
    if (*global.name != '\0') continue;
    // Several unnamed entries share one section, which takes the first summary that isn't empty.
    if (functions.summary.empty()) functions.summary = global.summary;
    std::vector<ReferenceMethod> methods = methodsOf(global.methods);
    functions.methods.insert(functions.methods.end(), methods.begin(), methods.end());
  }
  if (!functions.methods.empty()) sections.push_back(functions);
  for (const ApiClass& apiClass : api.classes) {
    ReferenceSection section{apiClass.name, apiClass.name, apiClass.summary,
                             methodsOf(apiClass.methods)};
    // The engine gives every class this method; it is in no class's table,
    // and its answer names the class.
    const MethodSpec& classType = inkvane::kGetClassTypeMethod;
    section.methods.push_back({classType.name, classType.arguments, classType.returns,
                               std::string("The class's type name, \"") + apiClass.classType +
                                   "\"; every class has this method."});
    sections.push_back(section);
  }
  return sections;
}

// A backslash before a letter ("\n" in a summary) shows as itself in
// Markdown, so only the ones before punctuation need escaping.
std::string markdownText(std::string_view text) {
  // Escapes by context. For example, a_b becomes a\_b, while a backslash before * is escaped along
  // with the star, giving \\\* so that both characters show. A backslash that ends the text stays
  // single.
  std::string escaped;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool markup = c == '*' || c == '_' || c == '`' || c == '[' || c == ']' || c == '<' || c == '~';
    if (c == '\\' && i + 1 < text.size()) {
      char next = text[i + 1];
      // Printable ASCII without digits and letters, which leaves punctuation. Bytes of multi-byte
      // UTF-8 characters fall outside the range whether char is signed or not.
      markup = next >= 0x21 && next <= 0x7e && !(next >= '0' && next <= '9') &&
               !(next >= 'a' && next <= 'z') && !(next >= 'A' && next <= 'Z');
    }
    if (markup) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// Enough of GitHub's heading anchors for titles of letters, digits and spaces.
std::string anchorOf(const std::string& title) {
  // "Global functions" gives "global-functions". The links in the lists and in typeText() work
  // only while this matches the anchors made from the "## " headings.
  std::string anchor;
  for (char c : title) {
    if (c == ' ') {
      anchor += '-';
    } else {
      anchor += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  return anchor;
}

// Links each alternative that is exactly a class name and escapes the others. With a class Foo,
// "Foo | null" becomes "[Foo](#foo) | null", but "Foo[]" is no class name and stays plain, with
// its brackets escaped.
std::string typeText(const std::string& returns, const std::set<std::string>& classNames) {
  std::string text;
  std::size_t start = 0;
  while (start <= returns.size()) {
    std::size_t end = returns.find(" | ", start);
    if (end == std::string::npos) end = returns.size();
    std::string alternative = returns.substr(start, end - start);
    if (!text.empty()) text += " | ";
    if (classNames.count(alternative) != 0) {
      text += "[" + alternative + "](#" + anchorOf(alternative) + ")";
    } else {
      text += markdownText(alternative);
    }
    // After the last alternative end is the string's size, so this moves start past it and ends
    // the loop.
    start = end + 3;
  }
  return text;
}

// Returns all that follows the marker line, starting with the newline that leaves a blank line
// after it. referencedMethodNames() parses the "## " and "### `" headings written here, so change
// their form in both places.
std::string generatedReference(const ApiDescription& api) {
  std::vector<ReferenceSection> sections = referenceSections(api);
  std::set<std::string> classNames;
  for (const ApiClass& apiClass : api.classes) classNames.insert(apiClass.name);

  std::ostringstream out;
  out << "\n## API reference\n\n";
  std::string globals;
  std::string classes;
  for (const ReferenceSection& section : sections) {
    // Anything not titled like a class, the global functions included, is listed under the
    // globals.
    std::string& list = classNames.count(section.title) != 0 ? classes : globals;
    if (!list.empty()) list += ", ";
    list += "[" + section.title + "](#" + anchorOf(section.title) + ")";
  }
  out << "Globals: " << globals << ".\n\n";
  out << "Classes: " << classes << ".\n";
  for (const ReferenceSection& section : sections) {
    out << "\n## " << section.title << "\n\n" << markdownText(section.summary) << "\n";
    for (const ReferenceMethod& method : section.methods) {
      // The signature sits in a code span, where Markdown takes no backslash escapes, so it is
      // written without markdownText().
      out << "\n### `" << method.name << "(" << method.arguments << ")`";
      if (!method.returns.empty()) out << " \xE2\x86\x92 " << typeText(method.returns, classNames);
      out << "\n\n" << markdownText(method.summary) << "\n";
    }
  }
  return out.str();
}

std::vector<std::string> boundMethodNames(const ApiDescription& api) {
  std::vector<std::string> names;
  for (const ReferenceSection& section : referenceSections(api)) {
    for (const ReferenceMethod& method : section.methods) {
      names.push_back(qualifiedName(section.owner, method.name));
    }
  }
  return names;
}

// The committed text may be stale or hand-edited, so the names it gives are
// read from its headings rather than assumed to follow the table.
std::vector<std::string> referencedMethodNames(const std::string& reference) {
  std::vector<std::string> names;
  std::string owner;
  std::istringstream lines(reference);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A "### " line can't match this prefix, as its third character is not a space. The owner
    // found here holds for the method headings up to the next section.
    if (line.rfind("## ", 0) == 0) {
      owner = line.substr(3);
      if (owner == kGlobalFunctionsTitle) owner.clear();
    } else if (line.rfind("### `", 0) == 0) {
      std::string name = line.substr(5);
      // Cuts at the argument list, or at the closing backtick if there is none: "### `getText(a)`"
      // gives "getText".
      name = name.substr(0, name.find_first_of("(`"));
      if (!name.empty()) names.push_back(qualifiedName(owner, name));
    }
  }
  return names;
}

// Splits after the first line that equals the marker: head keeps that line, reference gets the
// rest. A carriage return is ignored in the comparison but stays in head. Without a marker both
// outputs are left untouched.
bool splitAtMarker(const std::string& text, std::string& head, std::string& reference) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t next = end == std::string::npos ? text.size() : end + 1;
    std::string_view line(text.data() + start,
                          (end == std::string::npos ? text.size() : end) - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == kMarker) {
      head = text.substr(0, next);
      // The marker was the last line and had no newline; without this one the generated text would
      // not be separated from it by a blank line.
      if (end == std::string::npos) head += '\n';
      reference = text.substr(next);
      return true;
    }
    start = next;
  }
  return false;
}

// Prints the reason itself when it fails, so callers only have to return their exit status.
bool committedParts(const std::string& path, std::string& head, std::string& reference) {
  std::string text;
  if (inkvane::Status read = inkvane::readWholeFile(path, inkvane::kNoSizeLimit, text); !read) {
    std::fprintf(stderr, "inkvane_script_api: %s\n", read.message.c_str());
    return false;
  }
  if (!splitAtMarker(text, head, reference)) {
    std::fprintf(stderr, "inkvane_script_api: %s has no line\n  %s\n", path.c_str(),
                 std::string(kMarker).c_str());
    return false;
  }
  return true;
}

// The byte comparison alone decides the result; the name lists afterwards only explain a
// difference. A reference that differs in nothing but a summary gets no names, just the closing
// message.
int check(const std::string& path) {
  std::string head;
  std::string reference;
  if (!committedParts(path, head, reference)) return 1;
  const ApiDescription& api = inkvane::scriptApi();
  if (reference == generatedReference(api)) return 0;

  std::vector<std::string> bound = boundMethodNames(api);
  std::vector<std::string> referenced = referencedMethodNames(reference);
  std::set<std::string> boundSet(bound.begin(), bound.end());
  std::set<std::string> referencedSet(referenced.begin(), referenced.end());
  for (const std::string& name : bound) {
    if (referencedSet.count(name) == 0) {
      std::fprintf(stderr, "%s: missing from the reference: %s\n", path.c_str(), name.c_str());
    }
  }
  // A heading may occur more than once in edited text; each unbound name is printed once.
  std::set<std::string> reported;
  for (const std::string& name : referenced) {
    if (boundSet.count(name) == 0 && reported.insert(name).second) {
      std::fprintf(stderr, "%s: not bound: %s\n", path.c_str(), name.c_str());
    }
  }
  std::fprintf(stderr,
               "%s: differs from the binding table; regenerate with: cmake --build %s --target "
               "update_script_api\n",
               path.c_str(), INKVANE_SCRIPT_API_BUILD_DIR);
  return 1;
}

// Keeps the committed file's head byte for byte and replaces everything after the marker. The
// committed file is read in full before the output is written.
int write(const std::string& committedPath, const std::string& outputPath) {
  std::string head;
  std::string reference;
  if (!committedParts(committedPath, head, reference)) return 1;
  std::string text = head + generatedReference(inkvane::scriptApi());
  if (inkvane::Status written = inkvane::writeFileAtomically(outputPath, text); !written) {
    std::fprintf(stderr, "inkvane_script_api: %s\n", written.message.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--check") return check(argv[2]);
  // Refuses a first argument that looks like an option, so a mistyped "--chekc" prints the usage
  // instead of being taken for a path.
  if (argc == 3 && std::string_view(argv[1]).rfind("--", 0) != 0) return write(argv[1], argv[2]);
  std::fprintf(stderr,
               "usage: %s <committed.md> <output.md>\n"
               "       %s --check <committed.md>\n",
               argv[0], argv[0]);
  return 1;
}
