#include "jsondoc/image_inlining.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "platform/console.h"
#include "testing/virtual_file_system.h"

namespace loomrun {
namespace {

TEST(Base64EncodeTest, Rfc4648Vectors) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\0\0", 3), "AAAA"},
      {"\xFF\xFF\xFF", "////"},
      {"\xFB\xEF\xBE", "++++"},
      {std::string("\x00\x10\x83\x10\x51\x87\x20\x92\x8b\x30\xd3\x8f\x41\x14\x93\x51\x55\x97"
                   "\x61\x96\x9b\x71\xd7\x9f\x82\x18\xa3\x92\x59\xa7\xa2\x9a\xab\xb2\xdb\xaf"
                   "\xc3\x1c\xb3\xd3\x5d\xb7\xe3\x9e\xbb\xf3\xdf\xbf",
                   48),
       "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(base64Encode(bytes), expected);
  }
  std::string out = "prefix:";
  appendBase64(out, "fo");
  EXPECT_EQ(out, "prefix:Zm8=");
}

TEST(MimeTypeForExtensionTest, Table) {
  const std::pair<std::string, std::string> cases[] = {
      {"png", "image/png"},   {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"bmp", "image/bmp"},   {"webp", "image/webp"},     {"svg", "image/svg+xml"}, {"tif", "image/png"},
      {"", "image/png"},      {"JPG", "image/png"},  // the caller lower-cases first
  };
  for (const auto& [extension, expected] : cases) {
    EXPECT_EQ(mimeTypeForExtension(extension), expected) << extension;
  }
}

// Serves its bytes at most `chunk` at a time, as a real file may, and
// reports the size it is given, which may differ from its content's.
class ChunkedReadableFile : public ReadableFile {
 public:
  ChunkedReadableFile(std::string content, std::size_t chunk, std::uint64_t reportedSize)
      : content_(std::move(content)), chunk_(chunk), reportedSize_(reportedSize) {}
  bool size(std::uint64_t& size) override {
    size = reportedSize_;
    return true;
  }
  std::int64_t read(char* buffer, std::size_t capacity) override {
    std::size_t count = std::min({capacity, chunk_, content_.size() - at_});
    std::memcpy(buffer, content_.data() + at_, count);
    at_ += count;
    return static_cast<std::int64_t>(count);
  }

 private:
  std::string content_;
  std::size_t chunk_;
  std::uint64_t reportedSize_;
  std::size_t at_ = 0;
};

// Opened files are read in chunks and may report other sizes (a device,
// a file that grows, a size too large to hold).
class ChunkedFileSystem : public VirtualFileSystem {
 public:
  std::size_t readChunk = 7;
  std::map<std::u16string, std::uint64_t> reportedSizes;

  std::unique_ptr<ReadableFile> openForSharedReading(const std::u16string& path) override {
    if (!VirtualFileSystem::openForSharedReading(path)) return nullptr;
    std::string bytes = content(path);
    auto reported = reportedSizes.find(path);
    std::uint64_t size = reported == reportedSizes.end() ? bytes.size() : reported->second;
    return std::make_unique<ChunkedReadableFile>(std::move(bytes), readChunk, size);
  }
};

class InlineImagesTest : public testing::Test {
 protected:
  std::string inline_(const std::string& text) {
    console.error.clear();
    return inlineImages(text, fileSystem, console);
  }
  ChunkedFileSystem fileSystem;
  RecordingConsole console;
};

TEST_F(InlineImagesTest, RewritesOnlyAbsolutePathsOfReadableFiles) {
  fileSystem.addFile(u"/pics/a.png", "foo");
  fileSystem.addFile(u"C:a.png", "f");
  fileSystem.addFile(u"C:\\pics\\photo.JPG", "fo");
  fileSystem.addFile(u"\\\\server\\share\\x.gif", "foob");
  fileSystem.addFile(u"/pics/scan.tif", "foo");
  fileSystem.addFile(u"/pics/empty.png", "");
  fileSystem.addFile(u"/pics/t\u00e9.svg", "foo");
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"src": "/pics/a.png"})", R"({"src":"data:image/png;base64,Zm9v"})"},
      {R"({"src": "C:a.png"})", R"({"src":"data:image/png;base64,Zg=="})"},
      {R"({"src": "C:\\pics\\photo.JPG"})", R"({"src":"data:image/jpeg;base64,Zm8="})"},
      {R"({"src": "\\\\server\\share\\x.gif"})", R"({"src":"data:image/gif;base64,Zm9vYg=="})"},
      {R"({"src": "/pics/scan.tif"})", R"({"src":"data:image/png;base64,Zm9v"})"},
      {R"({"src": "/pics/empty.png"})", R"({"src":"data:image/png;base64,"})"},
      {"{\"src\": \"/pics/t\xC3\xA9.svg\"}", R"({"src":"data:image/svg+xml;base64,Zm9v"})"},
      // Left as written, escapes and all.
      {R"({"src": "images/a.png"})", R"({"src":"images/a.png"})"},
      {R"({"src": "file:///pics/a.png"})", R"({"src":"file:///pics/a.png"})"},
      {R"({"src": "http://x/a.png"})", R"({"src":"http://x/a.png"})"},
      {R"({"src": "https://x/a.png"})", R"({"src":"https://x/a.png"})"},
      {R"({"src": "data:image/png;base64,AAAA"})", R"({"src":"data:image/png;base64,AAAA"})"},
      {R"({"src": ""})", R"({"src":""})"},
      {R"({"src": "a\\b\"c.png"})", R"({"src":"a\\b\"c.png"})"},
      // Not string values: the blanks go, the value stays.
      {"{\"src\" \t\n: \r null}", "{\"src\":null}"},
      {R"({"src": 5, "w": 1})", R"({"src":5, "w": 1})"},
      {R"({"src" "x"})", R"({"src""x"})"},
      {R"({"src": {"src": "/pics/a.png"}})", R"({"src":{"src":"data:image/png;base64,Zm9v"}})"},
      // "src" as a value, and keys that merely contain src.
      {R"({"k": "src", "srcs": "/pics/a.png"})", R"({"k": "src", "srcs": "/pics/a.png"})"},
      // Two keys naming the same file are both inlined.
      {R"([{"src":"/pics/a.png"},{"src":"/pics/a.png"}])",
       R"([{"src":"data:image/png;base64,Zm9v"},{"src":"data:image/png;base64,Zm9v"}])"},
      // The end of the text at each step of the scan.
      {"", ""},
      {"\"src", "\"src"},
      {"{\"src\"  ", "{\"src\""},
      {"{\"src\":  ", "{\"src\":"},
      {"{\"src\": \"images/a.png", "{\"src\":\"images/a.png\""},
      {"{\"src\": \"/pics/a.png", "{\"src\":\"data:image/png;base64,Zm9v\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inline_(c.text), c.expected) << c.text;
  }
}

TEST_F(InlineImagesTest, MessagesAreBytesWithTheirCounts) {
  fileSystem.addFile(u"/pics/a.png", "foob");
  fileSystem.addFile(u"/pics/empty.png", "");
  inline_(R"({"src": "/pics/a.png"})");
  EXPECT_EQ(console.error, "[image] inlined '/pics/a.png' -> image/png;base64,... (4 -> 8 chars)\n");
  inline_(R"({"src": "/pics/empty.png"})");
  EXPECT_EQ(console.error, "[image] inlined '/pics/empty.png' -> image/png;base64,... (0 -> 0 chars)\n");

  // An unreadable file keeps its path, escapes included, and is reported
  // under its decoded name with the single byte 0x97.
  EXPECT_EQ(inline_(R"({"src": "C:\\missing\\b.png"})"), R"({"src":"C:\\missing\\b.png"})");
  EXPECT_EQ(console.error, "[image] cannot read 'C:\\missing\\b.png' \x97 keeping path as-is\n");
  EXPECT_EQ(inline_(R"({"src": "/pics/\u0061.png"})"), R"({"src":"/pics/\u0061.png"})");
  EXPECT_EQ(console.error, "[image] cannot read '/pics/u0061.png' \x97 keeping path as-is\n");

  // Relative paths and URLs are not even looked up, though files of those
  // names exist.
  fileSystem.addFile(u"a.png", "foo");
  fileSystem.addFile(u"https://x/a.png", "foo");
  fileSystem.reads = 0;
  inline_(R"({"src": "a.png", "src": "https://x/a.png"})");
  EXPECT_EQ(console.error, "");
  EXPECT_EQ(fileSystem.reads, 0);
}

TEST_F(InlineImagesTest, LargeFilesAreEncodedWholeAcrossReadBlocks) {
  std::string picture;
  for (std::size_t i = 0; i < 3 * 64 * 1024 * 2 + 2; ++i) picture += static_cast<char>((i * 131) >> 3);
  fileSystem.addFile(u"/pics/big.bmp", picture);
  for (std::size_t chunk : {std::size_t(7), std::size_t(1) << 20}) {
    fileSystem.readChunk = chunk;
    std::string out = inline_(R"({"src": "/pics/big.bmp", "w": 1})");
    EXPECT_EQ(out, "{\"src\":\"data:image/bmp;base64," + base64Encode(picture) + "\", \"w\": 1}");
    EXPECT_EQ(console.error, "[image] inlined '/pics/big.bmp' -> image/bmp;base64,... (393218 -> 524292 chars)\n");
  }
}

TEST_F(InlineImagesTest, ReadsNoMoreThanTheReportedSize) {
  // A device reports 0 and never ends; a growing file reports its size at
  // opening; a size beyond memory, beyond what the string or even the
  // address space can hold or just beyond the machine's memory (a sparse
  // file of terabytes), is reported like an unreadable file, without an
  // allocation of that size.
  fileSystem.addFile(u"/dev/zero", std::string(1000, '\0'));
  fileSystem.reportedSizes[u"/dev/zero"] = 0;
  fileSystem.addFile(u"/pics/growing.png", "foobar");
  fileSystem.reportedSizes[u"/pics/growing.png"] = 3;
  fileSystem.addFile(u"/pics/huge.png", "foo");
  fileSystem.reportedSizes[u"/pics/huge.png"] = std::uint64_t(1) << 62;
  EXPECT_EQ(inline_(R"({"src": "/dev/zero"})"), R"({"src":"data:image/png;base64,"})");
  EXPECT_EQ(inline_(R"({"src": "/pics/growing.png"})"), R"({"src":"data:image/png;base64,Zm9v"})");
  EXPECT_EQ(inline_(R"({"src": "/pics/huge.png", "k": 1})"), R"({"src":"/pics/huge.png", "k": 1})");
  EXPECT_EQ(console.error, "[image] cannot read '/pics/huge.png' \x97 keeping path as-is\n");
  for (std::uint64_t size : {std::uint64_t(1) << 44, UINT64_MAX}) {
    fileSystem.addFile(u"/pics/sparse.png", "foo");
    fileSystem.reportedSizes[u"/pics/sparse.png"] = size;
    EXPECT_EQ(inline_(R"({"src": "/pics/sparse.png"})"), R"({"src":"/pics/sparse.png"})") << size;
    EXPECT_EQ(console.error, "[image] cannot read '/pics/sparse.png' \x97 keeping path as-is\n");
  }
}

TEST_F(InlineImagesTest, PathWithNulIsNotShortened) {
  fileSystem.addFile(u"/pics/a.png", "foo");
  std::string text = std::string("{\"src\": \"/pics/a.png\\") + '\0' + "x\"}";
  std::string out = inline_(text);
  EXPECT_EQ(out, std::string("{\"src\":\"/pics/a.png\\") + '\0' + "x\"}");
  EXPECT_EQ(console.error.substr(0, 21), "[image] cannot read '");
}

}  // namespace
}  // namespace loomrun
