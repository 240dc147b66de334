// A book's appearance: a customised book opens with its button bar at its
// place, a book without customisation takes the bar away, every call asks
// for one redraw, and the skin archive is fetched once over HTTP, unpacked on
// every call, kept inside the cache folder, and its failure still leaves a
// working bar.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/CFData.h"
#include "platform/events/EventQueue.h"
#include "tests/support/DocumentAppFixture.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/ImageBook.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/XML.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace fs = std::filesystem;

namespace {

// Runs call and returns how many book-view redraws it posted (redraws
// already waiting are dropped first; a call that unpacks a skin turns the
// loop, so the window is to have settled before).
int RedrawsPostedBy(const std::function<void()>& call) {
  lt::event::FlushEvents(kEventClassFlipview, kFlipviewRedraw);
  call();
  return static_cast<int>(lt::event::FlushEvents(kEventClassFlipview, kFlipviewRedraw));
}

void Pump(int ms) { lt::test::TurnFor(std::chrono::milliseconds(ms), lt::test::LoopTurn); }

// Turns the loop until the window has settled: no redraw of its own (a
// shown bar resizes the book area) for 300 ms. An unpack turns the loop, and
// such a redraw coming then would count as the call's.
void Settle() {
  struct Redraws : lt::event::Interceptor {
    int seen = 0;
    bool Intercept(const PPx::SysCarbonEvent& e) override {
      if (e.GetClass() == kEventClassFlipview && e.GetKind() == kFlipviewRedraw) ++seen;
      return false;
    }
  };
  EXPECT_TRUE(lt::test::WaitUntil([] {
    Redraws redraws;
    Pump(300);
    return redraws.seen == 0 && lt::event::FlushEvents(kEventClassFlipview, kFlipviewRedraw) == 0;
  }));
}

// A skin archive whose folder "Skins" holds a close strip 30 pixels high.
std::string SkinArchive(const std::string& dir) {
  lt::test::OpzWriter writer;
  writer.bookFolder = "Skins";
  writer.packageName = "skin.txt";
  writer.Add("skin.txt", "skin");
  EXPECT_TRUE(lt::test::WriteSolidPicture(dir + "/strip.bmp", 90, 30, 0x228844));
  writer.Add("CloseSmall.bmp", lt::test::ReadFileBytes(dir + "/strip.bmp"));
  writer.WriteFile(dir + "/skin.opr");
  return lt::test::ReadFileBytes(dir + "/skin.opr");
}

// Set by a turn of the main loop; the unpack's first look at the free space
// waits for it (at most a few seconds) and notes whether it came.
std::atomic<bool> g_loopTurned{false}, g_unpackSawTurn{false};
std::int64_t FreeSpaceAfterALoopTurn(const std::string&) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!g_loopTurned && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  g_unpackSawTurn = g_loopTurned.load();
  return -1;  // unknown: no limit from it
}

class AppearanceTest : public lt::test::DocumentAppFixture {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    DocumentAppFixture::SetUp();
    dir = lt::test::MakeTempDir("appearance");
    main = app->DoNewCommand()->GetMainframe();
    CMainframe::SetSkinDownloadTimeouts(10000, 60000);
  }
  bool Open(const std::string& name, const std::string& extension) {
    std::string path = dir + "/" + name + ".opz";
    lt::test::WriteImageBookArchive(
        path, name, 4, 300, 400, 0, false, "",
        extension.empty() ? "" : "<extension>" + extension + "</extension>");
    PPx::CFString before = main->GetCurrentBookUrl();
    main->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    return lt::test::WaitUntil([&] {
      return !main->GetCurrentBookUrl().IsEmpty() && !(main->GetCurrentBookUrl() == before);
    });
  }
  // Gives the open book's record the customisation of a package at location.
  CBookCustomization* Recustomise(const std::string& children, const std::string& location) {
    const std::string doc =
        "<package><metadata/><manifest/><spine/><extension>" + children + "</extension></package>";
    CXML xml;
    EXPECT_TRUE(xml.OpenData(PPx::CFData(doc), "", ""));
    CBookCustomization* record = GetBookCustomization(main->GetCurrentBookUrl());
    record->ParsePackage(xml, PPx::CFString::FromUtf8(location));
    return record;
  }
  GdkPixbuf* CloseCell() {
    CCustomBtnWin* bar = main->GetFloatingToolbar();
    if (!bar) return nullptr;
    return gtk_image_get_pixbuf(GTK_IMAGE(gtk_bin_get_child(GTK_BIN(bar->GetButtonByID(129)))));
  }

  std::string dir;
  CMainframe* main = nullptr;
};

TEST_F(AppearanceTest, CustomisedBookShowsItsBarAndAPlainBookTakesItAway) {
  ASSERT_TRUE(Open("custom",
                   "<customized allow=\"yes\"><toolbar float=\"yes\" size=\"0\" "
                   "position=\"7\"/></customized>"));
  CCustomBtnWin* bar = main->GetFloatingToolbar();
  ASSERT_TRUE(bar);
  EXPECT_TRUE(bar->IsFloating());
  // Position code 4: bottom centre of the work area.
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  EXPECT_TRUE(lt::test::WaitUntil([&] {
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(bar->GetSysWindow(), &x, &y);
    gtk_window_get_size(bar->GetSysWindow(), &w, &h);
    return h == 21 && y == area.y + area.height - 21 && x == area.x + (area.width - w) / 2;
  }));

  // A section that is not allowed leaves the earlier bar in place.
  Recustomise("<customized allow=\"no\"/>", "/x/custom.opf");
  EXPECT_EQ(RedrawsPostedBy([&] { EXPECT_TRUE(main->ChangeAppearance()); }), 1);
  EXPECT_EQ(main->GetFloatingToolbar(), bar);
  // No customisation at all: the bar goes.
  ASSERT_TRUE(Open("plain", ""));
  EXPECT_EQ(main->GetFloatingToolbar(), nullptr);
  EXPECT_FALSE(main->ChangeAppearance());
}

TEST_F(AppearanceTest, SkinArchiveIsFetchedOnceUnpackedEachTimeAndRedrawnOncePerCall) {
  lt::test::HttpTestServer server;
  server.AddFile("/b/skin.opr", SkinArchive(dir));
  ASSERT_TRUE(Open("skinned", ""));
  CBookCustomization* record = Recustomise(
      "<customized allow=\"yes\"><toolbar graphics=\"yes\" graphicsUrl=\"skin.opr\" "
      "float=\"yes\" size=\"0\"/></customized>",
      server.Url("/b/skinned.opf"));
  const std::string skins = record->GetSkinsDir(false).GetUtf8();

  // The download runs on: the redraw comes once the skin is in place.
  EXPECT_EQ(RedrawsPostedBy([&] { EXPECT_TRUE(main->ChangeAppearance()); }), 0);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return CloseCell() != nullptr; }));
  EXPECT_EQ(gdk_pixbuf_get_height(CloseCell()), 30);  // the book's own strip
  EXPECT_TRUE(fs::exists(skins + "skin.opr"));
  EXPECT_TRUE(fs::exists(skins + "CloseSmall.bmp"));
  EXPECT_EQ(server.RequestCount(), 1u);

  // Cached: not fetched again, but unpacked again; one redraw per call.
  fs::remove(skins + "CloseSmall.bmp");
  Settle();
  EXPECT_EQ(RedrawsPostedBy([&] { EXPECT_TRUE(main->ChangeAppearance()); }), 1);
  EXPECT_TRUE(fs::exists(skins + "CloseSmall.bmp"));
  Settle();
  EXPECT_EQ(RedrawsPostedBy([&] { EXPECT_TRUE(main->ChangeAppearance()); }), 1);
  Pump(200);
  EXPECT_EQ(server.RequestCount(), 1u);
  // Nothing of the unpacking is left beside the skins.
  for (const auto& e : fs::directory_iterator(fs::path(skins).parent_path().parent_path()))
    EXPECT_EQ(e.path().filename().string().rfind(".skin-unpack", 0), std::string::npos);
}

TEST_F(AppearanceTest, FailedOrRefusedSkinsStillGiveAWorkingBarInsideTheCache) {
  lt::test::HttpTestServer server;
  ASSERT_TRUE(Open("failing", ""));
  // A skin that cannot be fetched: the default images.
  CBookCustomization* record = Recustomise(
      "<customized allow=\"yes\"><toolbar graphics=\"yes\" graphicsUrl=\"gone.opr\" "
      "float=\"yes\" size=\"0\"/></customized>",
      server.Url("/b/failing.opf"));
  EXPECT_TRUE(main->ChangeAppearance());
  ASSERT_TRUE(lt::test::WaitUntil([&] { return CloseCell() != nullptr; }));
  EXPECT_EQ(gdk_pixbuf_get_height(CloseCell()), 17);
  EXPECT_FALSE(fs::exists(record->GetSkinsDir(false).GetUtf8() + "gone.opr"));

  // A skin name that is no plain file name is refused without a request.
  server.ClearRequests();
  Recustomise(
      "<customized allow=\"yes\"><toolbar graphics=\"yes\" graphicsUrl=\"..\" "
      "float=\"yes\" size=\"0\"/></customized>",
      server.Url("/b/failing.opf"));
  EXPECT_EQ(RedrawsPostedBy([&] { EXPECT_TRUE(main->ChangeAppearance()); }), 1);
  EXPECT_TRUE(main->GetFloatingToolbar());
  Pump(200);
  EXPECT_EQ(server.RequestCount(), 0u);

  // A book identifier that climbs out names a folder inside the cache all the same.
  server.AddFile("/b/skin.opr", SkinArchive(dir));
  record = Recustomise(
      "<customized allow=\"yes\"><toolbar graphics=\"yes\" "
      "graphicsUrl=\"skin.opr\" float=\"yes\" size=\"0\"/></customized>",
      server.Url("/b/failing.opf"));
  record->setBookLocation("../../x");
  const fs::path cache = fs::weakly_canonical(StringFunc::GetCacheDir().GetUtf8());
  const fs::path outside = cache.parent_path().parent_path() / "x";
  EXPECT_TRUE(main->ChangeAppearance());
  ASSERT_TRUE(
      lt::test::WaitUntil([&] { return CloseCell() && gdk_pixbuf_get_height(CloseCell()) == 30; }));
  const fs::path skins = fs::weakly_canonical(record->GetSkinsDir(false).GetUtf8());
  EXPECT_EQ(skins.string().rfind(cache.string(), 0), 0u) << skins;
  EXPECT_TRUE(fs::exists(skins / "skin.opr"));
  EXPECT_FALSE(fs::exists(outside));
}

// A skin archive is read only where its book may reach: a file of the
// book's folder, or an address of the host the book came from, redirects
// included. A refused one leaves the default bar.
TEST_F(AppearanceTest, ASkinOutsideTheBooksReachIsRefused) {
  lt::test::HttpTestServer server;
  server.AddFile("/secret.opr", SkinArchive(dir));  // also dir/skin.opr, outside dir/book
  server.AddRedirect("/b/moved.opr",
                     "http://localhost:" + std::to_string(server.Port()) + "/secret.opr");
  const std::string book = dir + "/book";
  fs::create_directories(book);
  fs::create_symlink(dir + "/skin.opr", book + "/link.opr");
  struct Case {
    std::string graphicsUrl, package;
  } cases[] = {
      {"../skin.opr", book + "/p.opf"},
      {"link.opr", book + "/p.opf"},
      {"moved.opr", server.Url("/b/p.opf")},
  };
  int n = 0;
  for (const Case& c : cases) {
    ASSERT_TRUE(Open("reach" + std::to_string(n++), ""));
    Recustomise("<customized allow=\"yes\"><toolbar graphics=\"yes\" graphicsUrl=\"" +
                    c.graphicsUrl + "\" float=\"yes\" size=\"0\"/></customized>",
                c.package);
    EXPECT_TRUE(main->ChangeAppearance());
    ASSERT_TRUE(lt::test::WaitUntil([&] { return CloseCell() != nullptr; }));
    EXPECT_EQ(gdk_pixbuf_get_height(CloseCell()), 17) << c.graphicsUrl;  // the default strip
  }
  for (const lt::test::HttpTestRequest& r : server.Requests())
    EXPECT_NE(r.path, "/secret.opr") << "a redirect left the book's host";
}

// A skin archive comes with the book and may unpack to as much as any
// archive: the main loop turns while a long unpack lasts (here it waits
// for a turn), so the windows answer.
TEST_F(AppearanceTest, ALocalSkinArchiveUnpacksWhileTheMainLoopTurns) {
  ASSERT_TRUE(Open("localskin", ""));
  SkinArchive(dir);  // dir/skin.opr, beside the package named below
  Recustomise(
      "<customized allow=\"yes\"><toolbar graphics=\"yes\" graphicsUrl=\"skin.opr\" "
      "float=\"yes\" size=\"0\"/></customized>",
      dir + "/localskin.opf");
  struct RestoreProbe {
    ~RestoreProbe() { ExtractBook::SetFreeSpaceProbe(nullptr); }
  } restore;
  g_loopTurned = g_unpackSawTurn = false;
  ExtractBook::SetFreeSpaceProbe(&FreeSpaceAfterALoopTurn);
  const guint turn = g_timeout_add(
      1,
      [](gpointer) -> gboolean {
        g_loopTurned = true;
        return G_SOURCE_REMOVE;
      },
      nullptr);
  EXPECT_TRUE(main->ChangeAppearance());
  if (!g_loopTurned) g_source_remove(turn);
  EXPECT_TRUE(g_unpackSawTurn) << "the main loop stood still while the skin unpacked";
  ASSERT_TRUE(lt::test::WaitUntil([&] { return CloseCell() != nullptr; }));
  EXPECT_EQ(gdk_pixbuf_get_height(CloseCell()), 30);  // the book's own strip
}

}  // namespace
