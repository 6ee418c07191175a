// The HTTP client against a misbehaving loopback server: every request ends in a whole success
// or a failure with an error text and no body, and the frame loop keeps running meanwhile.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/describe.h"
#include "engine/core/paths.h"
#include "engine/headless/headless_world.h"
#include "engine/net/web_request.h"
#include "engine/render/texture.h"
#include "tests/net/fault_server.h"

using namespace stage;
using stagetest::FaultServer;

namespace {

constexpr std::uint64_t kMaxBody = 256 * 1024;

std::string readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool hasPattern(const std::vector<std::uint8_t>& d, std::size_t n) {
  if (d.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (d[i] != i % 251) return false;
  return true;
}

struct Net : ::testing::Test {
  void SetUp() override {
    saved = WebRequest::limits();
    WebRequest::limits().lowSpeedSeconds = 1;
    WebRequest::limits().maxBodyBytes = kMaxBody;
    installNet(world);
    dir = std::filesystem::temp_directory_path() / ("net-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    WebRequest::limits() = saved;
    std::filesystem::remove_all(dir);
  }
  // Steps frames until every request is done; returns the longest frame in seconds.
  double runUntilDone(const std::vector<std::shared_ptr<WebRequest>>& reqs, double timeoutSeconds = 20) {
    double longest = 0;
    const auto begin = std::chrono::steady_clock::now();
    for (;;) {
      const auto t0 = std::chrono::steady_clock::now();
      world.stepFrame();
      longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      bool all = true;
      for (auto& r : reqs) all = all && r->isDone();
      if (all) return longest;
      if (std::chrono::steady_clock::now() - begin > std::chrono::duration<double>(timeoutSeconds)) {
        ADD_FAILURE() << "requests still running after " << timeoutSeconds << " s";
        return longest;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  NetLimits saved;
  HeadlessWorld world;
  FaultServer server;
  std::filesystem::path dir;
};

TEST_F(Net, EachFaultEndsInAFailureWithItsOwnTextWhileFramesRun) {
  struct Case {
    std::string url;
    std::string errorPart;  // empty: success
    long code;
  };
  const std::string dead = "http://127.0.0.1:1/text";  // nothing listens on port 1
  const std::vector<Case> cases = {
      {server.url("/bytes/1000"), "", 200},
      {server.url("/chain/5"), "", 200},
      {server.url("/big/" + std::to_string(kMaxBody)), "", 200},
      {server.url("/status/404"), "answered HTTP 404", 404},
      {server.url("/status/500"), "answered HTTP 500", 500},
      {server.url("/hang"), "stalled", 0},
      {server.url("/trickle"), "stalled", 200},
      {server.url("/cut"), "cut short", 200},
      {server.url("/loop"), "more than 5 redirects", 302},
      {server.url("/chain/6"), "more than 5 redirects", 302},
      {server.url("/tofile"), "not http or https", 302},
      {server.url("/big/" + std::to_string(kMaxBody + 1)), "larger than the limit", 200},
      {server.url("/bigchunked/" + std::to_string(kMaxBody + 1)), "larger than the limit", 200},
      {dead, "cannot connect", 0},
      {"ftp://127.0.0.1/x", "unsupported address", 0},
      {"file:///no/such/file", "cannot read", 0},
  };
  std::vector<std::shared_ptr<WebRequest>> reqs;
  for (const Case& c : cases) reqs.push_back(WebRequest::get(c.url));
  const double longest = runUntilDone(reqs);
  EXPECT_LT(longest, 0.25) << "a frame waited for the network";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const WebRequest& r = *reqs[i];
    SCOPED_TRACE(c.url);
    EXPECT_EQ(r.responseCode(), c.code);
    if (c.errorPart.empty()) {
      EXPECT_EQ(r.error(), "");
      EXPECT_FALSE(r.data().empty());
      EXPECT_FLOAT_EQ(r.progress(), 1.0f);
    } else {
      EXPECT_NE(r.error().find(c.errorPart), std::string::npos) << r.error();
      EXPECT_TRUE(r.data().empty()) << "a failure kept " << r.data().size() << " bytes";
      EXPECT_LT(r.progress(), 1.0f);
    }
  }
  EXPECT_TRUE(hasPattern(reqs[0]->data(), 1000));
  EXPECT_EQ(reqs[1]->text(), "hello");
  EXPECT_EQ(reqs[1]->contentType(), "text/plain");
  EXPECT_EQ(WebRequest::activeCount(), 0u);
}

TEST_F(Net, ProgressRisesToOneAndAbortEndsATransfer) {
  auto r = WebRequest::get(server.url("/bytes/3000000"));
  WebRequest::limits().maxBodyBytes = 4u << 20;
  auto big = WebRequest::get(server.url("/bytes/3000000"));  // limits are read at the start
  float last = 0;
  bool monotonic = true;
  while (!big->isDone()) {
    world.stepFrame();
    monotonic = monotonic && big->progress() >= last;
    last = big->progress();
  }
  runUntilDone({r});
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(big->error(), "");
  EXPECT_FLOAT_EQ(big->progress(), 1.0f);
  EXPECT_NE(r->error().find("larger than the limit"), std::string::npos) << r->error();

  auto hang = WebRequest::get(server.url("/hang"));
  world.runFrames(3);
  EXPECT_FALSE(hang->isDone());
  EXPECT_EQ(WebRequest::activeCount(), 1u);
  hang->abort();
  EXPECT_TRUE(hang->isDone());
  EXPECT_NE(hang->error().find("aborted"), std::string::npos);
  EXPECT_EQ(WebRequest::activeCount(), 0u);

  // An aborted download leaves no file behind.
  auto d = WebRequest::download(server.url("/trickle"), dir / "t.bin");
  for (int i = 0; i < 2000 && d->bytesReceived() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(std::filesystem::exists(dir / "t.bin.part"));
  d->abort();
  for (int i = 0; i < 2000 && std::filesystem::exists(dir / "t.bin.part"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(std::filesystem::exists(dir / "t.bin.part"));
  EXPECT_FALSE(std::filesystem::exists(dir / "t.bin"));
}

TEST_F(Net, FormPostSendsEveryNamedField) {
  auto r = WebRequest::post(server.url("/echo"),
                            {{"name", "Ann & Bob"}, {"message", "50% = half\nnew line"}, {"empty", ""}, {"z", "\xc3\xa9t\xc3\xa9"}});
  runUntilDone({r});
  ASSERT_EQ(r->error(), "");
  EXPECT_EQ(r->text(), "empty=\nmessage=50% = half\nnew line\nname=Ann & Bob\nz=\xc3\xa9t\xc3\xa9\n");
  EXPECT_EQ(r->method(), WebRequest::Method::Post);

  auto toFile = WebRequest::post("file:///tmp/x", {{"a", "b"}});
  EXPECT_TRUE(toFile->isDone());
  EXPECT_NE(toFile->error().find("cannot POST"), std::string::npos);
}

TEST_F(Net, DownloadReplacesTheFileOnlyWhenWhole) {
  const auto file = dir / "bundle.zip";
  std::ofstream(file) << "old copy";
  auto cut = WebRequest::download(server.url("/cut"), file);
  auto over = WebRequest::download(server.url("/bigchunked/" + std::to_string(kMaxBody + 1)), dir / "over.zip");
  auto missingDir = WebRequest::download(server.url("/text"), dir / "no" / "such" / "x");
  auto twice = WebRequest::download(server.url("/bytes/10"), dir / "." / "bundle.zip");
  EXPECT_TRUE(twice->isDone());
  EXPECT_NE(twice->error().find("another download"), std::string::npos) << twice->error();
  runUntilDone({cut, over, missingDir});
  EXPECT_NE(cut->error().find("cut short"), std::string::npos) << cut->error();
  EXPECT_EQ(readAll(file), "old copy");
  EXPECT_NE(over->error().find("larger than the limit"), std::string::npos) << over->error();
  EXPECT_FALSE(std::filesystem::exists(dir / "over.zip"));
  EXPECT_NE(missingDir->error().find("cannot write"), std::string::npos) << missingDir->error();
  for (auto& e : std::filesystem::directory_iterator(dir)) EXPECT_NE(e.path().extension(), ".part") << e.path();

  auto ok = WebRequest::download(server.url("/bytes/200000"), file);
  runUntilDone({ok});
  ASSERT_EQ(ok->error(), "");
  EXPECT_TRUE(ok->data().empty());  // the body went to the file
  const std::string body = readAll(file);
  EXPECT_EQ(body.size(), 200000u);
  EXPECT_TRUE(hasPattern(std::vector<std::uint8_t>(body.begin(), body.end()), 200000));
  EXPECT_FALSE(std::filesystem::exists(dir / "bundle.zip.part"));

  // A file address copies the same way.
  auto local = WebRequest::download(pathToFileUrl(file), dir / "copy.zip");
  EXPECT_TRUE(local->isDone());
  EXPECT_EQ(local->error(), "");
  EXPECT_EQ(readAll(dir / "copy.zip"), body);
}

TEST_F(Net, BodyDecodesIntoATexture) {
  auto png = WebRequest::get(server.url("/image.png"));
  auto text = WebRequest::get(server.url("/text"));
  auto missing = WebRequest::get(server.url("/status/404"));
  runUntilDone({png, text, missing});
  std::string error;
  auto tex = png->texture(error);
  ASSERT_TRUE(tex) << error;
  EXPECT_EQ(tex->width(), 3);
  EXPECT_EQ(tex->height(), 2);
  EXPECT_FALSE(tex->pixelsHeld()) << "a fetched picture holds its bytes until it is drawn";
  EXPECT_EQ(tex->pixel(0, 0), Color(1, 0, 0, 1));
  EXPECT_EQ(tex->pixel(2, 1).a, 0.0f);
  EXPECT_FALSE(text->texture(error));
  EXPECT_NE(error.find("not a PNG"), std::string::npos) << error;
  EXPECT_FALSE(missing->texture(error));
  EXPECT_NE(error.find("HTTP 404"), std::string::npos) << error;
}

// A task waits with co_await request->wait(); here in a world without the net system, so the
// awaiter's own polling drives the transfer.
class Fetcher : public Component {
 public:
  static void describe(Describe<Fetcher>&) {}
  std::string url, result;
  int frameDone = -1;
  Task fetch() {
    std::shared_ptr<WebRequest> r = WebRequest::get(url);
    co_await r->wait();
    result = r->error().empty() ? r->text() : "error: " + r->error();
    frameDone = static_cast<int>(world().time().frameCount);
  }
};

TEST_F(Net, ATaskResumesWhenItsRequestIsDone) {
  Registry::global().add<Fetcher>("Fetcher");
  HeadlessWorld bare;  // no net system installed
  auto* f = bare.createObject("fetcher")->addComponent<Fetcher>();
  f->url = server.url("/chain/2");
  f->startTask(f->fetch());
  EXPECT_TRUE(bare.runUntil([&] { return f->frameDone >= 0; }, 100000));
  EXPECT_EQ(f->result, "hello");

  // A request that is done already does not suspend the task.
  const auto file = dir / "lyrics.txt";
  std::ofstream(file) << "local";
  f->url = pathToFileUrl(file);
  f->frameDone = -1;
  const auto frame = bare.time().frameCount;
  f->startTask(f->fetch());
  EXPECT_EQ(f->result, "local");
  EXPECT_EQ(f->frameDone, static_cast<int>(frame));
}

TEST_F(Net, AServerThatNeverAcceptsRunsIntoTheConnectTimeout) {
  // A listening socket whose backlog is full: the kernel drops further connection attempts.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    fillers.push_back(s);
  }
  WebRequest::limits().connectTimeoutSeconds = 1;
  WebRequest::limits().lowSpeedSeconds = 30;  // only the connect limit may end it
  auto r = WebRequest::get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
  runUntilDone({r});
  for (int s : fillers) ::close(s);
  ::close(listener);
  EXPECT_NE(r->error().find("no connection within 1 s"), std::string::npos) << r->error();
}

TEST_F(Net, TlsCertificatesAreVerified) {
  const auto key = dir / "key.pem", cert = dir / "cert.pem";
  const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                          key.string() + " -out " + cert.string() + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl is not installed";
  httplib::SSLServer tls(cert.c_str(), key.c_str());
  tls.Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secret", "text/plain"); });
  const int port = tls.bind_to_any_port("127.0.0.1");
  std::thread t([&] { tls.listen_after_bind(); });
  while (!tls.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto r = WebRequest::get("https://127.0.0.1:" + std::to_string(port) + "/");
  runUntilDone({r});
  tls.stop();
  t.join();
  EXPECT_NE(r->error().find("certificate could not be verified"), std::string::npos) << r->error();
  EXPECT_TRUE(r->data().empty());
}

}  // namespace
