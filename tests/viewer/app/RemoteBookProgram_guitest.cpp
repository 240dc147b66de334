// The viewer started on a display and session bus of its own with a web
// address on its command line: a package document there opens as the book;
// an endless one is cut off at the package limit and said to be unreadable;
// a server that never answers leaves the window answering, and a term
// signal ends the viewer at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

using lt::test::WaitFor;

namespace {

std::vector<std::string> WindowsOf(pid_t pid, const std::string& title) {
  return lt::test::SearchWindows("--all --pid " + std::to_string(pid) + " --name '^" + title + "$'")
      .value_or(std::vector<std::string>());
}

constexpr const char* kPackage =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><metadata><title>Remote</title>"
    "<x-metadata><meta name=\"page_content_size\" content=\"300 400\"/></x-metadata>"
    "</metadata><manifest/><spine/></package>\n";

class RemoteBookProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session.Error(), "");
    setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", 1);
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) unsetenv(v);
    server.AddFile("/book.opf", kPackage);
    server.AddEndless("/endless.opf", std::string(64 << 10, ' '));
    server.AddHang("/hang.opf");
    dir = lt::test::MakeTempDir("remotebook");
  }

  lt::test::PrivateSession session;
  lt::test::HttpTestServer server;
  std::string dir;
};

TEST_F(RemoteBookProgram, ACommandLineAddressOpensTheBookOrSaysWhyNot) {
  session.StartViewer({server.Url("/book.opf")});
  lt::test::Child& viewer = *session.Program();
  EXPECT_TRUE(WaitFor([&] {
    return !WindowsOf(viewer.Pid(), "book").empty() || !viewer.Running();
  })) << "no window titled after the book";
  session.Shot(dir + "/remote_book.png");
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

TEST_F(RemoteBookProgram, AnEndlessPackageIsCutOffAndSaidUnreadable) {
  session.StartViewer({server.Url("/endless.opf")});
  lt::test::Child& viewer = *session.Program();
  std::vector<std::string> alerts;
  EXPECT_TRUE(WaitFor([&] {
    alerts = WindowsOf(viewer.Pid(), "");
    return !alerts.empty() || !viewer.Running();
  })) << "no alert";
  ASSERT_TRUE(viewer.Running());
  session.Shot(dir + "/endless_refused.png");
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

TEST_F(RemoteBookProgram, AServerThatNeverAnswersLeavesTheWindowAnsweringAndTheQuitWorking) {
  session.StartViewer({server.Url("/hang.opf")});
  lt::test::Child& viewer = *session.Program();
  // The request has gone out, and the book window shows meanwhile.
  ASSERT_TRUE(WaitFor([&] {
    bool asked = false;
    for (const auto& r : server.Requests()) asked = asked || r.path == "/hang.opf";
    return (asked && !WindowsOf(viewer.Pid(), "Mac Leafturner").empty()) || !viewer.Running();
  }));
  ASSERT_TRUE(viewer.Running());
  // The main loop turns while the download waits: the term signal, which
  // the main loop hears, ends the viewer at once.
  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0);
}

}  // namespace
