// For tests only: one small picture (a 2x1 red PNG) as Base64, for pages,
// data URIs and packages that need a real one.
#ifndef INKVANE_FORMATS_TEST_PICTURE_H_
#define INKVANE_FORMATS_TEST_PICTURE_H_

namespace inkvane::formats {

inline constexpr char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAABCAIAAAB7QOjdAAAAEElEQVR4nGP4z8DAwMDAAAAe/wH/"
    "c2ZKUgAAAABJRU5ErkJggg==";

}  // namespace inkvane::formats

#endif  // INKVANE_FORMATS_TEST_PICTURE_H_
