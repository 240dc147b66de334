// The viewer program on hostile books of HTML pages, on a display and
// session bus of its own: an archive book and a folder book (opened through
// its package), each kept in a folder whose name the engine and the program
// spell differently, whose pages reach for files outside the book (by
// symbolic links, by paths climbing out, by absolute addresses) and for a
// server on the reader's machine. Every page shows; nothing outside is read
// (access times stay) and the server hears nothing.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/HttpTestServer.h"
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

std::string Package() {
  std::string manifest, spine;
  for (int i = 0; i < kPages; ++i) {
    const std::string id = "p" + std::to_string(i + 1);
    manifest +=
        "<item id=\"" + id + "\" href=\"pages/" + id + ".html\" media-type=\"text/html\"/>\n";
    spine += "<itemref idref=\"" + id + "\"/>\n";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package>\n<metadata><title>Hostile"
         "</title><x-metadata><meta name=\"page_content_size\" content=\"600 800\"/>"
         "</x-metadata></metadata>\n<manifest>\n" +
         manifest + "</manifest>\n<spine>\n" + spine + "</spine>\n</package>\n";
}

bool PageShown(const ScreenPixels& shot, std::uint32_t colour) {
  const ScreenPixels::Patch p = shot.Find(colour);
  return p.count > 20000 && p.Solid(80) && p.Height() > p.Width();
}

// Runs the viewer on book; every page shows in turn (the first spread, then
// the last page alone after Right), no red of an outside style or page
// shows, and nothing outside is reached.
void ShowEveryPage(const std::string& book, const Outside& outside,
                   const lt::test::HttpTestServer& server, const std::string& dir) {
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
  const std::string reach =
      "<link rel=stylesheet href='link.css'><link rel=stylesheet href='../outside/secret.css'>";
  const std::string frames =
      "<img src='link.png'><iframe src='linkdir/secret.html'></iframe>" + ServerReach(server);
  for (int i = 0; i < kPages; ++i)
    lt::test::WriteAll(folder + "pages/p" + std::to_string(i + 1) + ".html",
                       Page(kColours[i], reach, frames));
  lt::test::WriteAll(folder + "Hostile.opf", Package());
  ShowEveryPage(folder + "Hostile.opf", outside, server, dir);
}
