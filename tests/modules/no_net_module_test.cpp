// Requests where the transfer module is missing: the first http(s) request says why once, with
// the loader's own words, every request fails at once as it would offline, nothing is written,
// file addresses are still read, and tasks waiting on a request go on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/describe.h"
#include "engine/core/log.h"
#include "engine/core/paths.h"
#include "engine/core/registry.h"
#include "engine/headless/headless_world.h"
#include "engine/net/web_request.h"
#include "tests/engine/test_components.h"

namespace fs = std::filesystem;
using namespace stage;

namespace {

// Set before the first request of the process loads (or fails to load) the module.
class NoNetModule : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("STAGE_MODULES", folder.path().c_str(), 1);
    if (!all) all = new LogCapture();  // never deleted: the log's sinks are gone before the environment
  }
  void TearDown() override { unsetenv("STAGE_MODULES"); }
  stage_test::TempFolder folder;
  // Everything the process says, kept over repeats: the module is tried once per process.
  static inline LogCapture* all = nullptr;
};
NoNetModule* const noNet = static_cast<NoNetModule*>(::testing::AddGlobalTestEnvironment(new NoNetModule));

constexpr const char* kOffline = "no network (the transfer module cannot load)";

class Fetcher : public Component {
 public:
  static void describe(Describe<Fetcher>&) {}
  std::string result;
  bool done = false;
  Task fetch(std::string url) {
    std::shared_ptr<WebRequest> r = WebRequest::get(std::move(url));
    co_await r->wait();
    result = r->error();
    done = true;
  }
};

}  // namespace

TEST(NoNetModule, RequestsFailAtOnceAsOfflineAndTheLoaderIsHeardOnce) {
  LogCapture log;
  const fs::path target = noNet->folder.path() / "song.ogg";
  std::ofstream(target) << "the old song";
  std::vector<std::shared_ptr<WebRequest>> requests = {
      WebRequest::get("http://127.0.0.1:9/promotions.json"),
      WebRequest::post("https://127.0.0.1:9/feedback", {{"text", "hello"}}),
      WebRequest::download("http://127.0.0.1:9/song.ogg", target),
  };
  for (const auto& r : requests) {
    SCOPED_TRACE(r->url());
    EXPECT_TRUE(r->isDone());
    EXPECT_FALSE(r->succeeded());
    EXPECT_EQ(r->error(), r->url() + ": " + kOffline);
    EXPECT_TRUE(r->data().empty());
    EXPECT_EQ(r->responseCode(), 0);
  }
  EXPECT_EQ(WebRequest::activeCount(), 0u);
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old song") << "left as it was";
  EXPECT_FALSE(fs::exists(target.string() + ".part"));
  const std::string missing = (noNet->folder.path() / kNetModuleFile).string() + ": cannot open shared object file";
  const std::string loader = "Net: cannot load the transfer module: " + missing;
  EXPECT_EQ(noNet->all->count(loader), 1) << noNet->all->dump();
  EXPECT_EQ(log.lines().size(), static_cast<std::size_t>(log.count(loader))) << "nothing else is said: " << log.dump();

  // Local files do not need the module.
  const fs::path lyrics = noNet->folder.path() / "lyrics.txt";
  std::ofstream(lyrics) << "Twinkle";
  auto local = WebRequest::get(pathToFileUrl(lyrics));
  EXPECT_TRUE(local->succeeded()) << local->error();
  EXPECT_EQ(local->text(), "Twinkle");
}

TEST(NoNetModule, ATaskWaitingOnARequestGoesOn) {
  Registry::global().add<Fetcher>("Fetcher");
  HeadlessWorld world;
  installNet(world);
  auto* f = world.createObject("fetcher")->addComponent<Fetcher>();
  f->startTask(f->fetch("https://127.0.0.1:9/moreapps.xml"));
  EXPECT_TRUE(world.runUntil([&] { return f->done; }, 10));
  EXPECT_EQ(f->result, std::string("https://127.0.0.1:9/moreapps.xml: ") + kOffline);
  world.runFrames(3);
}
