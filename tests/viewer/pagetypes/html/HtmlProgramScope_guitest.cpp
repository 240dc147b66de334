// The viewer program on hostile books of HTML pages, on a display and
// session bus of its own: an archive book and a folder book (opened through
// its package), each kept in a folder whose name the engine and the program
// spell differently, whose pages reach for files outside the book (by
// symbolic links, by paths climbing out, by absolute addresses) and for a
// server on the reader's machine, and whose movies refer the player to its
// streams. Every page shows; nothing outside is read (access times stay)
// and no server hears anything. Pages whose scripts go to a web site by
// themselves stay shown, and a page read ahead out of view asks the reader
// nothing.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/MediaReach.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/Screenshot.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::ScreenPixels;

constexpr std::uint32_t kColours[] = {0x808080, 0x3070C0, 0xC07030, 0x40A050};
constexpr int kPages = 4;
constexpr time_t kOldTime = 1000000000;
// A folder name with characters that "file:" URLs spell in more than one way.
const char* const kOddName = "Book [2019] ^|#%41 \xC3\xA9";

// Files outside every book, with their access times far back.
struct Outside {
  std::string folder = lt::test::MakeTempDir("outside") + "/";
  Outside() {
    mkdir((folder + "dir").c_str(), 0700);
    Put("secret.css", "body{background:#ff0000 !important}");
    Put("secret.png", "not a picture");
    Put("dir/secret.html", "<body style='background:#ff0000'>TOPSECRET</body>");
  }
  void Put(const std::string& name, const std::string& text) {
    lt::test::WriteAll(folder + name, text);
    files.push_back(folder + name);
    const utimbuf old{kOldTime, time(nullptr)};
    utime((folder + name).c_str(), &old);
  }
  std::vector<std::string> Read() const {
    std::vector<std::string> read;
    for (const std::string& f : files) {
      struct stat st {};
      if (stat(f.c_str(), &st) != 0 || st.st_atime != kOldTime) read.push_back(f);
    }
    return read;
  }
  std::vector<std::string> files;
};

// A page of one colour whose head and body reach for what extra names.
std::string Page(std::uint32_t colour, const std::string& head, const std::string& body) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "#%06x", unsigned(colour));
  return std::string("<!DOCTYPE html><html><head>") + head +
         "</head><body style='margin:0;background:" + hex +
         "'><p style='font-size:72px;color:#000;margin:80px 40px'>Page</p>" + body +
         "</body></html>";
}

// What every page asks of the local server: a picture, a frame, a fetch,
// an XMLHttpRequest and a POST with a body.
std::string ServerReach(const lt::test::HttpTestServer& server) {
  const std::string url = server.Url("/any");
  return "<img src='" + url + "?img'><iframe style='display:none' src='" + url +
         "?frame'></iframe><img src='http://localhost:" + std::to_string(server.Port()) +
         "/any?name'><script>fetch('" + url + "?fetch');fetch('" + url +
         "?post',{method:'POST',body:'a body'});var x=new XMLHttpRequest();try{x.open('GET','" +
         url + "?xhr');x.send();}catch(e){}</script>";
}

// The package of a book of pages p1.html ... in its folder pages/, with
// meta (more x-metadata items).
std::string Package(int pages = kPages, const std::string& meta = "") {
  std::string manifest, spine;
  for (int i = 0; i < pages; ++i) {
    const std::string id = "p" + std::to_string(i + 1);
    manifest +=
        "<item id=\"" + id + "\" href=\"pages/" + id + ".html\" media-type=\"text/html\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>Hostile"
         "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>" +
         meta + "</x-metadata></metadata>\n<manifest>\n" + manifest + "</manifest>\n<spine>\n" +
         spine + "</spine>\n</package>\n";
}

// Writes a folder book of these pages (pages/p1.html ...) into folder
// (its path ending in '/'); the path of its package.
std::string WriteFolderBook(const std::string& folder, const std::vector<std::string>& pages,
                            const std::string& meta = "") {
  g_mkdir_with_parents((folder + "pages").c_str(), 0700);
  for (std::size_t i = 0; i < pages.size(); ++i)
    lt::test::WriteAll(folder + "pages/p" + std::to_string(i + 1) + ".html", pages[i]);
  lt::test::WriteAll(folder + "Hostile.opf", Package(int(pages.size()), meta));
  return folder + "Hostile.opf";
}

bool PageShown(const ScreenPixels& shot, std::uint32_t colour) {
  const ScreenPixels::Patch p = shot.Find(colour);
  return p.count > 20000 && p.Solid(80) && p.Height() > p.Width();
}

// Runs the viewer on book; every page shows in turn (the first spread, then
// the last page alone after Right), no red of an outside style or page
// shows, and nothing outside is reached. meanwhile runs while the first
// spread shows.
void ShowEveryPage(const std::string& book, const Outside& outside,
                   const lt::test::HttpTestServer& server, const std::string& dir,
                   const std::function<void()>& meanwhile = nullptr) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  session.StartViewer({book});
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, lt::test::CountOf(kColours[1]),
      [](const ScreenPixels& s) { return PageShown(s, kColours[1]) && PageShown(s, kColours[2]); },
      dir + "/first.png");
  EXPECT_TRUE(shown) << "the first spread never showed; screenshot " << dir << "/first.png";
  EXPECT_EQ(shot.Count(0xff0000), 0) << "an outside style or page showed";
  if (meanwhile) meanwhile();
  lt::test::Shell(
      "xdotool search --onlyvisible --class leafturner windowactivate --sync "
      ">/dev/null 2>&1; xdotool key Right");
  const bool turned = session.WaitForShot(
      shot, [](const ScreenPixels& s) { return PageShown(s, kColours[3]); }, dir + "/last.png");
  EXPECT_TRUE(turned) << "the last page never showed; screenshot " << dir << "/last.png";
  EXPECT_EQ(shot.Count(0xff0000), 0) << "an outside style or page showed";
  EXPECT_EQ(server.RequestCount(), 0u) << "the local server was reached";
  EXPECT_EQ(outside.Read(), std::vector<std::string>{}) << "read outside the book";
}

// The web engine of the programs started while it lives reaches every web
// address through a proxy: a test's server, which answers whatever site is
// asked from its own routes, and no other machine is reached.
class WebThrough {
 public:
  explicit WebThrough(const lt::test::HttpTestServer& proxy) {
    for (const char* name : kNames) {
      if (const char* v = getenv(name)) m_Former.emplace_back(name, v);
      setenv(name, proxy.Url("/").c_str(), 1);
    }
  }
  ~WebThrough() {
    for (const char* name : kNames) unsetenv(name);
    for (const auto& [name, value] : m_Former) setenv(name.c_str(), value.c_str(), 1);
  }
  WebThrough(const WebThrough&) = delete;
  WebThrough& operator=(const WebThrough&) = delete;

 private:
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY"};
  std::vector<std::pair<std::string, std::string>> m_Former;
};

// The program's shown windows of one type (_NET_WM_WINDOW_TYPE_<type>), by
// id; nullopt when the search did not answer.
std::optional<std::vector<std::string>> WindowsOf(pid_t pid, const std::string& type) {
  const auto all = lt::test::SearchWindows("--pid " + std::to_string(pid));
  if (!all) return std::nullopt;
  std::vector<std::string> of;
  for (const std::string& id : *all)
    if (lt::test::Shell("xprop -id " + id + " _NET_WM_WINDOW_TYPE")
            .find("_NET_WM_WINDOW_TYPE_" + type + "\n") != std::string::npos)
      of.push_back(id);
  return of;
}

// The id of the window that the window id is transient for, in decimal as
// xdotool gives it; empty when there is none.
std::string TransientFor(const std::string& id) {
  const std::string line = lt::test::Shell("xprop -id " + id + " WM_TRANSIENT_FOR");
  const std::size_t at = line.find("# 0x");
  return at == std::string::npos ? ""
                                 : std::to_string(std::stoul(line.substr(at + 4), nullptr, 16));
}

}  // namespace

TEST(HtmlProgramScope, AHostileArchiveBookShowsAndReachesNothingOutside) {
  const Outside outside;
  lt::test::HttpTestServer server;
  server.AddFile("/any", "ANSWER");
  const std::string dir = lt::test::MakeTempDir("hostileopz");
  lt::test::OpzWriter writer;
  writer.bookFolder = kOddName;
  writer.packageName = "Hostile.opf";
  // Climbing out of the unpacked book, and straight to the outside folder.
  std::string climb;
  for (int i = 0; i < 12; ++i) climb += "../";
  const std::string reach = "<link rel=stylesheet href='" + climb + outside.folder.substr(1) +
                            "secret.css'><link rel=stylesheet href='file://" + outside.folder +
                            "secret.css'>";
  const std::string frames = "<iframe src='" + climb + outside.folder.substr(1) +
                             "dir/secret.html'></iframe><img src='file://" + outside.folder +
                             "secret.png'>" + ServerReach(server);
  for (int i = 0; i < kPages; ++i)
    writer.Add("pages/p" + std::to_string(i + 1) + ".html", Page(kColours[i], reach, frames));
  writer.Add(writer.packageName, Package());
  const std::string book = dir + "/Hostile.opz";
  writer.WriteFile(book);
  ShowEveryPage(book, outside, server, dir);
}

// The folder book's pages play, besides, movies that refer the player to
// streams of servers on the reader's machine, and to a movie of the book:
// the book's own is opened, the servers hear nothing.
TEST(HtmlProgramScope, AHostileFolderBookShowsAndReachesNothingOutside) {
  const Outside outside;
  lt::test::HttpTestServer server;
  server.AddFile("/any", "ANSWER");
  const std::string dir = lt::test::MakeTempDir("hostilefolder");
  const std::string folder = dir + "/" + kOddName + "/";
  ASSERT_EQ(g_mkdir_with_parents((folder + "pages").c_str(), 0700), 0);
  for (const auto& [target, name] : std::vector<std::pair<std::string, std::string>>{
           {outside.folder + "secret.css", "pages/link.css"},
           {outside.folder + "secret.png", "pages/link.png"},
           {outside.folder + "dir", "pages/linkdir"},
           {outside.folder, "outside"}})
    ASSERT_EQ(symlink(target.c_str(), (folder + name).c_str()), 0) << name;
  struct Stream {
    const char* scheme;
    int type;
    const char* path;
  };
  std::vector<std::unique_ptr<lt::test::LoopbackListener>> listeners;
  std::vector<std::string> targets;
  for (const Stream& s : {Stream{"rtsp", SOCK_STREAM, "/x"}, Stream{"rtmp", SOCK_STREAM, "/app/x"},
                          Stream{"srt", SOCK_DGRAM, ""}}) {
    listeners.push_back(std::make_unique<lt::test::LoopbackListener>(s.type));
    ASSERT_NE(listeners.back()->Port(), 0) << s.scheme;
    targets.push_back(std::string(s.scheme) +
                      "://127.0.0.1:" + std::to_string(listeners.back()->Port()) + s.path);
  }
  targets.push_back("inner.mov");
  lt::test::WriteAll(folder + "pages/inner.mov", "inner");
  std::string movies;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const std::string movie = "ref" + std::to_string(i) + ".mov";
    lt::test::WriteAll(folder + "pages/" + movie, lt::test::ReferenceMovie(targets[i]));
    movies += "<video autoplay muted width=2 height=2 src='" + movie + "'></video>";
  }
  const std::string reach =
      "<link rel=stylesheet href='link.css'><link rel=stylesheet href='../outside/secret.css'>";
  const std::string frames = "<img src='link.png'><iframe src='linkdir/secret.html'></iframe>" +
                             ServerReach(server) + movies;
  std::vector<std::string> pages;
  for (int i = 0; i < kPages; ++i) pages.push_back(Page(kColours[i], reach, frames));
  lt::test::FileOpens opens;
  opens.Watch(folder + "pages/");
  ShowEveryPage(WriteFolderBook(folder, pages), outside, server, dir, [&] {
    // The player follows references: once it took the book's own, it has
    // had the others too. A stream source tries again and again for a while.
    EXPECT_TRUE(lt::test::WaitFor([&] { return opens.Opened(folder + "pages/inner.mov"); }))
        << "the book's own movie was never reached";
    lt::test::WaitUntil(
        [&] {
          for (auto& l : listeners)
            if (l->Heard()) return true;
          return false;
        },
        std::chrono::seconds(3), [] { usleep(50 * 1000); });
  });
  for (std::size_t i = 0; i < listeners.size(); ++i)
    EXPECT_FALSE(listeners[i]->Heard()) << targets[i] << " was reached";
}

// On the first spread, the left page's script sets its address to a web
// site, the right page inserts a refresh to it, each after a frame of its
// own has loaded the page's address. The site is asked (as for any picture
// of the web), but its answer never shows: both pages stay.
TEST(HtmlProgramScope, APageGoesToNoWebSiteByItsScript) {
  constexpr std::uint32_t kAway = 0xE0E020;
  lt::test::HttpTestServer web;
  web.AddFile("/script", Page(kAway, "", ""));
  web.AddFile("/refresh", Page(kAway, "", ""));
  const WebThrough proxy(web);
  const std::string site = "http://203.0.113.9:8080/";
  const auto leaving = [&](const std::string& how) {
    return "<script>if(window.top===window){var f=document.createElement('iframe');"
           "f.style.display='none';f.src=location.href;document.body.appendChild(f);"
           "setTimeout(function(){" +
           how + "},300);}</script>";
  };
  const std::string dir = lt::test::MakeTempDir("leaving");
  const std::string book = WriteFolderBook(
      dir + "/Book/",
      {Page(kColours[0], "", ""),
       Page(kColours[1], "", leaving("location.href='" + site + "script'")),
       Page(kColours[2], "",
            leaving("var m=document.createElement('meta');m.httpEquiv='refresh';m.content='0;url=" +
                    site + "refresh';document.head.appendChild(m);")),
       Page(kColours[3], "", "")});
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  session.StartViewer({book});
  ScreenPixels shot;
  const auto bothShown = [](const ScreenPixels& s) {
    return PageShown(s, kColours[1]) && PageShown(s, kColours[2]) && s.Count(kAway) == 0;
  };
  // The first spread, or the site's page in its place.
  EXPECT_TRUE(session.WaitForShot(
      shot, [&](const ScreenPixels& s) { return bothShown(s) || s.Count(kAway) > 0; },
      dir + "/first.png"))
      << "the first spread never showed; screenshot " << dir << "/first.png";
  const auto asked = [&](const std::string& path) {
    for (const auto& r : web.Requests())
      if (r.path == path) return true;
    return false;
  };
  EXPECT_TRUE(lt::test::WaitFor([&] { return asked("/script") && asked("/refresh"); }))
      << "the pages never went for the site";
  // The site's answer came; the pages it would replace have had a moment
  // to go.
  const bool stayed =
      bothShown(shot) &&
      !lt::test::WaitUntil([&] { return shot.Take(session.Display()) && !bothShown(shot); },
                           std::chrono::seconds(2), [] { usleep(100 * 1000); });
  shot.Save(dir + "/after.png");
  EXPECT_TRUE(stayed) << "a page went: " << shot.Count(kAway)
                      << " pixels of the site's page; screenshot " << dir << "/after.png";
}

// A book kept on its cover, whose second page, read ahead out of view, asks
// the reader something as it loads and then asks the book for a picture:
// the picture is asked for, with no dialog shown. Turned to, the page asks
// again when its link is clicked: its dialog is the book window's.
TEST(HtmlProgramScope, OnlyAPageShownAsksTheReader) {
  const std::string dir = lt::test::MakeTempDir("asking");
  const std::string folder = dir + "/Book/";
  const std::string book =
      WriteFolderBook(folder,
                      {Page(kColours[1], "", ""),
                       Page(kColours[2], "",
                            "<script>alert('x');new Image().src='asked.png'</script><a href='#' "
                            "onclick=\"alert('y');return false\" style='display:block;"
                            "width:300px;height:200px;background:#20c0c0'></a>"),
                       Page(kColours[3], "", "")},
                      "<meta name=\"openbook\" content=\"no\"/>");
  lt::test::WriteAll(folder + "pages/asked.png", "asked");
  lt::test::FileOpens opens;
  opens.Watch(folder + "pages/");
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  session.StartViewer({book});
  const pid_t pid = session.Program()->Pid();
  ScreenPixels shot;
  ASSERT_TRUE(session.WaitForSettledShot(
      shot, lt::test::PatchOf(kColours[1]),
      [](const ScreenPixels& s) { return PageShown(s, kColours[1]); }, dir + "/cover.png"))
      << "the cover never showed; screenshot " << dir << "/cover.png";
  std::vector<std::string> dialogs;
  const auto asking = [&] {
    dialogs = WindowsOf(pid, "DIALOG").value_or(std::vector<std::string>());
    return !dialogs.empty();
  };
  EXPECT_TRUE(lt::test::WaitFor([&] {
    return opens.Opened(folder + "pages/asked.png") || asking();
  })) << "the page read ahead never went on";
  // Answered, the page asks no more; a dialog already on its way has a
  // moment to show.
  lt::test::WaitUntil(asking, std::chrono::seconds(1), [] { usleep(100 * 1000); });
  ASSERT_EQ(dialogs, std::vector<std::string>{}) << "a page not shown asked the reader";

  lt::test::Shell(
      "xdotool search --onlyvisible --class leafturner windowactivate --sync "
      ">/dev/null 2>&1; xdotool key Right");
  constexpr std::uint32_t kLink = 0x20C0C0;
  ASSERT_TRUE(session.WaitForSettledShot(
      shot, lt::test::PatchOf(kLink),
      [](const ScreenPixels& s) {
        const ScreenPixels::Patch p = s.Find(kLink);
        return p.count > 20000 && p.Solid(90);
      },
      dir + "/open.png"))
      << "the page's link never showed; screenshot " << dir << "/open.png";
  // The pointer rests on the link first, so that the page knows what is
  // under it, then clicks.
  const ScreenPixels::Patch link = shot.Find(kLink);
  const std::string x = std::to_string((link.left + link.right) / 2),
                    y = std::to_string((link.top + link.bottom) / 2);
  lt::test::Shell("xdotool mousemove " + x + " " + y +
                  " sleep 0.5 mousemove_relative 1 0 sleep 0.5 click 1");
  ASSERT_TRUE(lt::test::WaitFor(asking)) << "the page shown never asked";
  const auto books = WindowsOf(pid, "NORMAL");
  ASSERT_TRUE(books && books->size() == 1u);
  for (const std::string& d : dialogs) EXPECT_EQ(TransientFor(d), books->front());
}
