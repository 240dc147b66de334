// Clicks and links on a shown HTML page: a link to a page of the book turns
// there, other links leave the book (the web page window, the desktop), a
// click elsewhere turns the page, form fields keep their clicks, and the
// corners always belong to the book.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/app/UriOpener.h"
#include "platform/events/ControlEvents.h"
#include "platform/events/MouseEvents.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/GdkInput.h"
#include "tests/support/HtmlBook.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/core/ReadingTracker.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/HtmlWindow.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::HtmlFixture;

// A block at a fixed place of the page (in the page's own pixels).
std::string Box(const std::string& tag, const std::string& attributes, int left, int top,
                const std::string& text = "x") {
  return "<" + tag + " " + attributes +
         " style='position:absolute;display:block;left:" + std::to_string(left) +
         "px;top:" + std::to_string(top) + "px;width:120px;height:40px;margin:0;font-size:20px'>" +
         text + "</" + tag + ">";
}

std::string Page(const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>t</title></head>"
         "<body style='margin:0;background:#fff'>" +
         body + "</body></html>";
}

struct ReadingRecorder : IReadingTracker {
  bool IsTracking() const override { return true; }
  void PageFlipTrack(CFAString, CFAString) override {}
  void PageClickTrack(CFAString page, CFAString link) override {
    clicks.push_back({page.GetUtf8(), link.GetUtf8()});
  }
  std::vector<std::pair<std::string, std::string>> clicks;
};

struct TrackingApp : CApp {
  ReadingRecorder tracker;
  IReadingTracker* GetReadingTracker(WindowRef) override { return &tracker; }
};

}  // namespace

// Policy decisions as the engine sends them for a clicked link, and where
// each one leads.
TEST(HtmlLinks, ALinkTurnsTheBookOrLeavesIt) {
  TrackingApp app;
  HtmlFixture h(app, {{"p0.html", Page("cover")},
                      {"p1.html", Page("one")},
                      {"p2.html", Page("two")},
                      {"chapter2.html", Page("chapter")},
                      {"p4.html", Page("four")},
                      {"p5.html", Page("five")}});
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  const std::string folderUri = lt::test::FileUri(h.book->folder);
  std::vector<std::string> opened;
  lt::app::SetUriOpener([&](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
  std::vector<std::string> previews;
  lt::test::CloseWebPageWindows closer([&](CHtmlWindow* window) {
    const char* uri = webkit_web_view_get_uri(window->GetWebView());
    previews.push_back(uri ? uri : "");
  });

  struct Case {
    std::string url, target;
    int page;             // the spread's page after the click, -1: unchanged
    std::string opened;   // what reached the desktop
    std::string preview;  // what the web page window showed (a prefix)
    bool reported;        // a link click was reported
  };
  const std::string outside = "https://example.invalid/away.html";
  const Case cases[] = {
      // Found relative to the book's folder (whose name holds a space).
      {folderUri + "chapter2.html", "", 3, "", "", false},
      {folderUri + "chapter2.html", "_BLANK", -1, folderUri + "chapter2.html", "", false},
      {outside, "", -1, "", outside, true},
      {outside, "_blank", -1, outside, "", true},
      {"MAILTO:ann@example.invalid", "", -1, "MAILTO:ann@example.invalid", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url + " " + c.target);
    h.window->view->ResetToPage(0);
    w = h.ShownLoaded(0);
    ASSERT_NE(w, nullptr);
    opened.clear();
    previews.clear();
    app.tracker.clicks.clear();
    CWebEvent e;
    e.eventClass = kEventClassWebPolicy;
    e.kind = 1;
    e.url = c.url;
    e.target = c.target;
    e.userGesture = true;
    ASSERT_TRUE(w->HandleWebEvent(e));
    EXPECT_TRUE(e.handledItself) << "the engine never follows a clicked link itself";
    if (c.page >= 0) {
      EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
        return h.window->view->getLeftPageNo() == c.page ||
               h.window->view->getRightPageNo() == c.page;
      })) << "at "
          << h.window->view->getLeftPageNo();
    } else {
      EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return !opened.empty() || !previews.empty(); }));
      h.window->Settle();
      EXPECT_EQ(h.window->view->getRightPageNo(), 0) << "the book stays";
    }
    EXPECT_EQ(opened.empty() ? "" : opened[0], c.opened);
    EXPECT_EQ(previews.empty() ? "" : previews[0].substr(0, c.preview.size()), c.preview);
    EXPECT_LE(opened.size() + previews.size(), 1u);
    ASSERT_EQ(app.tracker.clicks.size(), c.reported ? 1u : 0u);
    if (c.reported) {
      EXPECT_EQ(app.tracker.clicks[0].first, w->GetPageURL().GetUtf8());
      EXPECT_EQ(app.tracker.clicks[0].second, c.url);
    }
  }
  lt::app::SetUriOpener(nullptr);
}

// The page's own loads go ahead; a load right after a click is the click's
// (a script following a link), and turns the book like a link.
TEST(HtmlLinks, ANavigationRightAfterAClickIsTheClicks) {
  CApp app;
  HtmlFixture h(app, {{"p0.html", Page("cover")},
                      {"p1.html", Page("one")},
                      {"p2.html", Page("two")},
                      {"p3.html", Page("three")}});
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  CWebEvent own;
  own.eventClass = kEventClassWebPolicy;
  own.kind = 2;
  own.url = lt::test::FileUri(h.book->folder + "p3.html");
  ASSERT_TRUE(w->HandleWebEvent(own));
  EXPECT_FALSE(own.handledItself);

  // A click on plain text: the book sees it and the click stays pending.
  h.ClickPage(w, 200, 300);
  EXPECT_TRUE(w->IsClickPending());
  CWebEvent follow = own;
  follow.userGesture = true;
  ASSERT_TRUE(w->HandleWebEvent(follow));
  EXPECT_TRUE(follow.handledItself);
  EXPECT_FALSE(w->IsClickPending());
  // Once the click is over, the page's loads are its own again.
  h.ClickPage(w, 200, 300);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !w->IsClickPending(); }));
  CWebEvent late = own;
  ASSERT_TRUE(w->HandleWebEvent(late));
  EXPECT_FALSE(late.handledItself);
}

namespace {
// The page's title; empty while the page has none yet (a slow start).
std::string Title(CwHtml* w) {
  const char* t = webkit_web_view_get_title(w->GetWebKitView());
  return t ? t : "";
}
}  // namespace

// Real clicks through the web view: a link to a page of the book, a text
// field, a check box, plain text, and a link in a corner of the book.
TEST(HtmlLinks, ClicksGoToTheLinkTheFieldOrTheBook) {
  CApp app;
  const std::string cover = Page(
      Box("a", "id='in' href='p3.html'", 40, 60, "to three") +
      Box("input", "id='field' onfocus='document.title=\"in\"' oninput='document.title=this.value'",
          40, 160) +
      Box("input", "type='checkbox' onchange='document.title=\"box \"+this.checked'", 40, 230) +
      Box("select", "", 200, 230, "<option>a</option><option>b</option>"));
  const std::string plain =
      Page("<p style='position:absolute;left:40px;top:260px;font-size:20px'>plain text</p>");
  // A link over the whole page: its outer corners are the book's.
  const std::string covered = Page(
      "<a href='https://example.invalid/corner.html' style='position:absolute;left:0;top:0;"
      "width:100%;height:100%'></a>");
  HtmlFixture h(app, {{"p0.html", cover},
                      {"p1.html", plain},
                      {"p2.html", covered},
                      {"p3.html", Page("three")},
                      {"p4.html", Page("four")}});
  std::vector<std::string> previews;
  lt::test::CloseWebPageWindows closer([&](CHtmlWindow* window) {
    const char* uri = webkit_web_view_get_uri(window->GetWebView());
    previews.push_back(uri ? uri : "");
  });

  // The text field takes the click and the typing; the book stays.
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(h.PointAt(w, 60, 180, [](const CwHtml::HitTest& hit) { return hit.editable; }));
  h.ClickPage(w, 60, 180);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return Title(w) == "in"; }))
      << "the field has the click";
  gtk_widget_grab_focus(w->GetSysView());
  for (guint key : {GDK_KEY_o, GDK_KEY_k}) HtmlFixture::Type(w, key);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return Title(w) == "ok"; }))
      << "typed text reaches the field: " << Title(w);
  h.window->Settle();
  EXPECT_EQ(h.window->view->getRightPageNo(), 0);

  // So does a check box.
  ASSERT_TRUE(h.PointAt(w, 50, 240, [](const CwHtml::HitTest& hit) { return hit.formControl; }));
  EXPECT_FALSE(w->EventNeedHandle(h.Global(w, 50, 240))) << "the check box keeps its click";
  // A list is neither a link nor a text field: only the page's own report
  // tells it apart.
  ASSERT_TRUE(h.PointAt(w, 300, 420, [](const CwHtml::HitTest& hit) {
    return !hit.formControl && !hit.editable && hit.link.empty();
  }));
  ASSERT_TRUE(h.PointAt(w, 220, 245, [](const CwHtml::HitTest& hit) { return hit.formControl; }));
  EXPECT_FALSE(w->EventNeedHandle(h.Global(w, 220, 245))) << "the list keeps its click";
  ASSERT_TRUE(h.PointAt(w, 50, 240, [](const CwHtml::HitTest& hit) { return hit.formControl; }));
  h.ClickPage(w, 50, 240);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return Title(w) == "box true"; })) << Title(w);
  h.window->Settle();
  EXPECT_EQ(h.window->view->getRightPageNo(), 0);

  // The link turns to its page.
  ASSERT_TRUE(h.PointAt(w, 60, 80, [](const CwHtml::HitTest& hit) { return !hit.link.empty(); }));
  h.ClickPage(w, 60, 80);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    return h.window->view->getLeftPageNo() == 3 || h.window->view->getRightPageNo() == 3;
  }));
  h.window->Settle();

  // A click in the book's outer corner while the pointer is over a link:
  // the book's (it holds the page), the link is not followed. The page's
  // content stops short of the corner, so the click is handed over as the
  // press would be.
  h.window->view->ResetToPage(2);
  w = h.ShownLoaded(2);
  ASSERT_NE(w, nullptr);
  CGRect frame{};
  w->GetFrame(frame);
  ASSERT_TRUE(h.PointAt(w, int(frame.size.width) - 5, int(frame.size.height) - 5,
                        [](const CwHtml::HitTest& hit) { return !hit.link.empty(); }));
  CGPoint corner{-1, -1};
  for (int x = int(frame.origin.x + frame.size.width) - 20; x < 900 && corner.x < 0; ++x)
    for (int y = int(frame.origin.y + frame.size.height) - 20; y < 600 && corner.x < 0; ++y)
      if (h.window->view->IsInHoldRegion(CGPoint{double(x), double(y)}))
        corner = CGPoint{double(x), double(y)};
  ASSERT_GE(corner.x, 0);
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(h.window->view->GetSysView()), &ox, &oy);
  const CGPoint global{corner.x + ox, corner.y + oy};
  ASSERT_TRUE(w->IsInClickHoldRegion(global));
  PPx::SysCarbonEvent press(kEventClassControl, kEventControlClick);
  press.SetParameter(kEventParamMouseLocation, typeHIPoint, global);
  press.SetParameter(kEventParamMouseButton, typeMouseButton, std::uint16_t(1));
  EXPECT_EQ(w->onControlClick(press), noErr) << "the page never sees it";
  CFlipAnimator* animator = h.window->view->GetAnimator();
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return animator->getHoldingFlip(); }))
      << "the book took the click in its corner";
  EXPECT_FALSE(w->IsClickPending());
  h.window->view->LetGoOfHeldPage();
  h.window->Settle();
  lt::test::PumpFor(300);
  EXPECT_TRUE(previews.empty()) << previews[0];

  // Plain text is a click on the page: the page turns (back, on the left).
  h.window->view->ResetToPage(2);
  w = h.ShownLoaded(1);
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(h.PointAt(w, 60, 275, [](const CwHtml::HitTest& hit) {
    return hit.known && hit.link.empty() && !hit.editable;
  }));
  h.ClickPage(w, 60, 275);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return h.window->view->getRightPageNo() < 2; }));
  h.window->Settle();
}

// Only inputs, text areas and lists keep a click: an input button does; a
// <button> element is a click on the page, which turns.
TEST(HtmlLinks, AButtonElementTurnsThePageAnInputButtonDoesNot) {
  CApp app;
  const std::string cover =
      Page(Box("input", "type='button' value='in' onclick='document.title=\"input\"'", 40, 60) +
           Box("button", "", 40, 160, "press"));
  HtmlFixture h(app, {{"p0.html", cover}, {"p1.html", Page("one")}, {"p2.html", Page("two")}});
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);

  ASSERT_TRUE(h.PointAt(w, 60, 80, [](const CwHtml::HitTest& hit) { return hit.formControl; }));
  h.ClickPage(w, 60, 80);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    const char* t = webkit_web_view_get_title(w->GetWebKitView());
    return t && std::string(t) == "input";
  }));
  h.window->Settle();
  EXPECT_EQ(h.window->view->getRightPageNo(), 0) << "the input button kept its click";

  ASSERT_TRUE(h.PointAt(w, 60, 180, [](const CwHtml::HitTest& hit) {
    return hit.known && !hit.formControl && !hit.editable && hit.link.empty();
  }));
  h.ClickPage(w, 60, 180);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return h.window->view->getRightPageNo() > 0; }))
      << "a <button> is a click on the page";
  h.window->Settle();
}

// A link the reader reaches from the keyboard and takes with Return is
// followed as a clicked one is.
TEST(HtmlLinks, ALinkTakenWithReturnTurnsTheBook) {
  CApp app;
  HtmlFixture h(app, {{"p0.html",
                       "<html><head><title>cover</title></head><body>"
                       "<a id=l href='p2.html'>two</a><script>document.getElementById('l').focus();"
                       "</script></body></html>"},
                      {"p1.html", Page("one")},
                      {"p2.html", Page("two")},
                      {"p3.html", Page("three")}});
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  gtk_widget_grab_focus(w->GetSysView());
  HtmlFixture::Type(w, GDK_KEY_Return);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    return h.window->view->getLeftPageNo() == 2 || h.window->view->getRightPageNo() == 2;
  })) << "at "
      << h.window->view->getLeftPageNo();
}
