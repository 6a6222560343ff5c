// Local image files named in a document JSON, embedded as data URIs before
// the text goes to the engine.
#ifndef LOOMRUN_JSONDOC_IMAGE_INLINING_H_
#define LOOMRUN_JSONDOC_IMAGE_INLINING_H_

#include <string>
#include <string_view>

namespace loomrun {

class Console;
class FileSystem;

// RFC 4648 Base64, standard alphabet, "=" padding, no line breaks; empty
// for no bytes.
std::string base64Encode(std::string_view bytes);
// The same, appended to `out`.
void appendBase64(std::string& out, std::string_view bytes);

// By a lower-cased extension: png, jpg/jpeg, gif, bmp, webp, svg; anything
// else (or none) is "image/png".
std::string_view mimeTypeForExtension(std::string_view extension);

// Every "src" string value that is an absolute path of a readable file
// becomes "data:<mime>;base64,<bytes>"; URLs, data URIs, relative paths and
// empty values stay as written, unreadable files stay and are reported.
// White space after "src" and after its colon is dropped. One pass; each
// outcome is one "[image] " line on standard error.
std::string inlineImages(std::string_view text, FileSystem& fileSystem, Console& console);

}  // namespace loomrun

#endif  // LOOMRUN_JSONDOC_IMAGE_INLINING_H_
