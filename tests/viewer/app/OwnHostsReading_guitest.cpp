// The machine's own hosts, which a book's HTML pages may not reach, are read
// as a book opens and as the network changes, not for each page that loads.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include "tests/support/BookWindowFixture.h"
#include "tests/support/TestEnv.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/BookScope.h"
#include "viewer/core/OwnHosts.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

using lt::test::PumpAppUntil;

// Counts the openings of a file. Its closings are watched too: the queue
// merges an event into the same one just before it.
class OpenCount {
 public:
  explicit OpenCount(const std::string& path) : m_Fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (m_Fd < 0 || inotify_add_watch(m_Fd, path.c_str(), IN_OPEN | IN_CLOSE) < 0)
      ADD_FAILURE() << "openings of " << path << " cannot be watched";
  }
  ~OpenCount() {
    if (m_Fd >= 0) close(m_Fd);
  }
  OpenCount(const OpenCount&) = delete;
  OpenCount& operator=(const OpenCount&) = delete;
  // The openings so far.
  int Total() {
    alignas(inotify_event) char buffer[4096];
    ssize_t got = 0;
    while (m_Fd >= 0 && (got = read(m_Fd, buffer, sizeof buffer)) > 0)
      for (char* at = buffer; at < buffer + got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(at);
        if (e->mask & IN_OPEN) ++m_Total;
        at += sizeof(inotify_event) + e->len;
      }
    return m_Total;
  }

 private:
  int m_Fd;
  int m_Total = 0;
};

class OwnHostsReading : public lt::test::BookWindowFixture {
 protected:
  static void SetUpTestSuite() {
    BookWindowFixture::SetUpTestSuite();
    HtmlInitialization();
  }
  void TearDown() override {
    EndWindow();
    lt::SetHostsFile("");
    lt::RefreshOwnHosts();
  }

  // Whether both pages shown are HTML pages loaded to the end.
  bool SpreadLoaded() {
    CFlipObserver* o = View()->getObserver();
    int loaded = 0;
    for (CPageWidget* pw : {o->getLWidget(), o->getRWidget()})
      if (auto* page = dynamic_cast<CwHtml*>(pw); page && page->GetLoadingStage() == 4) ++loaded;
    return loaded == 2;
  }
};

TEST_F(OwnHostsReading, AsTheBookOpensAndTheNetworkChangesNotForEachPage) {
  // The hosts file read until now has been read; from now on the test's own.
  lt::RefreshOwnHosts();
  const std::string hosts = lt::test::MakeTempDir("hosts") + "/hosts";
  lt::test::WriteAll(hosts, "127.0.0.1 localhost\n127.0.0.1 lt-opened\n");
  lt::SetHostsFile(hosts);
  OpenCount reads(hosts);
  const std::string book = lt::test::WriteHtmlBookFolder(lt::test::MakeTempDir("html"), 8);

  StartWindow();
  OpenBook(book, kAnySpread);
  EXPECT_EQ(reads.Total(), 1) << "read as the book opened";
  EXPECT_TRUE(lt::IsLocalHost("lt-opened"));
  for (int left : {2, 4, 6}) {
    Show(left);
    EXPECT_TRUE(PumpAppUntil([&] { return SpreadLoaded(); })) << "pages " << left << " and after";
  }
  EXPECT_EQ(reads.Total(), 1) << "read again as pages loaded";

  lt::test::WriteAll(hosts, "127.0.0.1 localhost\n127.0.0.1 lt-changed\n");
  const int written = reads.Total();
  g_signal_emit_by_name(g_network_monitor_get_default(), "network-changed", TRUE);
  EXPECT_EQ(reads.Total(), written + 1) << "read as the network changed";
  EXPECT_TRUE(lt::IsLocalHost("lt-changed"));
}

}  // namespace
