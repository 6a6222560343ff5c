#include "package.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <utility>

#include "document.h"

namespace inkvane::model {
namespace {

const char kTypes[] =
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
const char kRootRels[] =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
    "relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>";

std::string documentXml(const std::string& body) {
  return "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
         "<w:body>" + body + "</w:body></w:document>";
}

std::string packageOf(const std::vector<std::pair<std::string, std::string>>& parts) {
  Package package;
  for (const auto& [name, bytes] : parts) package.setPart(name, bytes);
  std::string bytes;
  EXPECT_TRUE(package.writeZip(bytes).isOk());
  return bytes;
}

std::string minimalDocx(const std::string& body) {
  return packageOf({{"[Content_Types].xml", kTypes},
                    {"_rels/.rels", kRootRels},
                    {"word/document.xml", documentXml(body)}});
}

TEST(PackageTest, WritesAndReadsPartsRelationshipsAndContentTypes) {
  Package package;
  package.setPart("[Content_Types].xml", kTypes);
  package.setPart("word/document.xml", "<x/>");
  package.setPart("word/media/a.bin", std::string("\0\1\2", 3));
  const std::string id = package.addRelationship("word/document.xml",
                                                 "urn:example:type", "media/a.bin");
  package.setOverride("word/document.xml", "application/example");
  std::string bytes;
  ASSERT_TRUE(package.writeZip(bytes).isOk());

  Package read;
  ASSERT_TRUE(Package::readZip(bytes, read).isOk());
  EXPECT_EQ(read.part("word/media/a.bin"), std::string("\0\1\2", 3));
  EXPECT_EQ(read.contentType("word/document.xml"), "application/example");
  EXPECT_EQ(read.contentType("word/other.xml"), "application/xml");
  std::vector<Relationship> relationships = read.relationships("word/document.xml");
  ASSERT_EQ(relationships.size(), 1u);
  EXPECT_EQ(relationships[0].id, id);
  EXPECT_EQ(Package::resolveTarget("word/document.xml", relationships[0].target), "word/media/a.bin");
  EXPECT_EQ(read.partNames().front(), "[Content_Types].xml");
}

TEST(PackageTest, LargePartsAreDeflatedAndReadBackWhole) {
  // Sizes about a slice boundary and far past it; text that repeats at a
  // distance within the window a slice is primed with, and bytes that do not.
  std::string text;
  for (int index = 0; text.size() < (3u << 20) + 17; ++index) {
    text += "<w:p><w:r><w:t>Paragraph " + std::to_string(index % 977) + "</w:t></w:r></w:p>";
  }
  std::string noise(1u << 20, '\0');
  std::uint32_t state = 12345;
  for (char& byte : noise) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  Package package;
  package.setPart("[Content_Types].xml", kTypes);
  package.setPart("word/document.xml", text);
  package.setPart("word/media/noise.bin", noise);
  package.setPart("word/exact.xml", text.substr(0, 1u << 20));
  std::string bytes;
  ASSERT_TRUE(package.writeZip(bytes).isOk());
  EXPECT_LT(bytes.size(), text.size() / 10 + noise.size() + (1u << 20) / 10);

  // Reading checks each entry's checksum and length against its header.
  Package read;
  ASSERT_TRUE(Package::readZip(bytes, read).isOk());
  EXPECT_TRUE(read.damagedParts().empty());
  EXPECT_EQ(read.part("word/document.xml"), text);
  EXPECT_EQ(read.part("word/media/noise.bin"), noise);
  EXPECT_EQ(read.part("word/exact.xml"), text.substr(0, 1u << 20));
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
  ASSERT_NE(archive, nullptr) << zip_error_strerror(&error);
  zip_stat_t stat;
  ASSERT_EQ(zip_stat(archive, "word/document.xml", 0, &stat), 0);
  EXPECT_EQ(stat.comp_method, ZIP_CM_DEFLATE);
  EXPECT_EQ(stat.size, text.size());
  zip_discard(archive);
  zip_error_fini(&error);
}

TEST(PackageTest, ResolvesTargets) {
  EXPECT_EQ(Package::resolveTarget("word/document.xml", "../customXml/item1.xml"), "customXml/item1.xml");
  EXPECT_EQ(Package::resolveTarget("word/document.xml", "/word/styles.xml"), "word/styles.xml");
  EXPECT_EQ(Package::resolveTarget("", "word/document.xml"), "word/document.xml");
  EXPECT_EQ(Package::relationshipsPartName("word/document.xml"), "word/_rels/document.xml.rels");
  EXPECT_EQ(Package::relationshipsPartName(""), "_rels/.rels");
}

TEST(BadInputTest, AreErrorsNeverCrashes) {
  const std::string valid = minimalDocx("<w:p><w:r><w:t>x</w:t></w:r></w:p>");
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<w:sdt>";
  // Deeper than a recursive walk of the tree could go on any stack.
  std::string deeper;
  for (int i = 0; i < 1000000; ++i) deeper += "<w:sdt>";
  std::string deeperClosed = deeper;
  for (int i = 0; i < 1000000; ++i) deeperClosed += "</w:sdt>";
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"empty", ""},
      {"not a zip", "This is plain text, not a document at all."},
      {"truncated", valid.substr(0, valid.size() / 2)},
      {"cut before the directory end", valid.substr(0, valid.size() - 10)},
      {"no main part", packageOf({{"[Content_Types].xml", kTypes}, {"_rels/.rels", kRootRels}})},
      {"no content types", packageOf({{"_rels/.rels", kRootRels},
                                      {"word/document.xml", documentXml("<w:p/>")}})},
      {"broken XML", minimalDocx("<w:p><w:r></w:p>")},
      {"broken content types", packageOf({{"[Content_Types].xml", "<Types"},
                                          {"_rels/.rels", kRootRels},
                                          {"word/document.xml", documentXml("<w:p/>")}})},
      {"broken package relationships", packageOf({{"[Content_Types].xml", kTypes},
                                                  {"_rels/.rels", "<Relationships><"},
                                                  {"word/document.xml", documentXml("<w:p/>")}})},
      {"broken document relationships", packageOf({{"[Content_Types].xml", kTypes},
                                                   {"_rels/.rels", kRootRels},
                                                   {"word/_rels/document.xml.rels", "not xml"},
                                                   {"word/document.xml", documentXml("<w:p/>")}})},
      {"not a document", packageOf({{"[Content_Types].xml", kTypes},
                                    {"_rels/.rels", kRootRels},
                                    {"word/document.xml", "<html><body/></html>"}})},
      {"absurd nesting", minimalDocx(deep)},
      {"nesting past the stack, unclosed", minimalDocx(deeper)},
      {"nesting past the stack, closed", minimalDocx(deeperClosed)},
  };
  for (const Case& c : cases) {
    Document document;
    Status result = Document::openBytes(c.bytes, document);
    EXPECT_EQ(result.code, StatusCode::Damaged) << c.what;
    EXPECT_FALSE(result.message.empty()) << c.what;
    EXPECT_FALSE(document.isOpen()) << c.what;
  }
  Document document;
  for (const char* path : {"/nonexistent/dir/file.docx", "/", "/dev/null"}) {
    EXPECT_EQ(Document::open(path, document).code, StatusCode::CannotRead) << path;
  }
}

TEST(BadInputTest, BytesThatAreNoUtf8AreSavedAsReplacementCharacters) {
  Document document;
  ASSERT_TRUE(Document::openBytes(
                  minimalDocx("<w:p w:rsidR=\"\xC0\xAF\"><w:r><w:t>Helo \xFF\xC3( end</w:t></w:r></w:p>"),
                  document)
                  .isOk());
  EXPECT_EQ(document.plainText(), "Helo \xEF\xBF\xBD\xEF\xBF\xBD( end\n");
  std::string saved;
  ASSERT_TRUE(document.saveBytes(saved).isOk());
  Package package;
  ASSERT_TRUE(Package::readZip(saved, package).isOk());
  const std::string& part = package.part("word/document.xml");
  EXPECT_NE(part.find("Helo \xEF\xBF\xBD\xEF\xBF\xBD( end"), std::string::npos) << part;
  EXPECT_NE(part.find("w:rsidR=\"\xEF\xBF\xBD\xEF\xBF\xBD\""), std::string::npos) << part;
  EXPECT_EQ(part.find_first_of("\xFF\xC0"), std::string::npos);
}

TEST(BadInputTest, FilesPastTheLimitAreRefusedBeforeReading) {
  const std::string path = ::testing::TempDir() + "inkvane_model_limit.docx";
  const std::string bytes = minimalDocx("<w:p/>");
  {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  OpenOptions options;
  options.limits.maxFileBytes = bytes.size() - 1;
  Document document;
  Status result = Document::open(path, document, options);
  EXPECT_EQ(result.code, StatusCode::CannotRead);
  EXPECT_NE(result.message.find("too big"), std::string::npos) << result.message;
  options.limits.maxFileBytes = bytes.size();
  ASSERT_TRUE(Document::open(path, document, options).isOk());

  // A picture file counts against the entry limit of its document.
  options.limits.maxEntryBytes = bytes.size() - 1;
  ASSERT_TRUE(Document::open(path, document, options).isOk());
  Image image;
  result = document.createImage(path, 100, 100, image);
  EXPECT_EQ(result.code, StatusCode::CannotRead);
  EXPECT_NE(result.message.find("too big"), std::string::npos) << result.message;
  result = document.createImage("/", 100, 100, image);
  EXPECT_NE(result.message.find("it is a folder"), std::string::npos) << result.message;
  std::remove(path.c_str());
}

TEST(BadInputTest, DamagedCompressedDataIsRefused) {
  std::string valid = minimalDocx("<w:p><w:r><w:t>" + std::string(4000, 'x') + "</w:t></w:r></w:p>");
  // Flip bytes in the middle of the largest entry's compressed data.
  std::string damaged = valid;
  for (std::size_t i = damaged.size() / 3; i < damaged.size() / 3 + 8; ++i) damaged[i] ^= 0x5A;
  Document document;
  EXPECT_NE(Document::openBytes(damaged, document).code, StatusCode::Ok);
}

// Flips bytes in the middle of one entry's compressed data.
std::string withDamagedEntry(std::string zip, const std::string& name) {
  for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos; at = zip.find("PK\x03\x04", at + 4)) {
    auto field = [&](std::size_t offset) {
      return static_cast<std::size_t>(static_cast<unsigned char>(zip[at + offset])) |
             static_cast<std::size_t>(static_cast<unsigned char>(zip[at + offset + 1])) << 8;
    };
    if (field(26) != name.size() || zip.compare(at + 30, name.size(), name) != 0) continue;
    const std::size_t compressed = field(18) | field(20) << 16;
    const std::size_t data = at + 30 + name.size() + field(28);
    for (std::size_t i = compressed / 2; i < compressed / 2 + 4 && i < compressed; ++i) zip[data + i] ^= 0x5A;
    return zip;
  }
  ADD_FAILURE() << "no entry " << name;
  return zip;
}

TEST(BadInputTest, ADamagedPartTheDocumentDoesWithoutIsLeftOutWithAWarning) {
  const std::string relationships =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
      "relationships/styles\" Target=\"styles.xml\"/><Relationship Id=\"rId2\" Type=\"http://"
      "schemas.openxmlformats.org/officeDocument/2006/relationships/theme\" Target=\"theme/"
      "theme1.xml\"/></Relationships>";
  const std::string filler = "<!--" + std::string(3000, 'f') + "-->";
  const std::string zip = packageOf(
      {{"[Content_Types].xml", kTypes},
       {"_rels/.rels", kRootRels},
       {"word/_rels/document.xml.rels", relationships},
       {"word/document.xml", documentXml("<w:p><w:r><w:t>kept</w:t></w:r></w:p>" + filler)},
       {"word/styles.xml", "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/"
                           "wordprocessingml/2006/main\">" + filler + "</w:styles>"},
       {"word/theme/theme1.xml", "<a:theme xmlns:a=\"urn:a\">" + filler + "</a:theme>"}});
  struct Case {
    const char* entry;
    bool opens;
  } cases[] = {
      {"word/theme/theme1.xml", true},
      {"word/document.xml", false},
      {"word/styles.xml", false},
      {"word/_rels/document.xml.rels", false},
      {"[Content_Types].xml", false},
  };
  for (const Case& test : cases) {
    Document document;
    Status result = Document::openBytes(withDamagedEntry(zip, test.entry), document);
    if (test.opens) {
      ASSERT_TRUE(result.isOk()) << test.entry << ": " << result.message;
      EXPECT_EQ(document.plainText(), "kept\n");
      EXPECT_EQ(document.warnings(),
                std::vector<std::string>{std::string("zip entry ") + test.entry +
                                         " is damaged; the part is left out"});
      EXPECT_FALSE(document.package().hasPart(test.entry));
    } else {
      EXPECT_EQ(result.code, StatusCode::Damaged) << test.entry;
      EXPECT_EQ(result.message, std::string("zip entry ") + test.entry + " is damaged");
    }
  }
}

// What a save writes after a part was left out or could not be parsed: the
// saved package names only parts it holds, and parts that were read keep
// their bytes.
TEST(BadInputTest, ASavedDocumentNamesNoPartItLeftOutAndKeepsUnparsedBytes) {
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::string relationshipBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
  const std::string filler = "<!--" + std::string(3000, 'f') + "-->";
  const std::string types =
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/word/theme/theme1.xml\" ContentType=\"urn:theme\"/>"
      "<Override PartName=\"/word/header1.xml\" ContentType=\"urn:header\"/>"
      "<Override PartName=\"/docProps/core.xml\" ContentType=\"urn:core\"/></Types>";
  const std::string rootRelationships =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + relationshipBase + "officeDocument\" "
      "Target=\"word/document.xml\"/><Relationship Id=\"rId2\" Type=\"urn:core\" "
      "Target=\"docProps/core.xml\"/></Relationships>";
  const std::string mainRelationships =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"" + relationshipBase + "theme\" Target=\"theme/theme1.xml\"/>"
      "<Relationship Id=\"rId2\" Type=\"" + relationshipBase + "header\" Target=\"header1.xml\"/>"
      "<Relationship Id=\"rId3\" Type=\"" + relationshipBase + "hyperlink\" "
      "Target=\"theme/theme1.xml\" TargetMode=\"External\"/></Relationships>";
  const std::string theme = "<a:theme xmlns:a=\"urn:a\">" + filler + "</a:theme>";
  const std::string header = "<w:hdr xmlns:w=\"" + w + "\"><w:p><w:r><w:t>head</w:t></w:r></w:p>" +
                             filler + "</w:hdr>";
  const std::string core = "<core>" + filler + "</core>";
  auto zipWith = [&](const std::string& themeBytes, const std::string& headerBytes) {
    return packageOf(
        {{"[Content_Types].xml", types},
         {"_rels/.rels", rootRelationships},
         {"word/_rels/document.xml.rels", mainRelationships},
         {"word/document.xml",
          documentXml("<w:p><w:r><w:t>kept</w:t></w:r></w:p><w:sectPr><w:headerReference "
                      "w:type=\"default\" r:id=\"rId2\" xmlns:r=\"" + relationshipBase.substr(0, relationshipBase.size() - 1) +
                      "\"/></w:sectPr>")},
         {"word/theme/theme1.xml", themeBytes},
         {"word/header1.xml", headerBytes},
         {"word/_rels/header1.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + relationshipBase + "image\" Target=\"media/a.png\"/>"
          "</Relationships>"},
         {"docProps/core.xml", core}});
  };
  struct Saved {
    Package package;
    std::vector<std::string> mainTargets, rootTargets;
    std::string mainXml;
  };
  auto openAndSave = [](const std::string& zip, std::vector<std::string>& warnings) {
    Saved out;
    Document document;
    Status opened = Document::openBytes(zip, document);
    EXPECT_TRUE(opened.isOk()) << opened.message;
    document.plainText();  // reads the header, if it can
    warnings = document.warnings();
    std::string bytes;
    EXPECT_TRUE(document.saveBytes(bytes).isOk());
    EXPECT_TRUE(Package::readZip(bytes, out.package).isOk());
    EXPECT_TRUE(out.package.damagedParts().empty());
    for (const Relationship& relationship : out.package.relationships("word/document.xml")) {
      out.mainTargets.push_back(relationship.target);
    }
    for (const Relationship& relationship : out.package.relationships("")) {
      out.rootTargets.push_back(relationship.target);
    }
    out.mainXml = out.package.part("word/document.xml");
    return out;
  };
  using Names = std::vector<std::string>;
  std::vector<std::string> warnings;

  // Damaged zip entries: nothing names them any more, the rest stays.
  std::string zip = withDamagedEntry(zipWith(theme, header), "word/theme/theme1.xml");
  zip = withDamagedEntry(zip, "word/header1.xml");
  zip = withDamagedEntry(zip, "docProps/core.xml");
  Saved saved = openAndSave(zip, warnings);
  EXPECT_EQ(warnings, (Names{"zip entry word/theme/theme1.xml is damaged; the part is left out",
                             "zip entry word/header1.xml is damaged; the part is left out",
                             "zip entry docProps/core.xml is damaged; the part is left out"}));
  EXPECT_EQ(saved.mainTargets, Names{"theme/theme1.xml"});  // the external link stays
  EXPECT_EQ(saved.package.relationships("word/document.xml")[0].external, true);
  EXPECT_EQ(saved.rootTargets, Names{"word/document.xml"});
  for (const char* name : {"word/theme/theme1.xml", "word/header1.xml", "docProps/core.xml",
                           "word/_rels/header1.xml.rels"}) {
    EXPECT_FALSE(saved.package.hasPart(name)) << name;
    EXPECT_EQ(saved.package.part("[Content_Types].xml").find(std::string("/") + name),
              std::string::npos)
        << name;
  }
  EXPECT_EQ(saved.mainXml.find("headerReference"), std::string::npos) << saved.mainXml;
  EXPECT_NE(saved.mainXml.find(">kept<"), std::string::npos);

  // Parts that inflate but do not parse are kept byte for byte, still named.
  const std::string badTheme = "<a:theme xmlns:a=\"urn:a\">" + filler + "<unclosed>";
  const std::string badHeader = "<w:hdr xmlns:w=\"" + w + "\"><w:p>" + filler;
  saved = openAndSave(zipWith(badTheme, badHeader), warnings);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind("XML error in word/header1.xml", 0), 0u) << warnings[0];
  EXPECT_EQ(saved.package.part("word/theme/theme1.xml"), badTheme);
  EXPECT_EQ(saved.package.part("word/header1.xml"), badHeader);
  EXPECT_EQ(saved.package.contentType("word/theme/theme1.xml"), "urn:theme");
  EXPECT_EQ(saved.mainTargets, (Names{"theme/theme1.xml", "header1.xml", "theme/theme1.xml"}));
  EXPECT_NE(saved.mainXml.find("headerReference"), std::string::npos);
}

TEST(BadInputTest, EntryInflatingPastTheLimitIsRefused) {
  // Two megabytes of zeros deflate to a few kilobytes.
  const std::string bomb = packageOf({{"[Content_Types].xml", kTypes},
                                      {"_rels/.rels", kRootRels},
                                      {"word/document.xml", documentXml("<w:p/>")},
                                      {"word/media/zeros.bin", std::string(2 << 20, '\0')}});
  ASSERT_LT(bomb.size(), 64u * 1024u);
  OpenOptions options;
  options.limits.maxEntryBytes = 1 << 20;
  Document document;
  Status result = Document::openBytes(bomb, document, options);
  EXPECT_EQ(result.code, StatusCode::Damaged);
  EXPECT_NE(result.message.find("size limit"), std::string::npos) << result.message;
  options.limits.maxEntryBytes = 4 << 20;
  options.limits.maxTotalBytes = 1 << 20;
  EXPECT_EQ(Document::openBytes(bomb, document, options).code, StatusCode::Damaged);
  EXPECT_TRUE(Document::openBytes(bomb, document).isOk());
}

// Opening damaged variants of a real document either fails or gives a
// document that can be walked and saved; it never crashes.
TEST(BadInputTest, DamagedVariantsOfARealDocument) {
  Document source;
  ASSERT_TRUE(Document::create(source).isOk());
  Paragraph paragraph = source.body().element(0).asParagraph();
  paragraph.addText("Some text");
  paragraph.addPageNumber();
  Table table = source.createTable(2, 2);
  source.body().push(table);
  source.finalSection().header("default", true).element(0).asParagraph().addText("head");
  std::string bytes;
  ASSERT_TRUE(source.saveBytes(bytes).isOk());
  Package package;
  ASSERT_TRUE(Package::readZip(bytes, package).isOk());
  const std::string xml = package.part("word/document.xml");

  std::uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  auto exercise = [](const std::string& variant) {
    Document document;
    if (!Document::openBytes(variant, document).isOk()) return;
    document.plainText();
    for (const Element& element : document.body().elements()) {
      if (Paragraph p = element.asParagraph()) p.runs();
    }
    document.finalSection().header("default", false).elementCount();
    std::string saved;
    document.saveBytes(saved);
  };
  for (int round = 0; round < 150; ++round) {
    std::string zipVariant = bytes;
    for (int flips = 0; flips < 4; ++flips) zipVariant[next() % zipVariant.size()] ^= static_cast<char>(next());
    exercise(zipVariant);
    std::string xmlVariant = xml;
    for (int flips = 0; flips < 3; ++flips) {
      const std::size_t at = next() % xmlVariant.size();
      const char replacement = "<>/\"= w:\0"[next() % 8];
      xmlVariant[at] = replacement;
    }
    Package changed = package;
    changed.setPart("word/document.xml", xmlVariant);
    std::string repacked;
    ASSERT_TRUE(changed.writeZip(repacked).isOk());
    exercise(repacked);
  }
}

TEST(SaveTest, ReplacesWholeFilesAndLeavesNothingBehindOnFailure) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / "inkvane_model_save";
  fs::remove_all(folder);
  fs::create_directories(folder / "taken");
  Document document;
  ASSERT_TRUE(Document::create(document).isOk());
  document.body().element(0).asParagraph().addText("text");
  const std::string target = (folder / "out.docx").string();
  { std::ofstream(target) << "an older, longer file that must be replaced whole"; }
  ASSERT_TRUE(document.save(target).isOk());
  Document reopened;
  ASSERT_TRUE(Document::open(target, reopened).isOk());
  EXPECT_EQ(reopened.plainText(), "text\n");
  ASSERT_TRUE(document.savePlainText((folder / "out.txt").string()).isOk());

  EXPECT_EQ(document.save((folder / "taken").string()).code, StatusCode::CannotWrite);
  EXPECT_TRUE(fs::is_directory(folder / "taken"));
  EXPECT_EQ(document.save((folder / "missing" / "out.docx").string()).code, StatusCode::CannotWrite);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 3);  // taken/, out.docx, out.txt: no temporary files
  fs::remove_all(folder);
}

TEST(BadInputTest, AnEntryHoldingMoreOrLessThanItsHeaderSaysIsRefused) {
  const std::string valid = minimalDocx("<w:p><w:r><w:t>" + std::string(5000, 'y') + "</w:t></w:r></w:p>");
  // The central directory entry of word/document.xml: its sizes are at
  // offsets 20 (compressed) and 24 (uncompressed).
  std::size_t entry = std::string::npos;
  for (std::size_t at = valid.find("PK\x01\x02"); at != std::string::npos; at = valid.find("PK\x01\x02", at + 4)) {
    if (valid.compare(at + 46, 17, "word/document.xml") == 0) entry = at;
  }
  ASSERT_NE(entry, std::string::npos);
  for (const std::uint32_t claimed : {10u, 200000u}) {
    std::string lying = valid;
    for (int i = 0; i < 4; ++i) lying[entry + 24 + static_cast<std::size_t>(i)] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
    Document document;
    EXPECT_EQ(Document::openBytes(lying, document).code, StatusCode::Damaged) << claimed;
  }
}

TEST(RoundTripTest, StrictRelationshipTypesAreFollowed) {
  const std::string rels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/"
      "officeDocument\" Target=\"word/main.xml\"/></Relationships>";
  const std::string documentRels =
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
      "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/"
      "styles\" Target=\"styles.xml\"/></Relationships>";
  const std::string bytes = packageOf(
      {{"[Content_Types].xml", kTypes},
       {"_rels/.rels", rels},
       {"word/main.xml", documentXml("<w:p><w:r><w:t>strict</w:t></w:r></w:p>")},
       {"word/_rels/main.xml.rels", documentRels},
       {"word/styles.xml",
        "<w:styles xmlns:w=\"x\"><w:style w:styleId=\"S\"><w:name w:val=\"Special\"/></w:style></w:styles>"}});
  Document document;
  ASSERT_TRUE(Document::openBytes(bytes, document).isOk());
  EXPECT_EQ(document.plainText(), "strict\n");
  EXPECT_EQ(document.style("Special").styleId(), "S");
}

TEST(RoundTripTest, OtherPrefixesForTheSameNamespacesAreRead) {
  const std::string w = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
  const std::vector<std::string> bodies = {
      // The main namespace as the default one.
      "<document xmlns=\"" + w + "\"><body><p><r><rPr><b/></rPr><t>one</t></r></p>"
      "<p xmlns:x=\"urn:other\"><x:keep a=\"1\"/><r><t xml:space=\"preserve\">two </t></r></p></body></document>",
      // Another prefix, declared on the root and again further down.
      "<ns0:document xmlns:ns0=\"" + w + "\"><ns0:body><ns0:p><ns0:r><ns0:rPr><ns0:b/></ns0:rPr>"
      "<ns0:t>one</ns0:t></ns0:r></ns0:p><q:p xmlns:q=\"" + w + "\"><q:r><q:t xml:space=\"preserve\">two </q:t>"
      "</q:r></q:p></ns0:body></ns0:document>",
  };
  for (const std::string& main : bodies) {
    const std::string bytes = packageOf({{"[Content_Types].xml", kTypes},
                                         {"_rels/.rels", kRootRels},
                                         {"word/document.xml", main}});
    Document document;
    Status opened = Document::openBytes(bytes, document);
    ASSERT_TRUE(opened.isOk()) << opened.message;
    EXPECT_EQ(document.plainText(), "one\ntwo \n");
    EXPECT_EQ(document.body().element(0).asParagraph().runs()[0].textProperties().bold(), true);
    document.body().push(document.createParagraph());
    std::string saved;
    ASSERT_TRUE(document.saveBytes(saved).isOk());
    Document reopened;
    ASSERT_TRUE(Document::openBytes(saved, reopened).isOk());
    EXPECT_EQ(reopened.plainText(), "one\ntwo \n\n");
  }
}

TEST(RoundTripTest, UnknownPartsAndElementsSurvive) {
  const std::string body =
      "<w:p><w:pPr><w:unknownProperty w:val=\"1\"/></w:pPr><w:r><w:t>old</w:t></w:r>"
      "<w:futureElement foo=\"bar\"><w:r><w:t>inner</w:t></w:r></w:futureElement></w:p>"
      "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/></w:sectPr>";
  const std::string binary("\x89PNG\0\1\2\3", 8);
  const std::string source = packageOf({{"[Content_Types].xml", kTypes},
                                        {"_rels/.rels", kRootRels},
                                        {"word/document.xml", documentXml(body)},
                                        {"customXml/item1.xml", "<data>  keep   me  </data>"},
                                        {"word/media/blob.png", binary}});
  Document document;
  ASSERT_TRUE(Document::openBytes(source, document).isOk());
  EXPECT_EQ(document.body().elementCount(), 1);
  EXPECT_EQ(document.finalSection().pageWidth(), 12240);
  Paragraph added = document.createParagraph();
  added.addText("new");
  document.body().push(added);
  std::string saved;
  ASSERT_TRUE(document.saveBytes(saved).isOk());

  Package package;
  ASSERT_TRUE(Package::readZip(saved, package).isOk());
  EXPECT_EQ(package.part("customXml/item1.xml"), "<data>  keep   me  </data>");
  EXPECT_EQ(package.part("word/media/blob.png"), binary);
  const std::string xml = package.part("word/document.xml");
  EXPECT_NE(xml.find("<w:unknownProperty w:val=\"1\"/>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<w:futureElement foo=\"bar\"><w:r><w:t>inner</w:t></w:r></w:futureElement>"),
            std::string::npos);
  // The new paragraph goes before the section properties.
  EXPECT_LT(xml.find("new"), xml.find("<w:sectPr>"));
  Document reopened;
  ASSERT_TRUE(Document::openBytes(saved, reopened).isOk());
  EXPECT_EQ(reopened.plainText(), "oldinner\nnew\n");
}

// A 1x1 PNG.
const char kPngBase64[] =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

// Little-endian fields of the given widths, as a metafile's header has them.
std::string fields(std::initializer_list<std::pair<std::int64_t, int>> values) {
  std::string out;
  for (const auto& [value, bytes] : values) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  return out;
}

TEST(ImageTest, MetafilesAreKeptSizedByTheirHeadersWhenTheCallerGivesNoSize) {
  auto placeable = [](std::int64_t left, std::int64_t right, std::int64_t bottom, std::int64_t inch) {
    return fields({{0x9AC6CDD7, 4}, {0, 2}, {left, 2}, {0, 2}, {right, 2}, {bottom, 2}, {inch, 2},
                   {0, 4}, {0, 2}}) +
           fields({{1, 2}, {9, 2}, {0x300, 2}, {12, 4}, {0, 2}, {3, 4}, {0, 2}, {3, 4}, {0, 2}});
  };
  auto enhanced = [](std::int64_t left, std::int64_t right, std::int64_t bottom,
                     std::int64_t signature) {
    return fields({{1, 4}, {88, 4}, {0, 4}, {0, 4}, {10, 4}, {10, 4}, {left, 4}, {0, 4},
                   {right, 4}, {bottom, 4}, {signature, 4}, {0x10000, 4}}) +
           std::string(44, '\0');
  };
  const std::int64_t emf = 0x464D4520;  // " EMF"
  const struct {
    const char* name;
    std::string bytes;
    std::int64_t width, height;  // given
    const char* contentType;     // empty when refused
    std::int64_t shownWidth, shownHeight;
  } cases[] = {
      {"placeable WMF", placeable(0, 1440, 720, 1440), 0, 0, "image/x-wmf", 914400, 457200},
      {"placeable WMF from a negative origin", placeable(-360, 360, 360, 720), 0, 0, "image/x-wmf",
       914400, 457200},
      {"placeable WMF, one side given", placeable(0, 1440, 720, 1440), 0, 100000, "image/x-wmf",
       200000, 100000},
      {"placeable WMF without units", placeable(0, 1440, 720, 0), 0, 0, "image/x-wmf", 914400,
       914400},
      {"WMF without the placeable header", fields({{1, 2}, {9, 2}, {0x300, 2}}) + std::string(12, '\0'),
       0, 0, "image/x-wmf", 914400, 914400},
      {"EMF", enhanced(0, 2540, 1270, emf), 0, 0, "image/x-emf", 914400, 457200},
      {"EMF, sizes given", enhanced(0, 2540, 1270, emf), 50, 60, "image/x-emf", 50, 60},
      {"EMF with an empty frame", enhanced(2540, 0, 1270, emf), 0, 0, "image/x-emf", 914400, 914400},
      {"a record that is no EMF header", enhanced(0, 2540, 1270, 0), 0, 0, "", 0, 0},
  };
  for (const auto& test : cases) {
    Document document;
    ASSERT_TRUE(Document::create(document).isOk());
    Image image;
    Status result = document.createImageFromData(test.bytes, test.width, test.height, image);
    EXPECT_EQ(test.contentType, Document::pictureContentType(test.bytes)) << test.name;
    if (std::string_view(test.contentType).empty()) {
      EXPECT_EQ(StatusCode::Unsupported, result.code) << test.name;
      continue;
    }
    ASSERT_TRUE(result.isOk()) << test.name << ": " << result.message;
    EXPECT_EQ(test.contentType, image.contentType()) << test.name;
    EXPECT_EQ(test.bytes, image.data()) << test.name;
    EXPECT_EQ(test.shownWidth, image.widthEmu()) << test.name;
    EXPECT_EQ(test.shownHeight, image.heightEmu()) << test.name;
  }
}

TEST(ImageTest, SourcesSizesAndOneMediaPartPerPicture) {
  Document document;
  ASSERT_TRUE(Document::create(document).isOk());
  const std::string uri = std::string("data:image/png;base64,") + kPngBase64;
  Image first, second, natural;
  ASSERT_TRUE(document.createImage(uri, 1800000, 1080000, first).isOk());
  ASSERT_TRUE(document.createImage(uri, 360000, 360000, second).isOk());
  ASSERT_TRUE(document.createImage(uri, 0, 0, natural).isOk());
  EXPECT_EQ(first.widthEmu(), 1800000);
  EXPECT_EQ(first.heightEmu(), 1080000);
  EXPECT_EQ(natural.widthEmu(), 9525);  // one pixel at 96 dpi
  EXPECT_EQ(first.contentType(), "image/png");
  EXPECT_EQ(first.data().substr(1, 3), "PNG");

  // A local file with the same content shares the media part.
  const std::string path = ::testing::TempDir() + "inkvane_model_picture.png";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string bytes = first.data();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  Image fromFile;
  ASSERT_TRUE(document.createImage(path, 100, 100, fromFile).isOk());
  ASSERT_TRUE(document.createImage("file://" + path, 100, 100, fromFile).isOk());
  std::remove(path.c_str());

  Paragraph paragraph = document.createParagraph();
  model::Run run = document.createRun();
  for (const Image& image : {first, second, fromFile}) ASSERT_TRUE(run.addDrawing(image).isOk());
  paragraph.addElement(run);
  document.body().push(paragraph);
  // A picture in a header needs a relationship of the header's own.
  HeaderFooter header = document.finalSection().header("default", true);
  Paragraph headerParagraph = document.createParagraph();
  model::Run headerRun = document.createRun();
  headerRun.addDrawing(natural);
  headerParagraph.addElement(headerRun);
  header.push(headerParagraph);

  std::string saved;
  ASSERT_TRUE(document.saveBytes(saved).isOk());
  Package package;
  ASSERT_TRUE(Package::readZip(saved, package).isOk());
  int media = 0;
  for (const std::string& name : package.partNames()) media += name.rfind("word/media/", 0) == 0;
  EXPECT_EQ(media, 1);
  EXPECT_EQ(package.contentType("word/media/image1.png"), "image/png");
  for (const std::string& part : std::vector<std::string>{"word/document.xml", header.partName()}) {
    pugi::xml_document xml;
    ASSERT_TRUE(xml.load_string(package.part(part).c_str()));
    pugi::xpath_node_set blips = xml.select_nodes("//a:blip");
    ASSERT_GT(blips.size(), 0u) << part;
    for (pugi::xpath_node blip : blips) {
      const std::string id = blip.node().attribute("r:embed").value();
      bool resolved = false;
      for (const Relationship& relationship : package.relationships(part)) {
        resolved = resolved || (relationship.id == id &&
                                Package::resolveTarget(part, relationship.target) == "word/media/image1.png");
      }
      EXPECT_TRUE(resolved) << part << " " << id;
    }
  }
  // Moved after a save, the header's picture still resolves in its new part.
  EXPECT_TRUE(document.body().push(headerParagraph).isOk());
  std::string again;
  ASSERT_TRUE(document.saveBytes(again).isOk());
  Package moved;
  ASSERT_TRUE(Package::readZip(again, moved).isOk());
  pugi::xml_document movedXml;
  ASSERT_TRUE(movedXml.load_string(moved.part("word/document.xml").c_str()));
  EXPECT_EQ(movedXml.select_nodes("//a:blip").size(), 4u);
  for (pugi::xpath_node blip : movedXml.select_nodes("//a:blip")) {
    bool resolved = false;
    for (const Relationship& relationship : moved.relationships("word/document.xml")) {
      resolved = resolved || relationship.id == blip.node().attribute("r:embed").value();
    }
    EXPECT_TRUE(resolved);
  }

  Document reopened;
  ASSERT_TRUE(Document::openBytes(saved, reopened).isOk());
  std::vector<Image> images = reopened.body().element(1).asParagraph().runs().front().images();
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(images[0].data(), first.data());
  // The same picture added to the reopened document uses its media part.
  Image reused;
  ASSERT_TRUE(reopened.createImage(uri, 100, 100, reused).isOk());
  model::Run reusedRun = reopened.body().element(0).asParagraph().addText("");
  reusedRun.addDrawing(reused);
  std::string third;
  ASSERT_TRUE(reopened.saveBytes(third).isOk());
  Package reread;
  ASSERT_TRUE(Package::readZip(third, reread).isOk());
  media = 0;
  for (const std::string& name : reread.partNames()) media += name.rfind("word/media/", 0) == 0;
  EXPECT_EQ(media, 1);
}

TEST(ImageTest, SplittingARunForABookmarkKeepsItsPicture) {
  Document document;
  ASSERT_TRUE(Document::create(document).isOk());
  Image image;
  ASSERT_TRUE(document.createImage(std::string("data:image/png;base64,") + kPngBase64, 10, 10, image).isOk());
  Paragraph paragraph = document.body().element(0).asParagraph();
  model::Run run = paragraph.addText("Hello world");
  run.addDrawing(image);
  ASSERT_TRUE(document.createRange(paragraph, 0, 6).addBookmark("hello").isOk());
  EXPECT_TRUE(image.isAlive());
  EXPECT_EQ(image.widthEmu(), 10);
  EXPECT_EQ(paragraph.text(), "Hello world");
  std::vector<model::Run> runs = paragraph.runs();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text(), "Hello ");
  EXPECT_EQ(runs[1].images().size(), 1u);
  EXPECT_EQ(runs[1].images()[0], image);
}

TEST(ImageTest, SourcesThatCannotBeLoadedFailClearly) {
  Document document;
  ASSERT_TRUE(Document::create(document).isOk());
  struct Case {
    std::string source;
    StatusCode status;
  };
  const std::vector<Case> cases = {
      {"/nonexistent/picture.png", StatusCode::CannotRead},
      {"/", StatusCode::CannotRead},
      {"", StatusCode::CannotRead},
      {"data:image/png;base64,@@@@", StatusCode::InvalidArgument},
      {"data:image/png;base64", StatusCode::InvalidArgument},
      {"data:text/plain,hello", StatusCode::Unsupported},
      {"data:image/png;base64,", StatusCode::Unsupported},
      {"http://example.com/a.png", StatusCode::Unsupported},
  };
  for (const Case& c : cases) {
    Image image;
    Status result = document.createImage(c.source, 100, 100, image);
    EXPECT_EQ(result.code, c.status) << c.source;
    EXPECT_FALSE(result.message.empty()) << c.source;
    EXPECT_FALSE(image.isAlive()) << c.source;
  }
}

}  // namespace
}  // namespace inkvane::model
