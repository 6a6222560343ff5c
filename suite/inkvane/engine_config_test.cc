/*
 * Feeds config texts to parseEngineConfig and compares the resulting paths byte for byte, since
 * these must name files exactly. The cases cover element order, both text encodings, entities, raw
 * path bytes carried as surrogates, and texts that must be refused with a message. The last test
 * calls resolveAgainst directly.
 */
#include "engine_config.h"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(EngineConfigTest, ReadsTheFilesTheToolWritesInOrder) {
  const std::string text =
      "<Settings>\r\n"
      "<file>nimbet.js</file>\r\n"
      "<file>/opt/q/editors/vellum/common/Native/dovrel.js</file>\r\n"
      "<fonthoard>/opt/q/editors/vellum/common/Fonthoard.js</fonthoard>\r\n"
      "<file>/opt/q/editors/portico/vendor/sarnex/sarnex-all-min.js</file>\r\n"
      "<vellum>/opt/q/editors/vellum</vellum>\r\n"
      "</Settings>\r\n";
  EngineConfig config;
  std::string error;
  ASSERT_TRUE(parseEngineConfig(text, "/work/exe", config, error)) << error;
  // Both script elements fill one list in document order, and only the bare name gains the work
  // directory.
  EXPECT_EQ(config.scripts, (std::vector<std::string>{
                                "/work/exe/nimbet.js",
                                "/opt/q/editors/vellum/common/Native/dovrel.js",
                                "/opt/q/editors/vellum/common/Fonthoard.js",
                                "/opt/q/editors/portico/vendor/sarnex/sarnex-all-min.js"}));
  EXPECT_EQ(config.vellumDirectory, "/opt/q/editors/vellum");
}

// E9 followed by "/" is not valid UTF-8, so the whole text is taken as Latin-1 and E9 becomes C3
// A9.
TEST(EngineConfigTest, DecodesEntitiesAndOneByteCharacters) {
  // "Caf\xE9" is how the tool writes an installation folder named Café.
  const std::string text =
      "<Settings><file>/opt/R&amp;D &lt;1&gt;/a.js</file>"
      "<file>/opt/Caf\xE9/b.js</file></Settings>";
  EngineConfig config;
  std::string error;
  ASSERT_TRUE(parseEngineConfig(text, "/w", config, error)) << error;
  ASSERT_EQ(config.scripts.size(), 2u);
  EXPECT_EQ(config.scripts[0], "/opt/R&D <1>/a.js");
  EXPECT_EQ(config.scripts[1], "/opt/Caf\xC3\xA9/b.js");
}

// U+DCFF decodes to ED B3 BF and becomes FF. U+D83D decodes to ED A0 BD, outside the byte range,
// and stays three bytes. In the second path, two surrogates yield C3 and A9, which together read
// as é.
TEST(EngineConfigTest, ABytePathNamedByItsSurrogateIsThatByte) {
  // How the tool writes a folder whose name holds bytes that are not UTF-8;
  // other characters are kept, a surrogate pair's among them.
  const std::string text =
      "<Settings><file>/opt/s&#xDCFF;&#xDC80;&#xD83D;x\xC3\xA9/a.js</file>"
      "<vellum>/opt/s&#xDCC3;&#xDCA9;</vellum></Settings>";
  EngineConfig config;
  std::string error;
  ASSERT_TRUE(parseEngineConfig(text, "/w", config, error)) << error;
  ASSERT_EQ(config.scripts.size(), 1u);
  EXPECT_EQ(config.scripts[0], "/opt/s\xFF\x80\xED\xA0\xBDx\xC3\xA9/a.js");
  EXPECT_EQ(config.vellumDirectory, "/opt/s\xC3\xA9");
}

// The "&" begins no entity the parser knows, so it stays as written.
TEST(EngineConfigTest, UnescapedAmpersandInAPathIsStillRead) {
  // The tool does not escape the installation path.
  const std::string text = "<Settings><file>/opt/R&D/a.js</file></Settings>";
  EngineConfig config;
  std::string error;
  ASSERT_TRUE(parseEngineConfig(text, "/w", config, error)) << error;
  ASSERT_EQ(config.scripts.size(), 1u);
  EXPECT_EQ(config.scripts[0], "/opt/R&D/a.js");
}

// The <Config> text is well-formed XML and fails only at the root check; the unclosed element
// already fails in the parser. Either way `error` has to be filled.
TEST(EngineConfigTest, RefusesWhatIsNotAConfig) {
  struct Case {
    const char* text;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"<Settings><file>a.js</Settings>", "unclosed element"},
      {"<Config><file>a.js</file></Config>", "other root"},
      {"just text", "no XML"},
  };
  for (const Case& c : cases) {
    EngineConfig config;
    std::string error;
    EXPECT_FALSE(parseEngineConfig(c.text, "/w", config, error)) << c.why;
    EXPECT_FALSE(error.empty()) << c.why;
  }
}

// A trailing slash is not doubled, a drive letter counts as absolute on every platform, and a
// separator anywhere in a relative path keeps it as it is.
TEST(EngineConfigTest, ResolvesOnlyBareNamesAgainstTheWorkDirectory) {
  EXPECT_EQ(resolveAgainst("/w", "a.js"), "/w/a.js");
  EXPECT_EQ(resolveAgainst("/w/", "a.js"), "/w/a.js");
  EXPECT_EQ(resolveAgainst("/w", "/abs/a.js"), "/abs/a.js");
  EXPECT_EQ(resolveAgainst("/w", "C:/abs/a.js"), "C:/abs/a.js");
  EXPECT_EQ(resolveAgainst("", "a.js"), "a.js");
  EXPECT_EQ(resolveAgainst("/w", "suite/editors/a.js"), "suite/editors/a.js");
}

}  // namespace
}  // namespace inkvane
