// The address opener's scheme allow-list and its pluggable platform opener.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/platform/url_opener.h"

namespace {

struct UrlOpener : ::testing::Test {
  void SetUp() override {
    stage::clearOpenedUrls();
    stage::setUrlOpener([this](const std::string& url) {
      handed.push_back(url);
      return answer;
    });
  }
  void TearDown() override {
    stage::setUrlOpener(nullptr);
    stage::clearOpenedUrls();
  }
  std::vector<std::string> handed;
  bool answer = true;
  stage::LogCapture log;
};

}  // namespace

TEST_F(UrlOpener, AllowListTable) {
  struct Case {
    std::string url;
    std::string refusal;  // empty: opened
  };
  const std::vector<Case> cases = {
      {"https://example.org/page?a=1#top", ""},
      {"HTTP://example.org", ""},
      {"market://details?id=org.example.rhymes", ""},
      {"itms-apps://itunes.example.com/app/id123", ""},
      {"ITMS-Apps://x", ""},
      {"mailto:parents@example.org?subject=Hello", ""},
      {"", "empty address"},
      {"example.org/page", "no scheme"},
      {"://example.org", "no scheme"},
      {"1http://example.org", "no scheme"},
      {"ht tp://example.org", "no scheme"},
      {"javascript:alert(1)", "scheme 'javascript' is not allowed"},
      {"file:///etc/passwd", "scheme 'file' is not allowed"},
      {"intent://scan/#Intent;scheme=zxing;end", "scheme 'intent' is not allowed"},
      {"httpx://example.org", "scheme 'httpx' is not allowed"},
      {"https://example.org/\nSet-Cookie: x", "control character in the address"},
      {std::string("https://example.org/\0x", 21), "control character in the address"},
      {"https://example.org/\x7f", "control character in the address"},
      {"mailto:", "nothing after the scheme"},
      {"https:example.org", "no host"},
      {"https:///path", "no host"},
      {"https://", "no host"},
  };
  for (const auto& c : cases) {
    handed.clear();
    log.clear();
    const bool opened = stage::openURL(c.url);
    if (c.refusal.empty()) {
      EXPECT_TRUE(opened) << c.url;
      EXPECT_EQ(handed, std::vector<std::string>{c.url});
      EXPECT_TRUE(log.contains(stage::LogLevel::Info, "Opening address: " + c.url)) << log.dump();
    } else {
      EXPECT_FALSE(opened) << c.url;
      EXPECT_TRUE(handed.empty()) << c.url;
      EXPECT_TRUE(log.contains("Refused to open address: ")) << c.url;
      EXPECT_TRUE(log.contains("(" + c.refusal + ")")) << c.url << "\n" << log.dump();
      EXPECT_EQ(stage::urlRefusalReason(c.url), c.refusal);
    }
  }
}

TEST_F(UrlOpener, RefusalLineShowsTheAddressOnOneLine) {
  EXPECT_FALSE(stage::openURL("https://a.example/\r\nInjected"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].text,
            "Refused to open address: https://a.example/\\x0D\\x0AInjected (control character in the address)");
}

TEST_F(UrlOpener, KeepsEveryAddressHandedOverAndPassesOnTheOpenersAnswer) {
  EXPECT_TRUE(stage::openURL("https://example.org/a"));
  EXPECT_FALSE(stage::openURL("ftp://example.org/b"));
  answer = false;
  EXPECT_FALSE(stage::openURL("mailto:x@example.org"));
  EXPECT_EQ(stage::openedUrls(), (std::vector<std::string>{"https://example.org/a", "mailto:x@example.org"}));
  stage::clearOpenedUrls();
  EXPECT_TRUE(stage::openedUrls().empty());
}
