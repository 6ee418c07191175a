// The content server against the engine's HTTP client (and a raw client for paths that the
// engine's client would never send): files, content types, refusals, stored feedback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdio>
#include <mutex>
#include <fstream>

#include "engine/headless/headless_world.h"
#include "engine/net/web_request.h"
#include "server/content_server.h"
#include "tests/engine/test_components.h"

using namespace stage;
using rhymes_content::ContentServer;
using stage_test::TempFolder;

namespace {

void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Content : ::testing::Test {
  void SetUp() override {
    root = tmp.path() / "content";
    writeFile(root / "catalogues/promo.xml", "<apps/>");
    writeFile(root / "images/icon.png", "png bytes");
    writeFile(root / "videos/intro.mp4", "mp4 bytes");
    writeFile(root / "bundles/twinkle.bundle", "zip bytes");
    writeFile(root / "index.html", "<p>home</p>");
    writeFile(tmp.path() / "secret.txt", "outside");
    std::filesystem::create_symlink(tmp.path() / "secret.txt", root / "link.txt");
    server.setLog([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(logMutex);
      log.push_back(line);
    });
    std::string error;
    ASSERT_TRUE(server.start(root, tmp.path() / "feedback.db", "127.0.0.1", 0, error)) << error;
    installNet(world);
  }
  void run(const std::vector<std::shared_ptr<WebRequest>>& reqs) {
    for (int i = 0; i < 20000; ++i) {
      bool all = true;
      for (auto& r : reqs) all = all && r->isDone();
      if (all) return;
      world.stepFrame();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    FAIL() << "requests did not finish";
  }
  TempFolder tmp;
  std::filesystem::path root;
  std::mutex logMutex;
  std::vector<std::string> log;
  ContentServer server;
  HeadlessWorld world;
};

TEST_F(Content, ServesTheFolderWithContentTypes) {
  struct Case {
    std::string path;
    long code;
    std::string type, body;
  };
  const std::vector<Case> cases = {
      {"/catalogues/promo.xml", 200, "application/xml", "<apps/>"},
      {"/images/icon.png", 200, "image/png", "png bytes"},
      {"/videos/intro.mp4", 200, "video/mp4", "mp4 bytes"},
      {"/bundles/twinkle.bundle", 200, "application/zip", "zip bytes"},
      {"/", 200, "text/html; charset=utf-8", "<p>home</p>"},
      {"/images/none.png", 404, "", ""},
      {"/images", 404, "", ""},  // a folder without index.html
  };
  std::vector<std::shared_ptr<WebRequest>> reqs;
  for (auto& c : cases) reqs.push_back(WebRequest::get(server.url(c.path)));
  run(reqs);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].path);
    EXPECT_EQ(reqs[i]->responseCode(), cases[i].code);
    EXPECT_EQ(reqs[i]->text(), cases[i].body);
    if (cases[i].code == 200) {
      EXPECT_EQ(reqs[i]->contentType(), cases[i].type);
    }
  }

  // A large file streams out whole.
  std::string big(6 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7) % 256);
  writeFile(root / "bundles/big.bundle", big);
  auto d = WebRequest::download(server.url("/bundles/big.bundle"), tmp.path() / "big.bundle");
  run({d});
  ASSERT_EQ(d->error(), "");
  EXPECT_TRUE(readAll(tmp.path() / "big.bundle") == big);
}

TEST_F(Content, PathsThatLeaveTheFolderAreRefused) {
  httplib::Client raw("127.0.0.1", server.port());
  for (const char* path : {"/../secret.txt", "/%2e%2e/secret.txt", "/images/..%2f..%2fsecret.txt",
                           "/images/%2e%2e/%2e%2e/secret.txt", "/link.txt", "/a%5c..%5csecret.txt", "/a%00b"}) {
    auto res = raw.Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 403) << path;
    EXPECT_EQ(res->body.find("outside"), std::string::npos) << path;
  }
  // A line break in a request path cannot forge a log line.
  ASSERT_TRUE(raw.Get("/x%0d%0aGET%20/forged%20200"));
  std::string line;
  for (int i = 0; i < 2000 && line.empty(); ++i) {  // the server logs after it answered
    {
      std::lock_guard<std::mutex> lock(logMutex);
      for (auto& l : log)
        if (l.find("forged") != std::string::npos) line = l;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(line, "GET /x??GET /forged 200 404");
}

TEST_F(Content, FormPostsAreStoredWithEveryFieldAndListed) {
  const std::string hostile = "x'); DROP TABLE feedback; --";
  auto a = WebRequest::post(server.url("/feedback"),
                            {{"email", "parent@example.com"}, {"message", hostile}, {"rating", "5"}, {"empty", ""}});
  run({a});
  ASSERT_EQ(a->error(), "");
  EXPECT_EQ(a->text(), "ok\n");
  auto b = WebRequest::post(server.url("/feedback"), {{"message", "second \xc3\xa9"}});
  run({b});
  ASSERT_EQ(b->error(), "");

  httplib::Client raw("127.0.0.1", server.port());
  auto big = raw.Post("/feedback", std::string(100 * 1024, 'a'), "application/x-www-form-urlencoded");
  ASSERT_TRUE(big);
  EXPECT_EQ(big->status, 413);
  auto json = raw.Post("/feedback", "{}", "application/json");
  ASSERT_TRUE(json);
  EXPECT_EQ(json->status, 415);

  std::string error;
  rhymes_content::FeedbackStore store;
  ASSERT_TRUE(store.open(tmp.path() / "feedback.db", error)) << error;
  auto all = store.list(error);
  ASSERT_EQ(all.size(), 2u) << error;
  EXPECT_EQ(all[0].path, "/feedback");
  using Fields = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(all[0].fields,
            (Fields{{"email", "parent@example.com"}, {"message", hostile}, {"rating", "5"}, {"empty", ""}}));
  EXPECT_EQ(all[1].fields, (Fields{{"message", "second \xc3\xa9"}}));

  // The program prints the same.
  const std::string cmd = std::string(RHYMES_CONTENT_BIN) + " --db " + (tmp.path() / "feedback.db").string() +
                          " --list-feedback";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_TRUE(p);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0);
  EXPECT_NE(out.find("#1 "), std::string::npos) << out;
  EXPECT_NE(out.find("  message: " + hostile + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2 feedback posts\n"), std::string::npos) << out;
}

TEST(ContentServerStart, AMissingFolderOrBusyPortIsAnError) {
  TempFolder tmp;
  ContentServer s;
  std::string error;
  EXPECT_FALSE(s.start(tmp.path() / "none", tmp.path() / "f.db", "127.0.0.1", 0, error));
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  ContentServer first, second;
  ASSERT_TRUE(first.start(tmp.path(), tmp.path() / "f.db", "127.0.0.1", 0, error)) << error;
  EXPECT_FALSE(second.start(tmp.path(), tmp.path() / "g.db", "127.0.0.1", first.port(), error));
  EXPECT_NE(error.find("cannot listen"), std::string::npos) << error;
}

}  // namespace
