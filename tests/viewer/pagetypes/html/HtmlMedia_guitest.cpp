// A book page's media opens only regular files of its book, whatever a
// movie names: reference movies whose redirect leads out of the book by an
// absolute address, by a relative path, by a plain path, through a link,
// to named pipes or to streams on the network, open nothing and reach no
// one; one leading to a file of the book does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "tests/support/MediaReach.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/pages/App.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::HtmlFixture;
using lt::test::ReferenceMovie;

std::string Title(CwHtml* w) {
  const char* t = w ? webkit_web_view_get_title(w->GetWebKitView()) : nullptr;
  return t ? t : "";
}

}  // namespace

TEST(HtmlMedia, AMoviesRedirectOpensNoFileOutsideTheBookNorAPipe) {
  const std::string outside = lt::test::MakeTempDir("outside") + "/";
  const std::string parent = lt::test::MakeTempDir("media");
  const std::string folder = parent + "/a b/";
  g_mkdir_with_parents(folder.c_str(), 0700);
  for (const char* name : {"canary.mov", "passwd"}) lt::test::WriteAll(outside + name, "canary");
  lt::test::WriteAll(folder + "inner.mov", "inner");
  ASSERT_EQ(mkfifo((outside + "pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((folder + "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink((outside + "canary.mov").c_str(), (folder + "link.mov").c_str()), 0);
  // Held open for writing: a reader's open of a pipe would not wait, and
  // shows.
  std::vector<int> held;
  for (const std::string& pipe : {outside + "pipe", folder + "pipe"})
    held.push_back(open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
  for (int fd : held) ASSERT_GE(fd, 0);

  // How far up the book's folder the outside one is reached.
  std::string up;
  for (char c : folder.substr(1))
    if (c == '/') up += "../";
  const std::vector<std::pair<std::string, std::string>> targets = {
      {"absolute", lt::test::FileUri(outside + "canary.mov")},
      {"relative", up + outside.substr(1) + "canary.mov"},
      {"plain path", outside + "passwd"},
      {"outside pipe", lt::test::FileUri(outside + "pipe")},
      {"inside pipe", "pipe"},
      {"link out", "link.mov"},
      {"inside", "inner.mov"},
  };
  std::string page = "<html><head><title>start</title></head><body>";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string movie = "ref" + std::to_string(i) + ".mov";
    lt::test::WriteAll(folder + movie, ReferenceMovie(targets[i].second));
    const std::string note = "document.title+=' v" + std::to_string(i) + "'";
    page += "<video muted preload=auto src='" + movie + "' onerror=\"" + note +
            "\" onloadedmetadata=\"" + note + "\"></video>";
  }
  page += "</body></html>";

  lt::test::FileOpens opens;
  opens.Watch(outside);
  opens.Watch(folder);
  CApp app;
  HtmlFixture h(app, {{"p0.html", page}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}}, 900,
                600, lt::test::BookHome::folder, parent);
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  // The movie inside the book is reached through its reference: the player
  // follows references, and the guard lets the book's own files through.
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return opens.Opened(folder + "inner.mov"); }))
      << Title(w);
  // The others end, or stay waiting: a player whose reference was refused
  // may never report. Either way they have had the time to open a file.
  BookViewWindow::TurnUntil(
      [&] {
        for (std::size_t i = 0; i < targets.size(); ++i)
          if (Title(w).find(" v" + std::to_string(i)) == std::string::npos) return false;
        return true;
      },
      std::chrono::seconds(10));
  lt::test::PumpFor(2000);
  for (const std::string& path :
       {outside + "canary.mov", outside + "passwd", outside + "pipe", folder + "pipe"})
    EXPECT_FALSE(opens.Opened(path)) << path << " was opened";
  for (int fd : held) close(fd);
}

// Redirects to streams of the reader's machine, by every scheme the media
// framework would follow by itself, reach no one; the book's own movie is
// still reached through its reference.
TEST(HtmlMedia, AMoviesRedirectReachesNoStreamOnTheNetwork) {
  const std::string parent = lt::test::MakeTempDir("media");
  const std::string folder = parent + "/a b/";
  g_mkdir_with_parents(folder.c_str(), 0700);
  lt::test::WriteAll(folder + "inner.mov", "inner");
  struct Target {
    const char* scheme;
    int type;
    const char* path;
  };
  const Target kTargets[] = {
      {"rtsp", SOCK_STREAM, "/x"},     {"rtspt", SOCK_STREAM, "/x"},
      {"rtmp", SOCK_STREAM, "/app/x"}, {"rtmpt", SOCK_STREAM, "/app/x"},
      {"srt", SOCK_DGRAM, ""},         {"http", SOCK_STREAM, "/x.mov"},
  };
  std::vector<std::unique_ptr<lt::test::LoopbackListener>> listeners;
  std::vector<std::string> targets;
  for (const Target& t : kTargets) {
    listeners.push_back(std::make_unique<lt::test::LoopbackListener>(t.type));
    ASSERT_NE(listeners.back()->Port(), 0) << t.scheme;
    targets.push_back(std::string(t.scheme) +
                      "://127.0.0.1:" + std::to_string(listeners.back()->Port()) + t.path);
  }
  targets.push_back("inner.mov");
  std::string page = "<html><head><title>start</title></head><body>";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string movie = "ref" + std::to_string(i) + ".mov";
    lt::test::WriteAll(folder + movie, ReferenceMovie(targets[i]));
    page += "<video muted preload=auto src='" + movie + "'></video>";
  }
  page += "</body></html>";

  lt::test::FileOpens opens;
  opens.Watch(folder);
  CApp app;
  HtmlFixture h(app, {{"p0.html", page}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}}, 900,
                600, lt::test::BookHome::folder, parent);
  h.window->view->ResetToPage(0);
  ASSERT_NE(h.ShownLoaded(0), nullptr);
  // The player follows references: once it took the book's own, it has
  // had the others too.
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return opens.Opened(folder + "inner.mov"); }));
  // A framework's stream source tries again and again for a while.
  lt::test::PumpFor(3000);
  for (std::size_t i = 0; i < listeners.size(); ++i)
    EXPECT_FALSE(listeners[i]->Heard()) << targets[i] << " was reached";
}

// Web addresses stay with the engine's own loader, under the book's rules:
// a served book's movie referring to another movie of its server still
// reaches it.
TEST(HtmlMedia, AServedBooksMovieReachesItsServerThroughItsReference) {
  CApp app;
  HtmlFixture h(app,
                {{"p0.html",
                  "<html><body><video muted preload=auto src='ref.mov'></video>"
                  "</body></html>"},
                 {"p1.html", lt::test::ColouredPage("#fff", "Plain")}},
                900, 600, lt::test::BookHome::served);
  h.bookServer->AddFile("/book/ref.mov", ReferenceMovie(h.bookServer->Url("/book/inner.mov")));
  h.bookServer->AddFile("/book/inner.mov", "inner");
  h.window->view->ResetToPage(0);
  ASSERT_NE(h.ShownLoaded(0), nullptr);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    for (const auto& r : h.bookServer->Requests())
      if (r.path == "/book/inner.mov") return true;
    return false;
  })) << "the movie's reference was not followed";
}
