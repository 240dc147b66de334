// Downloads on cooperative worker threads: the login question of a worker
// runs on the main thread, and a slow transfer never stalls the main loop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/events/EventQueue.h"
#include "platform/keyring/Keyring.h"
#include "platform/lazy/LazyLibrary.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/AppThread.h"
#include "viewer/core/AuthorizationDlg.h"
#include "viewer/core/HttpDownload.h"

namespace {

class HttpWorkerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) unsetenv(v);
    app = new DocumentApp;
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
  }
  static DocumentApp* app;
};
DocumentApp* HttpWorkerTest::app = nullptr;

// A worker that downloads from a login-protected server: its question is
// shown on the main thread, and a second worker that needs the same login at
// the same time is not asked again.
class Downloader : public CAppThread {
 public:
  Downloader(CAuthentication* auth, std::string url, std::string path)
      : CAppThread(false, 0, threadOption_Default, nullptr),
        m_Auth(auth),
        m_Url(std::move(url)),
        m_Path(std::move(path)) {}
  void* Run() override {
    ok = lt::http::DownloadToFile(m_Auth, m_Url, m_Path, &cancel);
    done = true;
    return nullptr;
  }
  bool ok = false, done = false, cancel = false;

 private:
  CAuthentication* m_Auth;
  std::string m_Url, m_Path;
};

TEST_F(HttpWorkerTest, TwoWorkersNeedingALoginAreAskedOnce) {
  lt::keyring::UseMemoryOnly(true);
  lt::test::HttpTestServer server;
  server.AddBasicAuth("/b/one.flp", "Shelf", "reader", "pw", "one");
  server.AddBasicAuth("/b/two.flp", "Shelf", "reader", "pw", "two");
  CAuthentication* auth = app->GetAuthentication();
  int shown = 0;
  CAuthorizationDlg* dlg = CAuthorizationDlg::GetAuthorizationDlg();
  // Answers each showing of the dialog from the main loop.
  guint answerer = g_timeout_add(
      50,
      [](gpointer p) -> gboolean {
        auto* count = static_cast<std::pair<CAuthorizationDlg*, int*>*>(p);
        CAuthorizationDlg* d = count->first;
        if (d->IsVisible() && d->FindControl("EditUnicodeText2")->GetText().IsEmpty()) {
          ++*count->second;
          d->FindControl("EditUnicodeText2")->SetText("reader");
          d->FindControl("EditUnicodeText1")->SetText("pw");
          gtk_button_clicked(GTK_BUTTON(d->FindControl("PushButton1")->GetSysView()));
        }
        return G_SOURCE_CONTINUE;
      },
      new std::pair<CAuthorizationDlg*, int*>(dlg, &shown));
  std::string dir = lt::test::MakeTempDir("w");
  Downloader a(auth, server.Url("/b/one.flp"), dir + "/one"),
      b(auth, server.Url("/b/two.flp"), dir + "/two");
  a.Resume();
  b.Resume();
  lt::test::WaitUntil([&] { return a.done && b.done; });
  g_source_remove(answerer);
  ASSERT_TRUE(a.done && b.done);
  EXPECT_TRUE(a.ok);
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(shown, 1);
  int withoutLogin = 0;
  for (auto& rq : server.Requests()) withoutLogin += rq.Header("authorization").empty();
  EXPECT_EQ(withoutLogin, 2) << "both workers met the 401 before the answer came";
}

// A worker downloading from a server that trickles its body for 10 s keeps
// the main loop turning: no gap between ticks over 200 ms.
TEST_F(HttpWorkerTest, TricklingDownloadOnAWorkerKeepsTheMainLoopResponsive) {
  lt::test::HttpTestServer server;
  server.AddTrickle("/slow.flp", std::string(40, 's'), std::chrono::milliseconds(250));
  std::string dir = lt::test::MakeTempDir("slow");
  Downloader worker(app->GetAuthentication(), server.Url("/slow.flp"), dir + "/slow.flp");
  struct Ticks {
    gint64 last = 0, worst = 0;
    int count = 0;
  } ticks;
  ticks.last = g_get_monotonic_time();
  guint id = g_timeout_add(
      10,
      [](gpointer p) -> gboolean {
        auto* t = static_cast<Ticks*>(p);
        gint64 now = g_get_monotonic_time();
        t->worst = std::max(t->worst, now - t->last);
        t->last = now;
        ++t->count;
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  // A control: a plain OS thread ticking beside the loop sees the stalls a
  // loaded machine imposes on the whole process, which are not the loop's fault.
  std::atomic<bool> stop{false};
  std::atomic<gint64> controlWorst{0};
  std::thread control([&] {
    gint64 last = g_get_monotonic_time();
    while (!stop) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      gint64 now = g_get_monotonic_time();
      if (now - last > controlWorst) controlWorst = now - last;
      last = now;
    }
  });
  // The network library loads once per process on its first use (in the
  // viewer, off the main loop after the first spread); measured here is the
  // download.
  ASSERT_NE(lt::lazy::Open("libcurl.so.4"), nullptr);
  worker.Resume();
  lt::test::WaitUntil([&] { return worker.done; }, 2 * lt::test::kWaitDeadline,
                      [] { lt::event::RunLoopTurn(50); });
  g_source_remove(id);
  stop = true;
  control.join();
  ASSERT_TRUE(worker.done);
  EXPECT_TRUE(worker.ok);
  EXPECT_GT(ticks.count, 100);
  // A download blocking the loop would stall it for a whole trickle step
  // (250 ms) or the whole download (10 s); the margin above the machine's
  // own stall leaves room for a loaded machine's scheduling.
  EXPECT_LE(ticks.worst, 200 * 1000 + 2 * controlWorst.load())
      << "longest gap between main-loop ticks (us); the machine's own stall was "
      << controlWorst.load();
}

}  // namespace
