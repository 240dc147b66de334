// The HTML page widget's answers to its web view: clicks (to the page, to
// the book or to a link), links (a page of the book, the web page window or
// the desktop), the context menu's state and commands, new windows, saving
// a picture and server logins.
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstring>

#include "platform/FileRead.h"
#include "platform/WindowSupport.h"
#include "platform/app/UriOpener.h"
#include "platform/events/ControlEvents.h"
#include "platform/events/EventQueue.h"
#include "platform/events/KeyboardEvents.h"
#include "platform/events/MouseEvents.h"
#include "platform/net/HttpMessage.h"
#include "viewer/core/Application.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/FAString.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Paths.h"
#include "viewer/core/ReadingTracker.h"
#include "viewer/core/SaveDialog.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/HtmlWindow.h"
#include "viewer/pagetypes/html/ImageSave.h"
#include "viewer/pagetypes/html/WebViewWindow.h"
#include "viewer/pagetypes/html/wHtml.h"

namespace {

// The 'cntl' kinds the widget posts to itself.
enum : int {
  kCntlFlipToContent = 26,
  kCntlDeleteNewWindow = 27,
  kCntlPreviewLink = 28,
  kCntlOpenOutside = 30,
};

// How long saving a picture waits for the engine's cached bytes, and for a
// download of them.
constexpr std::chrono::milliseconds kCachedDataWait{10000};
constexpr long kImageConnectMs = 10000;
constexpr long kImageTotalMs = 60000;
constexpr long long kMaxImageBytes = 256ll << 20;

// A world of its own, which the page's scripts cannot reach, tells which
// form control (if any) the pointer is over; the engine's hit test knows
// only links and text fields.
constexpr const char* kInputWorld = "leafturner-input";
constexpr const char* kFormControlMessage = "ltFormControl";
constexpr const char* kFormControlScript =
    "document.addEventListener('mouseover', function (e) {"
    "  var t = e.target;"
    "  var form = !!(t && t.closest && t.closest('input,textarea,select'));"
    "  window.webkit.messageHandlers.ltFormControl.postMessage(form);"
    "}, true);";

bool SameNoCase(const std::string& a, const char* b) {
  return g_ascii_strcasecmp(a.c_str(), b) == 0;
}

bool HasScheme(const std::string& url, const char* scheme) {
  gchar* s = g_uri_parse_scheme(url.c_str());
  const bool same = s && g_ascii_strcasecmp(s, scheme) == 0;
  g_free(s);
  return same;
}

// A URL with a scheme of more than one letter ("C:" is a drive, not one).
bool HasAnyScheme(const std::string& url) {
  gchar* s = g_uri_parse_scheme(url.c_str());
  const bool any = s && std::strlen(s) > 1;
  g_free(s);
  return any;
}

std::string Unescaped(const std::string& text) {
  gchar* u = g_uri_unescape_string(text.c_str(), nullptr);
  std::string out = u ? u : text;
  g_free(u);
  return out;
}

CFlipdoc* FlipdocOf(CPage* page) {
  return page ? dynamic_cast<CFlipdoc*>(page->getFlipdoc()) : nullptr;
}

std::string ContentType(IContent* content) {
  return content ? content->getType().GetUtf8() : std::string();
}

void PostTo(PPx::EventTarget* target, std::uint32_t eventClass, std::uint32_t kind,
            EventPriority priority, std::int32_t printPage = -1) {
  if (!target) return;
  PPx::SysCarbonEvent e(eventClass, kind);
  if (printPage >= 0) e.SetParameter(kEventParamPrintPage, typeSInt32, printPage);
  e.SetParameter(kEventParamPostTarget, typeEventTargetRef, target->GetRef());
  lt::event::PostEvent(e, priority);
}

void ShowSaveError() {
  MessageDlg(1, GetStringFromResource(2343, 1, true), PPx::CFString(), PPx::CFString(),
             PPx::CFString(), PPx::CFString());
}

// Asks the engine for its bytes of a finished resource; the reply comes
// from the main loop once the engine has them, with nothing on an error.
CImageSave::Held EngineBytes(WebKitWebResource* resource) {
  std::shared_ptr<WebKitWebResource> kept(static_cast<WebKitWebResource*>(g_object_ref(resource)),
                                          [](WebKitWebResource* r) { g_object_unref(r); });
  return [kept](CImageSave::Reply reply) {
    webkit_web_resource_get_data(
        kept.get(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer p) {
          std::unique_ptr<CImageSave::Reply> r(static_cast<CImageSave::Reply*>(p));
          gsize length = 0;
          guchar* bytes = webkit_web_resource_get_data_finish(WEBKIT_WEB_RESOURCE(source), result,
                                                              &length, nullptr);
          std::optional<std::string> data;
          if (bytes) data = std::string(reinterpret_cast<char*>(bytes), length);
          g_free(bytes);
          (*r)(std::move(data));
        },
        new CImageSave::Reply(std::move(reply)));
  };
}

}  // namespace

// ------------------------------------------------------------------ events

bool CwHtml::HandleWebEvent(CWebEvent& e) {
  switch (e.eventClass) {
    case kEventClassWebResource:
      if (e.kind == 3) return HandleLogin(e);
      HandleResourceLoad(e);
      return e.id != nullptr;
    case kEventClassWebFrameLoad:
      return true;
    case kEventClassWebUI:
      return HandleWebUI(e);
    case kEventClassWebMenu:
      return HandleWebMenu(e);
    case kEventClassWebPolicy:
      return HandleWebPolicy(e);
    default:
      return false;
  }
}

void CwHtml::PostControlEvent(int kind, IContent* content, const std::string& url) {
  struct Posted {
    std::weak_ptr<bool> alive;
    CwHtml* widget;
    int kind;
    IContent* content;
    std::string url;
  };
  // Run once the engine's callback has returned, as a posted event would.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* p = static_cast<Posted*>(data);
        if (!p->alive.expired()) p->widget->HandleControlEvent(p->kind, p->content, p->url);
        return G_SOURCE_REMOVE;
      },
      new Posted{m_Alive, this, kind, content, url},
      [](gpointer data) { delete static_cast<Posted*>(data); });
}

OSStatus CwHtml::HandleControlEvent(int kind, IContent* content, const std::string& url) {
  if (!m_Visible) return eventNotHandledErr;
  switch (kind) {
    case kCntlFlipToContent: {
      CCustomFlipview* book = BookView();
      // The book may have changed meanwhile: only a content still in it.
      if (content && book && book->BelongsToBook(content)) {
        book->SetMouseFixedLocation(-1, content);
        book->FlipToContent("", content, 0);
      }
      return noErr;
    }
    case kCntlDeleteNewWindow:
      m_NewWindow.reset();
      return noErr;
    case kCntlPreviewLink: {
      const std::string full = FormatURL(url);
      const PPx::CFString docbase = Docbase();
      // Runs a modal loop: this widget may be gone when it returns.
      CHtmlWindow::PreviewWebPage(PPx::CFString::FromUtf8(full), PPx::CFString(), false, docbase);
      return noErr;
    }
    case kCntlOpenOutside:
      lt::app::OpenLinkTarget(LinkWindow(), FormatURL(url));
      return noErr;
    default:
      return noErr;
  }
}

PPx::EventTarget* CwHtml::WindowTarget() const {
  CCustomFlipview* book = BookView();
  WindowRef window = book ? book->GetOwnerWindow() : nullptr;
  return window ? lt::gfx::GetWindowEventTarget(window) : nullptr;
}

GtkWindow* CwHtml::LinkWindow() const {
  GtkWidget* view = GetSysView();
  GtkWidget* top = view ? gtk_widget_get_toplevel(view) : nullptr;
  return top && GTK_IS_WINDOW(top) && gtk_widget_is_toplevel(top) ? GTK_WINDOW(top) : nullptr;
}

// ------------------------------------------------------------------ clicks

void CwHtml::ConnectInput(WebKitWebView* web) {
  // Connected before the engine's own handlers, which run last.
  g_signal_connect(
      web, "button-press-event",
      G_CALLBACK(+[](GtkWidget* w, GdkEventButton* ev, gpointer self) -> gboolean {
        auto* widget = static_cast<CwHtml*>(self);
        if (ev->type != GDK_BUTTON_PRESS) return FALSE;
        PPx::SysCarbonEvent e(kEventClassControl, kEventControlClick);
        e.SetParameter(kEventParamMouseLocation, typeHIPoint, CGPoint{ev->x_root, ev->y_root});
        e.SetParameter(kEventParamKeyModifiers, typeUInt32, lt::gfx::MouseModifiers(ev->state));
        e.SetParameter(kEventParamMouseButton, typeMouseButton, lt::gfx::MouseButton(ev->button));
        e.SetParameter(kEventParamControlRef, typeControlRef, w);
        return widget->onControlClick(e) == noErr;
      }),
      this);
  g_signal_connect(
      web, "motion-notify-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventMotion* ev, gpointer self) -> gboolean {
        return static_cast<CwHtml*>(self)->HandleMouseEvent((ev->state & GDK_BUTTON1_MASK) != 0);
      }),
      this);
  g_signal_connect(web, "mouse-target-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
                     auto* widget = static_cast<CwHtml*>(self);
                     const char* link = webkit_hit_test_result_get_link_uri(hit);
                     const char* image = webkit_hit_test_result_get_image_uri(hit);
                     widget->m_Hit.link = link ? link : "";
                     widget->m_Hit.image = image ? image : "";
                     widget->m_Hit.editable = webkit_hit_test_result_context_is_editable(hit);
                     widget->m_Hit.known = true;
                   }),
                   this);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
  g_signal_connect(
      content, (std::string("script-message-received::") + kFormControlMessage).c_str(),
      G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        static_cast<CwHtml*>(self)->m_Hit.formControl = value && jsc_value_to_boolean(value);
      }),
      this);
  webkit_user_content_manager_register_script_message_handler_in_world(content, kFormControlMessage,
                                                                       kInputWorld);
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kFormControlScript, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kInputWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

OSStatus CwHtml::onControlClick(PPx::SysCarbonEvent& event) {
  std::uint16_t button = 0;
  event.GetParameter(kEventParamMouseButton, typeMouseButton, button);
  if (button != 1 || !m_Visible) return eventNotHandledErr;
  CGPoint global{-1, -1};
  event.GetParameter(kEventParamMouseLocation, typeHIPoint, global);
  if (IsInClickHoldRegion(global)) {
    std::uint32_t modifiers = 0;
    event.GetParameter(kEventParamKeyModifiers, typeUInt32, modifiers);
    m_ClickModifiers = modifiers;
    PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
    click.SetParameter(kEventParamMouseButton, typeMouseButton, button);
    click.SetParameter(kEventParamKeyModifiers, typeUInt32, modifiers);
    click.SetParameter(kEventParamMouseLocation, typeHIPoint, global);
    DoMouseClick(click, global);
    // The book has the click: a link under it is not followed as well.
    return noErr;
  }
  m_ClickPoint = global;
  SetClickPending(true);
  // Over a link or a form field the click is the page's; a link it follows
  // comes back as a navigation (HandleWebPolicy).
  if (!EventNeedHandle(global)) return eventNotHandledErr;
  // Anywhere else it is a click on a page of the book; the page sees it too.
  DoMouseClick(event, global);
  return eventNotHandledErr;
}

bool CwHtml::EventNeedHandle(CGPoint) const {
  return !(m_Hit.editable || m_Hit.formControl || !m_Hit.link.empty());
}

bool CwHtml::ToBookView(CGPoint global, CGPoint& local) const {
  CCustomFlipview* book = BookView();
  GtkWidget* bookWidget = book ? book->GetSysView() : nullptr;
  GdkWindow* window = bookWidget ? gtk_widget_get_window(bookWidget) : nullptr;
  if (!window) return false;
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  // The book view's own window may start inside its allocation.
  GtkAllocation a{};
  gtk_widget_get_allocation(bookWidget, &a);
  if (gtk_widget_get_has_window(bookWidget)) a.x = a.y = 0;
  local = CGPoint{global.x - ox + a.x, global.y - oy + a.y};
  return true;
}

bool CwHtml::IsInClickHoldRegion(CGPoint global) const {
  CGPoint local{};
  CCustomFlipview* book = BookView();
  if (!book || !getPage() || !ToBookView(global, local)) return false;
  return book->IsInHoldRegion(local);
}

void CwHtml::DoMouseClick(PPx::SysCarbonEvent& event, CGPoint global) {
  CGPoint local{};
  CCustomFlipview* book = BookView();
  if (!book || !ToBookView(global, local)) return;
  book->MouseClick(event, local);
}

bool CwHtml::HandleMouseEvent(bool dragging) {
  // Dragging over a shown page never reaches the page.
  return dragging && m_Visible;
}

void CwHtml::SetClickPending(bool pending) {
  m_ClickPending = pending;
  m_ClickTimer.Remove();
  if (!pending) {
    m_ClickPoint = CGPoint{-1, -1};
    m_ClickModifiers = 0;
    // A load that ended while the click was pending ends now.
    if (m_HeldByClick && m_LoadingStage == 2 && m_PendingCount == 0 && !m_Cancel)
      SetLoadingStage(m_Flash ? 3 : 4);
    m_HeldByClick = false;
    return;
  }
  // The engine answers a click at once: a navigation that comes later is
  // the page's own, not the click's.
  m_ClickTimer.Install(ClickCheckDelayTime, 0);
}

// ------------------------------------------------------------------ links

bool CwHtml::HandleWebPolicy(CWebEvent& e) {
  // A window, a link, a page of the book or a form a script reaches for by
  // itself goes nowhere: only the reader's click or key acts on the book.
  const auto refuse = [&] {
    e.handledItself = true;
    if (!m_ScriptNavigationLogged)
      g_message("web page %d: a link or form the reader did not use is not followed: %s",
                m_PageNumber, e.url.c_str());
    m_ScriptNavigationLogged = true;
    return true;
  };
  switch (e.kind) {
    case 0:
    case 1:
      if (!e.userGesture) return refuse();
      e.handledItself = true;
      FlipToPageForNavigationAction(e.url, e.target);
      return true;
    case 2:
      if (m_ClickPending) {
        SetClickPending(false);
        if (!e.userGesture) return refuse();
        e.handledItself = true;
        FlipToPageForNavigationAction(e.url, "");
      }
      return true;
    case 3:
      if (!e.userGesture) return refuse();
      // The view's next load is the form's (unless the form is a frame's).
      if (m_Delegate) m_FormLoad = m_Delegate->LoadsStarted() + 1;
      return true;
    case 4:
      // The page's document is about to be replaced. What the book's load of
      // the page brings (through its server's redirects too) or a form the
      // reader sent may come from anywhere; a document a script or a refresh
      // asked for from another site is not shown: the page stays, whatever
      // address its frames loaded meanwhile. Links the reader clicks are
      // followed by the book, never in this view.
      if ((e.load != 0 && (e.load == m_OwnLoad || e.load == m_FormLoad)) || !LeavesBook(e.url))
        return true;
      return refuse();
    default:
      return true;
  }
}

bool CwHtml::LeavesBook(const std::string& url) {
  // Local files are judged before they are asked for (outside the book's
  // folder, none is).
  if (HasScheme(url, "file")) return false;
  const std::string host = lt::HostOfUrl(url);
  return !host.empty() && host != Scope().host &&
         host != lt::HostOfUrl(CFAString(GetPageURL()).GetUtf8());
}

void CwHtml::FlipToPageForNavigationAction(const std::string& url, const std::string& target) {
  const bool blank = SameNoCase(target, "_blank");
  // Mail goes to the mail program; the book stays.
  if (HasScheme(url, "mailto")) {
    PostControlEvent(kCntlOpenOutside, nullptr, url);
    return;
  }
  std::string link = url;
  std::string base = CFAString(Docbase()).GetUtf8();
  if (CFileInfo(CFAString::FromUtf8(link)).IsRemoteFile()) link = Unescaped(link);
  if (CFileInfo(CFAString::FromUtf8(base)).IsRemoteFile()) base = Unescaped(base);
  // A link under the book's base becomes a path relative to the book.
  std::string relative = link;
  if (!base.empty() && base.size() < link.size()) {
    if (base.back() != '/' && base.back() != '\\') base += '/';
    const std::size_t at = link.find(base);
    if (at != std::string::npos) relative = link.substr(at + base.size());
    // A "file:" link names the same folder as a plain base path.
    else if (base[0] == '/' && link.rfind("file://" + base, 0) == 0)
      relative = link.substr(7 + base.size());
  }
  IContent* content = nullptr;
  if (CFlipdoc* doc = FlipdocOf(getPage())) {
    int first = 0;
    content = doc->GetContentByUrl(PPx::CFString::FromUtf8(url), first);
    if (!content && relative != url)
      content = doc->GetContentByUrl(PPx::CFString::FromUtf8(relative), first);
  }
  if (content) {
    if (blank)
      PostControlEvent(kCntlOpenOutside, nullptr, url);
    else
      PostControlEvent(kCntlFlipToContent, content, "");
    return;
  }
  CApplication* app = CApplication::getApp();
  CCustomFlipview* book = BookView();
  IReadingTracker* tracker = app && book ? app->GetReadingTracker(book->GetOwnerWindow()) : nullptr;
  if (tracker && tracker->IsTracking())
    tracker->PageClickTrack(CFAString(GetPageURL()), CFAString::FromUtf8(url));
  PostControlEvent(blank ? kCntlOpenOutside : kCntlPreviewLink, nullptr, url);
}

std::string CwHtml::FormatURL(const std::string& url) {
  if (HasAnyScheme(url)) return url;
  const CFAString text = CFAString::FromUtf8(url);
  if (!CFileInfo(text).IsRelative()) {
    return url.rfind('/', 0) == 0 ? "file://" + url : url;
  }
  std::string full = CFAString(FormFullPath(Docbase(), text)).GetUtf8();
  if (CFileInfo(CFAString::FromUtf8(full)).IsRemoteFile()) return full;
  return (full.rfind('/', 0) == 0 ? "file://" : "file:///") + full;
}

// ------------------------------------------------------------------ menus

bool CwHtml::IsLeftWidget(bool& isSide) const {
  CCustomFlipview* book = BookView();
  CFlipObserver* o = book ? book->getObserver() : nullptr;
  isSide = false;
  if (!o) return false;
  if (o->getLWidget() == this) {
    isSide = true;
    return true;
  }
  isSide = o->getRWidget() == this;
  return false;
}

void CwHtml::FillMenuState(CWebEvent& e) {
  CPage* page = getPage();
  CCustomFlipview* book = BookView();
  const int pageNo = page ? page->getPageNo() : m_PageNumber;
  const int last = book ? book->getNumberOfPages() - 1 : -1;
  std::int32_t menu = (1 << 4) | (1 << 5);
  if (CFlipdoc* doc = FlipdocOf(page); doc && doc->getBookAttribute()->m_FlippingSound)
    menu |= 1 << 0;
  IContent* content = Content();
  if (content && content->Attribute() && content->Attribute()->getCenterfold()) menu |= 1 << 1;
  if (pageNo == 0 || pageNo == last) menu |= 1 << 2;
  e.menuState = menu;

  std::int32_t bookmark = 0;
  std::int32_t flipTo = 0;
  if (book) {
    bool side = false;
    const bool left = IsLeftWidget(side);
    bool isPage = false, hasBookmark = false;
    book->CheckPageBookmark(left, isPage, hasBookmark);
    if (isPage) bookmark |= 1 << 0;
    if (hasBookmark) bookmark |= 1 << 1;
    if (book->IsFirstPageOn()) flipTo |= 1 << 0;
    IContent *l = nullptr, *r = nullptr;
    book->GetFacePageContents(l, r);
    for (IContent* c : {l, r}) {
      const std::string type = ContentType(c);
      if (type == "TocContent") flipTo |= 1 << 1;
      if (type == "OvContent") flipTo |= 1 << 2;
      if (type == "IndexContent") flipTo |= 1 << 3;
    }
  }
  if (pageNo == 0) flipTo |= 1 << 4;
  if (pageNo == last) flipTo |= 1 << 5;
  e.bookmarkState = bookmark;
  e.flipToState = flipTo;
}

bool CwHtml::HandleWebUI(CWebEvent& e) {
  switch (e.kind) {
    case 0:
      return true;
    case 1:
      e.stop = true;
      FillMenuState(e);
      return true;
    case 2: {
      // Only a window the reader asked for; it goes to the desktop.
      if (!e.userGesture) return false;
      WebKitWebView* web = GetWebKitView();
      if (!web) return false;
      m_NewWindow = std::make_unique<WebViewWindow>(web, Scope());
      WebViewWindow* made = m_NewWindow.get();
      std::weak_ptr<bool> alive = m_Alive;
      made->SetParentView(GetSysView(), [this, alive, made] {
        if (!alive.expired() && m_NewWindow.get() == made)
          PostControlEvent(kCntlDeleteNewWindow, nullptr, "");
      });
      e.newView = made->GetWebView();
      return true;
    }
    case 3: {
      // Only a page the reader sees asks something of the reader, in its
      // book's window, under the book's name as the window shows it.
      GtkWidget* book = BookViewWidget();
      GtkWidget* top = book ? gtk_widget_get_toplevel(book) : nullptr;
      if (!m_Visible || !top || !GTK_IS_WINDOW(top)) {
        e.stop = true;
        return true;
      }
      e.dialogParent = GTK_WINDOW(top);
      const char* title = gtk_window_get_title(GTK_WINDOW(top));
      if (title && *title) e.dialogTitle = title;
      return true;
    }
    default:
      return false;
  }
}

bool CwHtml::HandleWebMenu(CWebEvent& e) {
  if (!m_Visible) return false;
  CCustomFlipview* book = BookView();
  PPx::EventTarget* bookTarget = book;
  bool side = false;
  const bool left = IsLeftWidget(side);
  CPage* page = getPage();
  auto flipview = [&](std::uint32_t kind) {
    PostTo(bookTarget, kEventClassFlipview, kind, kEventPriorityHigh);
  };
  switch (e.kind) {
    case 0:
      if (side) flipview(left ? kFlipviewPreviewLeft : kFlipviewPreviewRight);
      break;
    case 1:
      if (page)
        PostTo(WindowTarget(), kEventClassMainframe, kMainframePrintPage, kEventPriorityHigh,
               page->getPageNo() + 1);
      break;
    case 2:
      if (CApp* app = CApp::getApp()) app->ShowPageInformation(Content());
      break;
    case 3:
      if (side) flipview(left ? kFlipviewLeftCenterfold : kFlipviewRightCenterfold);
      break;
    case 4:
      SaveImage(e.pageUrl);
      break;
    case 5:
      if (CFlipdoc* doc = FlipdocOf(page)) {
        doc->getBookAttribute()->m_FlippingSound = !doc->getBookAttribute()->m_FlippingSound;
        // The window's toolbar shows the switch: it reads it again.
        PostTo(WindowTarget(), kEventClassMainframe, kMainframeAudioSettingsChanged,
               kEventPriorityHigh);
      }
      break;
    case 7:
      if (side && book) book->AddPagemark(left);
      break;
    case 8:
      if (side && book) book->EditPagemark(left, CGPoint{-1, -1});
      break;
    case 9:
      if (side && book) book->RemovePagemark(left, CGPoint{-1, -1});
      break;
    case 11:
      flipview(kFlipviewFrontCover);
      break;
    case 12:
      flipview(kFlipviewBackCover);
      break;
    case 13:
      flipview(kFlipviewFirstSpread);
      break;
    case 14:
      flipview(kFlipviewToc);
      break;
    case 15:
      flipview(kFlipviewFirstOrdinaryPage);
      break;
    case 16:
      flipview(kFlipviewIndex);
      break;
    default:
      break;
  }
  return true;
}

void CwHtml::SaveImage(const std::string& url) {
  if (url.empty()) {
    ShowSaveError();
    return;
  }
  std::string name = CWebDelegate::LastPathComponent(url.c_str());
  name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
  while (!name.empty() && name[0] == '.') name.erase(0, 1);
  CCustomFlipview* book = BookView();
  WindowRef window = book ? book->GetOwnerWindow() : nullptr;
  const std::weak_ptr<bool> alive = m_Alive;
  PPx::CFString chosen;
  const OSStatus status = DoOpenSaveDialog(PPx::CFString::FromUtf8(name), window, &chosen);
  if (status == -128) return;
  if (status != noErr || chosen.IsEmpty()) {
    ShowSaveError();
    return;
  }
  const std::string path = chosen.GetUtf8();
  // The page may have gone while the dialog was up: nothing is written for
  // it then.
  if (alive.expired()) return;
  CImageSave::Held held;
  // Only what the page itself may load: a picture of the book (its real
  // path inside the book's), no host on the reader's machine or network.
  const lt::BookScope scope = Scope();
  if (!scope.MayLoad(url)) {
    ShowSaveError();
    return;
  }
  if (HasScheme(url, "file")) {
    std::shared_ptr<std::string> data;
    if (gchar* local = g_filename_from_uri(url.c_str(), nullptr, nullptr)) {
      data = lt::io::ReadSmallFile(local, std::size_t(kMaxImageBytes));
      g_free(local);
    }
    if (!data) {
      ShowSaveError();
      return;
    }
    held = [data](CImageSave::Reply reply) { reply(*data); };
  } else if (WebKitWebResource* cached =
                 m_Delegate ? m_Delegate->FindFinishedResource(url) : nullptr) {
    held = EngineBytes(cached);
  } else if (!lt::net::Url::Parse(url).value_or(lt::net::Url{}).IsHttp()) {
    ShowSaveError();
    return;
  }
  // The book view keeps the save, not this widget: flipping on may release
  // the widget, and the reader still wants the file. Closing the book ends
  // it with nothing written. Every way of saving goes through it, so that
  // the reader's last choice for a file is the one it keeps.
  book = BookView();
  if (!book) return;
  std::unique_ptr<CImageSave> save = CImageSave::Start(
      url, path, CRemoteFileFetch::Limits{kImageConnectMs, kImageTotalMs, kMaxImageBytes},
      [book](CImageSave* done, bool ok) {
        // Reports only while kept, so the book view is still there.
        book->EndBookJob(done);
        if (!ok) ShowSaveError();
      },
      std::move(held), kCachedDataWait,
      // Every redirect of the download is held to the same scope.
      scope.MayGo());
  if (!save) {
    ShowSaveError();
    return;
  }
  // A newer save to the same file takes the place of one still running.
  book->KeepBookJob("image-save:" + path, std::shared_ptr<CImageSave>(std::move(save)));
}

// ------------------------------------------------------------------ logins

bool CwHtml::HandleLogin(CWebEvent& e) {
  CApplication* app = CApplication::getApp();
  CAuthentication* auth = app ? app->GetAuthentication() : nullptr;
  std::string user, password;
  // Answered only for the very server that asks; otherwise cancelled.
  if (auth && auth->GetCredentialForProtectionSpace(e.authHost, e.authPort, e.authRealm,
                                                    e.authScheme, e.isProxy, &user, &password)) {
    e.user += user;
    e.password += password;
  }
  return true;
}
