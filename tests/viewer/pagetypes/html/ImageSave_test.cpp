// Saving a picture from a local HTTP server into a folder that already
// holds a file of the chosen name: what the folder holds after a save that
// succeeds, fails, or is deleted before it ends.
#include "viewer/pagetypes/html/ImageSave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Authentication.h"
#include "viewer/pages/App.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ImageSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) unsetenv(v);
    std::ofstream(target) << "earlier file";
  }
  int Files() const {
    return int(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  std::unique_ptr<CImageSave> Start(const std::string& url) {
    return CImageSave::Start(url, target, CRemoteFileFetch::Limits{5000, 20000, 1 << 20},
                             [this](CImageSave*, bool ok) { results.push_back(ok); });
  }

  struct App : CApp {
    CAuthentication auth{lt::net::ProxySettings{}};
    CAuthentication* GetAuthentication() override { return &auth; }
  } app;
  lt::test::HttpTestServer server;
  std::string folder = lt::test::MakeTempDir("imagesave");
  std::string target = folder + "/picture.png";
  std::vector<bool> results;
};

}  // namespace

TEST_F(ImageSaveTest, TheTargetChangesOnlyWhenTheWholePictureCame) {
  server.AddFile("/pic.png", "picture bytes");
  server.AddFile("/gone.png", "not found", 404);
  server.AddFile("/big.png", std::string((1 << 20) + 1, 'x'));
  const struct {
    std::string url;
    bool ok;
  } cases[] = {
      {server.Url("/gone.png"), false},
      {server.Url("/big.png"), false},
      {"ftp://127.0.0.1/pic.png", false},
      {server.Url("/pic.png"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    results.clear();
    const std::string before = ReadFile(target);
    std::unique_ptr<CImageSave> save = Start(c.url);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(lt::test::WaitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{c.ok});
    EXPECT_EQ(ReadFile(target), c.ok ? "picture bytes" : before);
    EXPECT_EQ(Files(), 1) << "nothing is left beside the target";
  }
}

// Deleted at once (its transfer never ran) or while the server holds the
// reply back, a save leaves the folder as it was and never reports.
TEST_F(ImageSaveTest, ADeletedSaveLeavesTheFolderAsItWas) {
  auto released = std::make_shared<std::atomic<bool>>(false);
  server.On("/held.png", [released](const lt::test::HttpTestRequest&) {
    const auto end = std::chrono::steady_clock::now() + lt::test::kWaitDeadline;
    while (!*released && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    lt::test::HttpTestResponse r;
    r.body = "held picture";
    return r;
  });
  for (const bool waitForServer : {false, true}) {
    SCOPED_TRACE(waitForServer ? "while the reply is held" : "at once");
    const std::size_t requests = server.RequestCount();
    std::unique_ptr<CImageSave> save = Start(server.Url("/held.png"));
    ASSERT_NE(save, nullptr);
    if (waitForServer) {
      ASSERT_TRUE(lt::test::WaitUntil([&] { return server.RequestCount() > requests; }));
    }
    save.reset();
    EXPECT_EQ(Files(), 1);
  }
  *released = true;
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_EQ(ReadFile(target), "earlier file");
  EXPECT_EQ(Files(), 1);
  EXPECT_TRUE(results.empty());
}

TEST_F(ImageSaveTest, NoSaveStartsWhereNoFileCanBeMade) {
  EXPECT_EQ(CImageSave::Start(server.Url("/pic.png"), folder + "/missing/picture.png",
                              CRemoteFileFetch::Limits{}, {}),
            nullptr);
}
