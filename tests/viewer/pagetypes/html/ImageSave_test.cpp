// Saving a picture, from bytes already held or from a local HTTP server,
// into a folder that already holds a file of the chosen name: what the
// folder holds after a save that succeeds, fails, or is deleted before it
// ends.
#include "viewer/pagetypes/html/ImageSave.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/core/Authentication.h"
#include "viewer/pages/App.h"

namespace fs = std::filesystem;

namespace {

using lt::test::ReadAll;

class ImageSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) unsetenv(v);
    std::ofstream(target) << "earlier file";
    server.AddFile("/pic.png", "picture bytes");
    // Answered only once released, or past the common deadline.
    server.On("/held.png", [released = released](const lt::test::HttpTestRequest&) {
      const auto end = std::chrono::steady_clock::now() + lt::test::kWaitDeadline;
      while (!*released && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      lt::test::HttpTestResponse r;
      r.body = "held picture";
      return r;
    });
  }
  void TearDown() override { *released = true; }
  int Files() const {
    return int(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
  }
  std::unique_ptr<CImageSave> Start(const std::string& url,
                                    CRemoteFileFetch::Limits limits = {5000, 20000, 1 << 20},
                                    CImageSave::Held held = {},
                                    std::chrono::milliseconds heldWait = {}) {
    return CImageSave::Start(
        url, target, limits, [this](CImageSave*, bool ok) { results.push_back(ok); },
        std::move(held), heldWait);
  }

  struct App : CApp {
    CAuthentication auth{lt::net::ProxySettings{}};
    CAuthentication* GetAuthentication() override { return &auth; }
  } app;
  std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
  lt::test::HttpTestServer server;
  std::string folder = lt::test::MakeTempDir("imagesave");
  std::string target = folder + "/picture.png";
  std::vector<bool> results;
};

}  // namespace

TEST_F(ImageSaveTest, TheTargetChangesOnlyWhenTheWholePictureCame) {
  server.AddFile("/gone.png", "not found", 404);
  server.AddFile("/big.png", std::string((1 << 20) + 1, 'x'));
  const struct {
    std::string url;
    bool ok;
    long totalMs = 20000;
  } cases[] = {
      {server.Url("/gone.png"), false},
      {server.Url("/big.png"), false},
      {"ftp://127.0.0.1/pic.png", false},
      {server.Url("/pic.png"), true},
      // A server that never finishes is cut off at the whole time allowed.
      {server.Url("/held.png"), false, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    results.clear();
    const std::string before = ReadAll(target);
    std::unique_ptr<CImageSave> save = Start(c.url, {5000, c.totalMs, 1 << 20});
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(lt::test::WaitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{c.ok});
    EXPECT_EQ(ReadAll(target), c.ok ? "picture bytes" : before);
    EXPECT_EQ(Files(), 1) << "nothing is left beside the target";
  }
}

// Bytes already held are written without a request; held bytes that do
// not come, or not in time, give way to the download, and an answer while
// that runs changes nothing.
TEST_F(ImageSaveTest, HeldBytesComeFirstAndTheDownloadAfterThem) {
  enum class Answer { AtOnce, Later, Nothing, TooLate };
  const struct {
    Answer answer;
    const char* url;
    const char* file;
    std::size_t requests;
  } cases[] = {
      {Answer::AtOnce, "/pic.png", "held bytes", 0},
      {Answer::Later, "/pic.png", "held bytes", 0},
      {Answer::Nothing, "/pic.png", "picture bytes", 1},
      {Answer::TooLate, "/held.png", "held picture", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    results.clear();
    server.ClearRequests();
    std::ofstream(target) << "earlier file";
    CImageSave::Reply reply;
    std::unique_ptr<CImageSave> save = Start(
        server.Url(c.url), {5000, 20000, 1 << 20},
        [&](CImageSave::Reply r) {
          if (c.answer == Answer::AtOnce) r(std::string("held bytes"));
          reply = std::move(r);
        },
        std::chrono::milliseconds(c.answer == Answer::TooLate ? 100 : 20000));
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(results.empty()) << "never reported inside Start";
    if (c.answer == Answer::Later) reply(std::string("held bytes"));
    if (c.answer == Answer::Nothing) reply(std::nullopt);
    if (c.answer == Answer::TooLate) {
      // The download has begun: the server holds its request.
      ASSERT_TRUE(lt::test::WaitUntil([&] { return server.RequestCount() == 1; }));
      reply(std::string("held bytes"));
      lt::test::TurnFor(std::chrono::milliseconds(100), lt::test::LoopTurn);
      *released = true;
    }
    ASSERT_TRUE(lt::test::WaitUntil([&] { return !results.empty(); }));
    EXPECT_EQ(results, std::vector<bool>{true});
    EXPECT_EQ(ReadAll(target), c.file);
    EXPECT_EQ(server.RequestCount(), c.requests);
    EXPECT_EQ(Files(), 1) << "nothing is left beside the target";
  }
}

// Deleted at once (its transfer never ran), while the server holds the
// reply back, or while held bytes are awaited (they come afterwards), a
// save leaves the folder as it was and never reports.
TEST_F(ImageSaveTest, ADeletedSaveLeavesTheFolderAsItWas) {
  enum class When { AtOnce, ServerHolds, AwaitingHeldBytes };
  for (const When when : {When::AtOnce, When::ServerHolds, When::AwaitingHeldBytes}) {
    SCOPED_TRACE(int(when));
    const std::size_t requests = server.RequestCount();
    CImageSave::Reply reply;
    CImageSave::Held held;
    if (when == When::AwaitingHeldBytes) held = [&](CImageSave::Reply r) { reply = std::move(r); };
    std::unique_ptr<CImageSave> save =
        Start(server.Url("/held.png"), {5000, 20000, 1 << 20}, held, std::chrono::seconds(20));
    ASSERT_NE(save, nullptr);
    if (when == When::ServerHolds) {
      ASSERT_TRUE(lt::test::WaitUntil([&] { return server.RequestCount() > requests; }));
    }
    save.reset();
    EXPECT_EQ(Files(), 1);
    if (reply) reply(std::string("held bytes"));
  }
  *released = true;
  lt::test::TurnFor(std::chrono::milliseconds(300), lt::test::LoopTurn);
  EXPECT_EQ(ReadAll(target), "earlier file");
  EXPECT_EQ(Files(), 1);
  EXPECT_TRUE(results.empty());
}

TEST_F(ImageSaveTest, NoSaveStartsWhereNoFileCanBeMade) {
  EXPECT_EQ(CImageSave::Start(server.Url("/pic.png"), folder + "/missing/picture.png",
                              CRemoteFileFetch::Limits{}, {}),
            nullptr);
}
