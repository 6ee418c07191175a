// The semicolon table: language groups, the fallback chain, line ends and malformed tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/engine.h"
#include "engine/platform/device.h"
#include "engine/render/font.h"
#include "plugin/Localization/CSV.h"

using TorvaPlugin::Localization::CSV::LocalizationManager;

namespace {

// Two languages, kinds Text and Font.
const std::string kTable =
    "Key;English;;German;\n"
    "2;Text;Font\n"
    "hello;Hello;Fonts/Chalkboard;Hallo;\n"
    "only_en;Only English;;;\n"
    "font_de;Hi;;Hi;Fonts/NoSuchFont\n"
    "\n"
    "  spaced  ;Spaced; ;Leer; \n";

struct Localization : ::testing::Test {
  void SetUp() override {
    stage::Paths::reset();
    stage::registerEngineTypes();  // the font loader
    stage::resetDevice();
  }
  void TearDown() override { stage::resetDevice(); }
  stage::LogCapture log;
};

}  // namespace

TEST_F(Localization, LooksUpTheDeviceLanguageThenEnglishThenTheDefault) {
  struct Case {
    const char* language;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"German", "hello", "Hallo"},
      {"German", "only_en", "Only English"},   // empty German cell: English
      {"German", "missing", "default"},        // in neither: the caller's default
      {"English", "hello", "Hello"},
      {"French", "hello", "Hello"},            // not in the header: the first group
      {"French", "only_en", "Only English"},
      {"German", "spaced", "Leer"},            // the key is trimmed, the value is not
      {"English", "spaced", "Spaced"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(stage::setSystemLanguage(c.language));
    LocalizationManager m(&kTable);
    ASSERT_TRUE(m.isReady()) << log.dump();
    EXPECT_EQ(m.GetText(c.key, "default"), c.expected) << c.language << " " << c.key;
  }
}

TEST_F(Localization, FontsLoadByNameAndAMissingOneFallsThrough) {
  ASSERT_TRUE(stage::setSystemLanguage("German"));
  LocalizationManager m(&kTable);
  ASSERT_TRUE(m.isReady()) << log.dump();
  EXPECT_NE(m.GetFont("hello", nullptr), nullptr) << "the English font, German has none";
  EXPECT_EQ(m.GetFont("font_de", nullptr), nullptr) << "a font that failed to load is no font";
  EXPECT_TRUE(log.contains("Fonts/NoSuchFont"));
  EXPECT_EQ(m.GetSprite("hello", nullptr), nullptr) << "no Sprite kind in the table";
  EXPECT_EQ(m.GetText("hello", "x"), "Hallo");
}

TEST_F(Localization, HeaderMatchesAnyCaseAndCarriageReturnsStayInTheLastCell) {
  ASSERT_TRUE(stage::setSystemLanguage("English"));
  const std::string crlf = "Key;ENGLISH;French\r\n1;Text\r\nok;Fine;Bien\r\nno;Nope;\r\n";
  LocalizationManager m(&crlf);
  ASSERT_TRUE(m.isReady()) << log.dump();
  EXPECT_EQ(m.GetText("ok", "?"), "Fine");
  ASSERT_TRUE(stage::setSystemLanguage("French"));
  LocalizationManager fr(&crlf);
  ASSERT_TRUE(fr.isReady()) << log.dump();
  EXPECT_EQ(fr.GetText("ok", "?"), "Bien\r");
  EXPECT_EQ(fr.GetText("no", "?"), "\r") << "a lone CR is a value, not an empty cell";
}

TEST_F(Localization, AMalformedTableLeavesEveryLookupAtItsDefault) {
  ASSERT_TRUE(stage::setSystemLanguage("German"));
  const std::string bad[] = {
      "Key;English\n",                                      // fewer than two lines
      "Key;English\nTwo;Text\nok;Fine\n",                   // the count is not a number
      "Key;English\n2;Text;Text\nok;a;b\n",                 // a kind named twice
      "Key;English\n1;Text\nok;Fine\nok;Again\n",           // a key twice
      "Key;English;German\n1;Text\nok;Fine;Gut\nshort;Kurz\n",  // a row short of the German cell
      ";English\n1;Text\nok;Fine\n",                        // no label for the key column
  };
  for (const std::string& table : bad) {
    log.clear();
    LocalizationManager m(&table);
    EXPECT_FALSE(m.isReady()) << table;
    EXPECT_EQ(m.GetText("ok", "Ok"), "Ok") << table;
    EXPECT_TRUE(log.contains(stage::LogLevel::Exception, "Localization table")) << table << log.dump();
  }
  LocalizationManager none(nullptr);
  EXPECT_FALSE(none.isReady());
  EXPECT_EQ(none.GetText("ok", "Ok"), "Ok");
}

TEST_F(Localization, TheShippedTableSpeaksFiveLanguagesForEveryKey) {
  std::ifstream in(stage::Paths::streamingAssetsDir() / "Localization" / "Plugin.csv", std::ios::binary);
  ASSERT_TRUE(in);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string table = ss.str();
  ASSERT_TRUE(stage::setSystemLanguage("English"));
  LocalizationManager en(&table);
  ASSERT_TRUE(en.isReady()) << log.dump();
  const char* keys[] = {"gate_title", "gate_what_is", "gate_wrong", "gate_question", "later", "feedback",
                        "enjoy", "tap_text", "exit_question", "loading"};
  EXPECT_EQ(en.GetText("ok", "Ok"), "Ok") << "English leaves the button's own spelling";
  for (const char* language : {"French", "German", "Spanish", "Italian"}) {
    ASSERT_TRUE(stage::setSystemLanguage(language));
    LocalizationManager m(&table);
    ASSERT_TRUE(m.isReady()) << language << log.dump();
    for (const char* key : keys) {
      const auto& own = m.localizationData_2->data.at("Text");
      EXPECT_TRUE(own.count(key)) << language << " has no " << key;
      if (std::string(key) != "feedback") {  // the same word in German
        EXPECT_NE(m.GetText(key, ""), en.GetText(key, "")) << language << " " << key;
      }
    }
  }
}
