// A page's script acts neither on the book nor on the desktop by itself:
// links it clicks, forms it sends, addresses it goes to and print requests
// it makes, on a page shown or only read ahead, lead nowhere and show
// nothing; only a page shown asks the reader something, in its book's
// window.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/app/UriOpener.h"
#include "tests/support/BookViewWindow.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "tests/viewer/pagetypes/html/HtmlFixture.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"

namespace {

using lt::test::BookViewWindow;
using lt::test::HtmlFixture;

std::string Title(CwHtml* w) {
  const char* t = w ? webkit_web_view_get_title(w->GetWebKitView()) : nullptr;
  return t ? t : "";
}

// The number the page's script counts up in its title ("ticks N").
int Ticks(CwHtml* w) {
  const std::string t = Title(w);
  return t.rfind("ticks ", 0) == 0 ? std::atoi(t.c_str() + 6) : 0;
}

// Every dialog that comes up while it lives, by title; each is answered
// with Cancel at once (a dialog run in a loop of its own ends with it).
class Dialogs {
 public:
  Dialogs() {
    m_Source = g_timeout_add(
        20,
        [](gpointer self) -> gboolean {
          GList* all = gtk_window_list_toplevels();
          for (GList* l = all; l; l = l->next)
            if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
              const char* title = gtk_window_get_title(GTK_WINDOW(l->data));
              static_cast<Dialogs*>(self)->seen.push_back(title ? title : "");
              gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
              gtk_widget_hide(GTK_WIDGET(l->data));
            }
          g_list_free(all);
          return G_SOURCE_CONTINUE;
        },
        this);
  }
  ~Dialogs() { g_source_remove(m_Source); }
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;
  std::vector<std::string> seen;

 private:
  guint m_Source = 0;
};

CwHtml* WidgetOf(HtmlFixture& h, int n) {
  CPage* page = h.window->view->GetFlipdoc()->GetPage(n);
  return page ? dynamic_cast<CwHtml*>(page->getWidget()) : nullptr;
}

}  // namespace

// A page clicks, again and again, links to a web address (in the page and
// to a new window) and to another page of the book, and sends a form to
// another page: no web page window comes up, nothing goes to the desktop,
// the book stays where it is and the page stays in place.
TEST(HtmlScripts, LinksAndFormsAScriptUsesByItselfLeadNowhere) {
  CApp app;
  const std::string page =
      "<html><head><title>ticks 0</title></head><body>"
      "<a id=out href='https://example.invalid/out.html'>out</a>"
      "<a id=blank target=_blank href='https://example.invalid/blank.html'>blank</a>"
      "<a id=book href='p5.html'>book</a>"
      "<form id=f action='p4.html'><input name=q value=1></form>"
      "<script>var n=0;setInterval(function(){"
      "for (var id of ['out','blank','book']) document.getElementById(id).click();"
      "document.getElementById('f').submit();"
      "document.title='ticks '+(++n);},100);</script></body></html>";
  std::vector<std::pair<std::string, std::string>> pages{{"p0.html", page}};
  for (int i = 1; i < 6; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage("#fff", "page " + std::to_string(i)));
  HtmlFixture h(app, pages);
  std::vector<std::string> opened;
  lt::app::SetUriOpener([&](GtkWindow*, const std::string& uri) { opened.push_back(uri); });
  lt::test::CloseWebPageWindows closer(nullptr);
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  const std::string uri = webkit_web_view_get_uri(w->GetWebKitView());
  // Each tick tried them all; a page gone somewhere else counts no more.
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return Ticks(w) >= 10 || closer.shown > 0; }))
      << Title(w);
  h.window->Settle();
  EXPECT_EQ(closer.shown, 0) << "a web page window came up";
  EXPECT_TRUE(opened.empty()) << opened[0];
  EXPECT_EQ(h.window->view->getRightPageNo(), 0) << "the book turned";
  EXPECT_EQ(h.ShownLoaded(0), w);
  const char* now = webkit_web_view_get_uri(w->GetWebKitView());
  EXPECT_EQ(now ? now : "", uri) << "the page went";
  lt::app::SetUriOpener(nullptr);
}

// Every page asks to print as it loads: neither the page shown nor those
// read ahead behind it bring up a dialog.
TEST(HtmlScripts, APagesPrintRequestShowsNoDialog) {
  CApp app;
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 6; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       "<html><head><title>start</title></head><body>page " + std::to_string(i) +
                           "<script>window.print();document.title='asked';</script></body></html>");
  HtmlFixture h(app, pages);
  const Dialogs dialogs;
  h.window->view->ResetToPage(1);
  CwHtml* shown = h.ShownLoaded(1);
  ASSERT_NE(shown, nullptr);
  // A page off the screen, read ahead, asked too.
  CwHtml* ahead = nullptr;
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    for (int n = 0; n < 6 && !ahead; ++n)
      if (CwHtml* w = WidgetOf(h, n); w && !w->IsPageVisible() && Title(w) == "asked") ahead = w;
    return Title(shown) == "asked" && ahead;
  })) << Title(shown);
  lt::test::PumpFor(500);
  for (const std::string& title : dialogs.seen) ADD_FAILURE() << "a dialog came up: " << title;
}

// The web engine reaches every web address through proxy while it lives.
class EngineProxy {
 public:
  explicit EngineProxy(const std::string& proxy) {
    WebKitNetworkProxySettings* settings =
        webkit_network_proxy_settings_new(proxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(
        Manager(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
    webkit_network_proxy_settings_free(settings);
  }
  ~EngineProxy() {
    webkit_website_data_manager_set_network_proxy_settings(
        Manager(), WEBKIT_NETWORK_PROXY_MODE_DEFAULT, nullptr);
  }
  EngineProxy(const EngineProxy&) = delete;
  EngineProxy& operator=(const EngineProxy&) = delete;

 private:
  static WebKitWebsiteDataManager* Manager() {
    return webkit_web_context_get_website_data_manager(webkit_web_context_get_default());
  }
};

// A page sends itself to a web address with no click of the reader's, by
// its script setting its address and by a refresh it inserts, after a frame
// of its own has loaded the page's address: the site is asked (as for any
// picture of the web), but the page stays in the book.
TEST(HtmlScripts, APageLeavesItsBookForNoWebAddressByItself) {
  lt::test::HttpTestServer web;
  const std::string away = "<html><head><title>away</title></head><body>away</body></html>";
  web.AddFile("/script", away);
  web.AddFile("/refresh", away);
  const EngineProxy proxy(web.Url("/"));
  const std::string site = "http://203.0.113.9:8080/";
  const std::string page =
      "<html><head><title>start</title></head><body>in the book<script>"
      "if(window.top===window){var f=document.createElement('iframe');f.src=location.href;"
      "document.body.appendChild(f);"
      "setTimeout(function(){location.href='" +
      site +
      "script';},200);"
      "setTimeout(function(){var m=document.createElement('meta');m.httpEquiv='refresh';"
      "m.content='0;url=" +
      site +
      "refresh';document.head.appendChild(m);},600);}"
      "</script></body></html>";
  CApp app;
  HtmlFixture h(app, {{"p0.html", page}, {"p1.html", lt::test::ColouredPage("#fff", "Plain")}});
  h.window->view->ResetToPage(0);
  CwHtml* w = h.ShownLoaded(0);
  ASSERT_NE(w, nullptr);
  const std::string uri = webkit_web_view_get_uri(w->GetWebKitView());
  const auto asked = [&](const std::string& path) {
    for (const auto& r : web.Requests())
      if (r.path == path) return true;
    return false;
  };
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] { return asked("/script") && asked("/refresh"); }))
      << "the page's navigations never went out: " << Title(w);
  lt::test::PumpFor(1000);
  EXPECT_EQ(Title(w), "start");
  const char* now = webkit_web_view_get_uri(w->GetWebKitView());
  EXPECT_EQ(now ? now : "", uri) << "the page went";
  EXPECT_EQ(h.ShownLoaded(0), w);
}

// Every page asks the reader three questions as it loads: a page read
// ahead, out of view, has them answered as cancelled with no dialog; a
// dialog that comes up is of a page shown, and belongs to its book's
// window.
TEST(HtmlScripts, OnlyAPageShownAsksTheReader) {
  CApp app;
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 6; ++i) {
    const std::string q = "'page " + std::to_string(i) + "'";
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       "<html><head><title>start</title></head><body><script>alert(" + q +
                           ");var c=confirm(" + q + ");var p=prompt(" + q +
                           ",'x');document.title='asked '+c+' '+p;</script></body></html>");
  }
  HtmlFixture h(app, pages);
  GtkWidget* top = gtk_widget_get_toplevel(h.window->view->GetSysView());
  ASSERT_TRUE(GTK_IS_WINDOW(top));
  struct Asked {
    std::string text;
    GtkWindow* parent;
  };
  std::vector<Asked> asked;
  // Each dialog is recorded and cancelled as it comes up.
  const guint watch = g_timeout_add(
      20,
      [](gpointer data) -> gboolean {
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next)
          if (GTK_IS_MESSAGE_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data))) {
            gchar* text = nullptr;
            g_object_get(l->data, "text", &text, nullptr);
            static_cast<std::vector<Asked>*>(data)->push_back(
                {text ? text : "", gtk_window_get_transient_for(GTK_WINDOW(l->data))});
            g_free(text);
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
          }
        g_list_free(all);
        return G_SOURCE_CONTINUE;
      },
      &asked);
  h.window->view->ResetToPage(1);
  CwHtml* shown = h.ShownLoaded(1);
  ASSERT_NE(shown, nullptr);
  CwHtml* ahead = nullptr;
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    for (int n = 0; n < 6 && !ahead; ++n)
      if (CwHtml* w = WidgetOf(h, n); w && !w->IsPageVisible() && Title(w) == "asked false null")
        ahead = w;
    return ahead != nullptr;
  })) << "no page read ahead was answered";
  lt::test::PumpFor(500);
  g_source_remove(watch);
  for (const Asked& a : asked) {
    const int n = a.text.rfind("page ", 0) == 0 ? std::atoi(a.text.c_str() + 5) : -1;
    CwHtml* w = n >= 0 ? WidgetOf(h, n) : nullptr;
    EXPECT_TRUE(w && w->IsPageVisible()) << "a page not shown asked: " << a.text;
    EXPECT_EQ(a.parent, GTK_WINDOW(top)) << a.text;
  }
}

// Every page counts its timer's ticks and its animation frames in its title
// ("ticks frames"). A page read ahead and loaded out of view is hidden from
// its engine: it runs no animation frames and its timer slows to a tick a
// second, while the page shown runs both at full pace; shown in its turn, it
// runs at full pace again.
TEST(HtmlScripts, APageReadAheadRunsNoAnimationAndFewTimerTicks) {
  CApp app;
  const std::string script =
      "<script>let t = 0, f = 0; const show = () => document.title = t + ' ' + f;"
      "setInterval(() => { ++t; show(); }, 20);"
      "(function frame() { ++f; requestAnimationFrame(frame); })();</script>";
  std::vector<std::pair<std::string, std::string>> pages;
  for (int i = 0; i < 8; ++i)
    pages.emplace_back("p" + std::to_string(i) + ".html",
                       lt::test::ColouredPage("#00ff00", "page " + std::to_string(i), script));
  HtmlFixture h(app, pages);
  auto counts = [](CwHtml* w) {
    std::pair<long, long> c{-1, -1};
    std::sscanf(Title(w).c_str(), "%ld %ld", &c.first, &c.second);
    return c;
  };
  h.window->view->ResetToPage(1);
  CwHtml* shown = h.ShownLoaded(1);
  ASSERT_NE(shown, nullptr);
  CwHtml* ahead = nullptr;
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] {
    for (int n = 2; n < 8 && !ahead; ++n)
      if (CwHtml* w = WidgetOf(h, n);
          w && !w->IsPageVisible() && w->GetLoadingStage() == 4 && counts(w).first > 0)
        ahead = w;
    return ahead != nullptr;
  })) << "no page was read ahead";
  const int aheadNo = ahead->getPage()->getPageNo();
  // Once its picture is in, it runs no more frames (none for half a second).
  auto still = counts(ahead);
  auto since = std::chrono::steady_clock::now();
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    const auto now = counts(ahead);
    if (now.second != still.second) {
      still = now;
      since = std::chrono::steady_clock::now();
    }
    return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(500);
  })) << "page "
      << aheadNo << " never stopped its animation out of view";

  // A hundred ticks of the page shown (two seconds at least).
  const auto shown0 = counts(shown), ahead0 = counts(ahead);
  ASSERT_TRUE(BookViewWindow::TurnUntil([&] { return counts(shown).first >= shown0.first + 100; }));
  const auto shown1 = counts(shown), ahead1 = counts(ahead);
  EXPECT_GT(shown1.second - shown0.second, 10) << "the page shown runs no animation";
  EXPECT_LE(ahead1.second - ahead0.second, 1) << "page " << aheadNo << " ran animation frames";
  EXPECT_LT(ahead1.first - ahead0.first, 25)
      << "page " << aheadNo << " ran its timer at full pace out of view";

  h.window->view->ResetToPage(aheadNo);
  CwHtml* back = h.ShownLoaded(aheadNo);
  ASSERT_EQ(back, ahead) << "the page read ahead was loaded again";
  const auto back0 = counts(back);
  EXPECT_TRUE(BookViewWindow::TurnUntil([&] {
    return counts(back).second >= back0.second + 10 && counts(back).first >= back0.first + 10;
  })) << "shown, the page did not run at full pace again: "
      << Title(back);
}
