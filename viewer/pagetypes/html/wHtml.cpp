#include "viewer/pagetypes/html/wHtml.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/threads/Semaphore.h"
#include "platform/threads/Thread.h"
#include "viewer/core/AppThread.h"
#include "viewer/core/FAString.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/events/HeldWindowCloses.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/WebViewList.h"
#include "viewer/package/Viewdoc.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/BookContentFilter.h"
#include "viewer/pagetypes/html/MediaGuard.h"
#include "viewer/pagetypes/html/SimpleLoader.h"
#include "viewer/pagetypes/html/WebViewWindow.h"

namespace {

// Pages never show scroll bars.
constexpr const char* kNoScrollBars = "html, body { overflow: hidden !important; }";

void PaintPicture(CCanvas* canvas, cairo_surface_t* picture, double x, double y, double w,
                  double h) {
  if (!canvas || !picture || w <= 0 || h <= 0) return;
  // The picture's size in units: one the view drew has the page images'
  // device scale, the engine's has the view's pixels and none.
  double sx = 1, sy = 1;
  cairo_surface_get_device_scale(picture, &sx, &sy);
  const double pw = cairo_image_surface_get_width(picture) / sx;
  const double ph = cairo_image_surface_get_height(picture) / sy;
  if (pw <= 0 || ph <= 0) return;
  cairo_t* cr = nullptr;
  if (GrafPtr port = canvas->Port())
    cr = port->surface ? port->Cairo() : nullptr;
  else
    cr = canvas->Context();
  if (!cr) return;
  cairo_surface_flush(picture);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, w / pw, h / ph);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  if (GrafPtr port = canvas->Port(); port && port->surface) cairo_surface_mark_dirty(port->surface);
}

// The pixels the web view shows now, drawn synchronously on white; null
// when it is not on screen or has nothing to show yet (the engine's first
// frame of a page arrives a little after the page has loaded). The picture
// has the page images' device scale, so that a view drawn for a scaled
// screen keeps its own pixels in the page image.
cairo_surface_t* DrawWidgetNow(GtkWidget* widget) {
  if (!widget || !gtk_widget_is_drawable(widget)) return nullptr;
  const int scale = std::max(1, PageImageScale);
  const int w = gtk_widget_get_allocated_width(widget) * scale;
  const int h = gtk_widget_get_allocated_height(widget) * scale;
  if (w <= scale || h <= scale) return nullptr;
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (scale != 1) cairo_surface_set_device_scale(picture, scale, scale);
  cairo_t* cr = cairo_create(picture);
  gtk_widget_draw(widget, cr);
  cairo_surface_flush(picture);
  bool drawn = false;
  const unsigned char* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  for (int y = 0; y < h && !drawn; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * stride);
    for (int x = 0; x < w && !drawn; ++x) drawn = (row[x] >> 24) != 0;
  }
  if (drawn) {
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  if (drawn) return picture;
  cairo_surface_destroy(picture);
  return nullptr;
}

// Waits for the engine's picture of view, pumping events on the main thread
// and letting it run from any other cooperative thread, for at most seconds
// or until cancel is triggered. A thread that may not wait gets what the
// view shows now, which may be drawn before the engine painted the page:
// provisional is then set, as it is when a window's close or a quit ends the
// main thread's wait early. unanswered is set when the engine gave nothing in
// time.
cairo_surface_t* WaitForSnapshot(WebKitWebView* view, double seconds, GCancellable* cancel,
                                 bool* provisional, bool* unanswered) {
  LThread* current = LThread::InMainThread() ? nullptr : LThread::GetCurrentThread();
  // The engine is driven from the main thread's loop only.
  if (!LThread::InMainThread() && !current) return nullptr;
  // A thread that may not switch (the loading thread's end notice) cannot
  // wait for the main loop: it takes what the view shows now, if anything.
  if (current && StCritical::InCritical()) {
    if (provisional) *provisional = true;
    return DrawWidgetNow(GTK_WIDGET(view));
  }
  struct Wait {
    bool done = false;
    cairo_surface_t* picture = nullptr;
  };
  auto wait = std::make_shared<Wait>();
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Wait>> w(static_cast<std::shared_ptr<Wait>*>(data));
        GError* error = nullptr;
        cairo_surface_t* picture = webkit_web_view_get_snapshot_finish(
            reinterpret_cast<WebKitWebView*>(source), result, &error);
        if (!picture) {
          g_debug("web page: no snapshot: %s", error ? error->message : "unknown error");
          g_clear_error(&error);
        }
        if ((*w)->done) {
          if (picture) cairo_surface_destroy(picture);
          return;
        }
        (*w)->picture = picture;
        (*w)->done = true;
      },
      new std::shared_ptr<Wait>(wait));
  const gint64 deadline = g_get_monotonic_time() + gint64(seconds * G_USEC_PER_SEC);
  // The draw that waits here may hold its page's lock, which the loading
  // thread may wait for: a window's close or a quit that comes while the
  // loop turns here would stop that thread, and wait for it, from inside
  // the draw. Either ends the wait and is carried out after it.
  bool ended = false;
  std::optional<HeldWindowCloses> closes;
  std::optional<lt::event::ModalLoop> modal;
  if (!current) {
    closes.emplace([&ended] { ended = true; });
    modal.emplace([&ended] { ended = true; });
  }
  while (!wait->done && !ended && g_get_monotonic_time() < deadline &&
         !g_cancellable_is_cancelled(cancel)) {
    if (!current) {
      // Wakes the iteration at least every 20 ms so the deadline holds.
      guint tick = g_timeout_add(
          20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
      g_main_context_iteration(nullptr, TRUE);
      g_source_remove(tick);
    } else {
      current->Sleep(10);
    }
  }
  // A picture that comes later is dropped by the callback.
  const bool answered = wait->done;
  if (!answered && !ended && !g_cancellable_is_cancelled(cancel)) *unanswered = true;
  wait->done = true;
  cairo_surface_t* picture = wait->picture;
  wait->picture = nullptr;
  if (!answered && ended && !g_cancellable_is_cancelled(cancel)) {
    if (provisional) *provisional = true;
    return DrawWidgetNow(GTK_WIDGET(view));
  }
  return picture;
}

// A shorter load time limit set by a test; negative while none is.
std::atomic<double> g_LoadTimeLimitOverride{-1.0};

std::chrono::steady_clock::duration LoadTimeLimit() {
  const double override = g_LoadTimeLimitOverride.load();
  const double seconds = override >= 0 ? override : CwHtml::kLoadTimeLimit;
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds));
}

}  // namespace

void CwHtml::setLoadTimeLimit(double seconds) { g_LoadTimeLimitOverride = seconds; }

CwHtml::CwHtml(CObject* page)
    : CPluginPageWidget(page, 0),
      m_Timer([this] { DoTimer(); }),
      m_ClickTimer([this] { SetClickPending(false); }),
      m_RetakeTimer([this] { RetakePicture(); }),
      m_OverdueTimer([this] { MainEndOverdueLoad(nullptr); }),
      m_AnswerTimer([this] { JudgeEngineWhenIdle(); }) {
  if (CPage* p = getPage()) {
    m_PageNumber = p->getPageNo();
    if (auto* doc = dynamic_cast<CViewdoc*>(p->getFlipdoc()))
      m_BookView = dynamic_cast<CCustomFlipview*>(doc->getView());
    if (m_BookView) m_BookViewRef = m_BookView->GetRef();
  }
}

CwHtml::~CwHtml() {
  *m_Alive = false;
  if (m_SnapshotCancel) {
    // A DrawOnto waiting further up the stack returns at once.
    g_cancellable_cancel(m_SnapshotCancel);
    g_object_unref(m_SnapshotCancel);
  }
  m_Timer.Remove();
  m_ClickTimer.Remove();
  m_RetakeTimer.Remove();
  m_OverdueTimer.Remove();
  m_AnswerTimer.Remove();
  CancelIdles();
  // Dropping the view does not stop an engine a script holds: it would spin
  // on for the life of the program. A script may hold it since the page
  // loaded, with the engine still taken as answering; the view goes with
  // this widget, and its engine with it.
  EndEngine();
  m_NewWindow.reset();
  m_Delegate.reset();
  if (WebKitWebView* web = GetWebKitView()) {
    g_signal_handlers_disconnect_by_data(web, this);
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(web), this);
  }
  if (m_Record) {
    if (GtkWidget* view = GetSysView()) {
      if (GtkWidget* parent = gtk_widget_get_parent(view))
        gtk_container_remove(GTK_CONTAINER(parent), view);
    }
    // The widget's view owns the web view from now on; the pool forgets it.
    if (WebKitWebView* web = m_Record->GetWebView()) g_object_unref(web);
    m_Record->SetWebView(nullptr);
    m_Record->Release();
  }
  if (m_OffscreenWindow) gtk_widget_destroy(m_OffscreenWindow);
  if (m_Picture) cairo_surface_destroy(m_Picture);
}

bool CwHtml::EngineMayBeStuck() const {
  WebKitWebView* web = GetWebKitView();
  if (!web || m_EngineEnded) return false;
  if (m_LoadingStage != 4 || m_Overdue || m_EngineSilent) return true;
  return !webkit_web_view_get_is_web_process_responsive(web);
}

void CwHtml::EndEngine() {
  WebKitWebView* web = GetWebKitView();
  if (!web || m_EngineEnded) return;
  g_debug("web page %d: its engine is ended", m_PageNumber);
  m_EngineEnded = true;
  webkit_web_view_terminate_web_process(web);
}

void CwHtml::Initialize(PPx::View*, const CGRect& frame, bool, bool, std::uint32_t) {
  CPageWidget::Initialize(nullptr, frame, false, true, 0);
  m_Frame = frame;
}

WebKitWebView* CwHtml::GetWebKitView() const {
  return GetSysView() ? reinterpret_cast<WebKitWebView*>(GetSysView()) : nullptr;
}

GtkWidget* CwHtml::BookViewWidget() const {
  CCustomFlipview* view = BookView();
  return view ? view->GetSysView() : nullptr;
}

void CwHtml::InitUI() {
  CCustomFlipview* book = BookView();
  if (m_Record || !book) return;
  m_Record = book->GetWebView();
  WebKitWebView* web = m_Record ? m_Record->GetWebView() : nullptr;
  if (!web) return;
  const int w = std::max(1, int(m_Frame.size.width)), h = std::max(1, int(m_Frame.size.height));
  m_OffscreenWindow = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(m_OffscreenWindow), w, h);
  m_OffscreenFixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(m_OffscreenWindow), m_OffscreenFixed);
  gtk_widget_show(m_OffscreenFixed);
  gtk_widget_show(m_OffscreenWindow);
  // The widget's own view is the web view (it takes one more reference).
  PPx::View::Initialize(GTK_WIDGET(web), nullptr, CGRectMake(0, 0, w, h), true, true);
  Reparent(m_OffscreenFixed, 0, 0);
  m_Record->Hold();

  // Untrusted pages: no local file reaches them but those of the book, no
  // window opens by itself, no inspector.
  g_object_set(webkit_web_view_get_settings(web), "allow-file-access-from-file-urls", FALSE,
               "allow-universal-access-from-file-urls", FALSE,
               "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
               nullptr);
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
  WebKitUserStyleSheet* sheet =
      webkit_user_style_sheet_new(kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                  WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
  webkit_user_content_manager_add_style_sheet(content, sheet);
  webkit_user_style_sheet_unref(sheet);

  m_Delegate = std::make_unique<CWebDelegate>(web, this);
  m_Delegate->SetScope(Scope());
  ConnectInput(web);
}

void CwHtml::Reparent(GtkWidget* parent, int x, int y) {
  GtkWidget* view = GetSysView();
  if (!view) return;
  GtkWidget* old = gtk_widget_get_parent(view);
  if (old != parent) {
    if (old) gtk_container_remove(GTK_CONTAINER(old), view);
    if (parent) gtk_fixed_put(GTK_FIXED(parent), view, x, y);
  } else if (parent) {
    gtk_fixed_move(GTK_FIXED(parent), view, x, y);
  }
  // Off the book view nothing reaches the screen: the view draws as usual
  // there, so that it goes on loading and painting for its pictures.
  if (parent != BookViewWidget()) gtk_widget_set_child_visible(view, TRUE);
}

PPx::CFString CwHtml::GetPageURL() {
  if (m_HavePageURL) return m_PageURL;
  PPx::CFString url = ContentUrl();
  if (url.IsEmpty() || url == "Empty") return PPx::CFString();
  CFAString full(FormFullPath(Docbase(), url));
  const std::string path = full.GetUtf8();
  const std::string folder = Scope().folder;
  if (!folder.empty() && path.compare(0, folder.size(), folder) == 0) {
    // The folder spelled as the book's content rules expect it, whatever
    // characters its name holds; the page's own part as the book gives it.
    const CFAString rest(PPx::CFString::FromUtf8(path.substr(folder.size())));
    m_PageURL =
        PPx::CFString::FromUtf8(lt::FileUrlOf(folder) + rest.ConvertToInternetUrl().GetUtf8());
  } else {
    if (path.rfind('/', 0) == 0) full = CFAString("file://") + full;
    m_PageURL = full.ConvertToInternetUrl();
  }
  m_HavePageURL = true;
  return m_PageURL;
}

ELoadStatus CwHtml::ThreadedLoad(ILoadThread* thread) {
  if (m_Cancel) {
    m_Cancel = false;
    // A stop that came at stage 3 lets the page finish: loaded, it stays so
    // rather than being thrown away and loaded again.
    if (m_LoadingStage == 4) return eLoadLoaded;
    m_LoadingStage = 0;
    return eLoadNotLoaded;
  }
  if (m_LoadingStage == 4) return eLoadLoaded;
  auto* app = dynamic_cast<CAppThread*>(thread);
  if (!app) app = dynamic_cast<CAppThread*>(LThread::GetCurrentThread());
  if (m_LoadingStage != 0) {
    if (std::chrono::steady_clock::now() - m_LoadStart < LoadTimeLimit()) return eLoadPartial;
    if (app && !LThread::InMainThread())
      app->Synchonize(this, &CwHtml::MainEndOverdueLoad);
    else
      MainEndOverdueLoad(nullptr);
    if (m_Cancel) return eLoadNotLoaded;
    return m_LoadingStage == 4 ? eLoadLoaded : eLoadPartial;
  }
  if (app && !LThread::InMainThread())
    app->Synchonize(this, &CwHtml::MainThreadedLoad);
  else
    MainThreadedLoad(nullptr);
  if (m_Cancel) return eLoadNotLoaded;
  return m_LoadingStage == 4 ? eLoadLoaded : eLoadPartial;
}

ELoadStatus CwHtml::FastLoad() {
  if (m_LoadingStage == 4) return eLoadLoaded;
  if (!LThread::InMainThread() || !BookView()) return eLoadNotLoaded;
  if (m_LoadingStage == 0) {
    m_Cancel = false;  // a stop of an earlier load is over
    MainThreadedLoad(nullptr);
  }
  // The load's own time limit ends it as loaded with what it shows; the
  // wait here ends a little after that in any case.
  const auto deadline =
      std::chrono::steady_clock::now() + LoadTimeLimit() + std::chrono::seconds(1);
  const std::weak_ptr<bool> alive = m_Alive;
  bool ended = false;
  {
    // The caller holds the page's lock, which the loading thread may wait
    // for: a window's close that comes meanwhile ends the wait and is
    // carried out after it, as in the picture's wait.
    HeldWindowCloses closes([&ended] { ended = true; });
    lt::event::ModalLoop modal([&ended] { ended = true; });
    while (!alive.expired() && !ended && m_LoadingStage != 0 && m_LoadingStage != 4 &&
           std::chrono::steady_clock::now() < deadline)
      lt::event::RunLoopTurn(50);
  }
  if (alive.expired()) return eLoadNotLoaded;
  return m_LoadingStage == 4 ? eLoadLoaded : eLoadNotLoaded;
}

void CwHtml::MainThreadedLoad(void*) {
  SetLoadingStage(1);
  if (m_LoadingStage == 1 && !m_Cancel) LoadUrl();
}

void CwHtml::MainEndOverdueLoad(void*) {
  if (m_Cancel || m_LoadingStage == 0 || m_LoadingStage == 4) return;
  // The web view goes on with what is still on its way; the page is taken
  // as it shows now, and a resource that ends later only confirms stage 4.
  if (m_TimerPurpose == 1) StopTimer();
  g_debug("web page: %s taken as loaded after %.0f s", GetPageURL().GetUtf8().c_str(),
          std::chrono::duration<double>(LoadTimeLimit()).count());
  m_Overdue = true;
  SetLoadingStage(4);
}

void CwHtml::LoadUrl() {
  const std::string url = GetPageURL().GetUtf8();
  if (url.empty()) {
    // An empty page is a blank page, loaded at once (asking again would
    // never change the answer).
    SetLoadingStage(4);
    return;
  }
  WebKitWebView* web = GetWebKitView();
  if (!web) return;
  SetLoadingStage(2);
  if (m_FilterPending) return;
  m_FilterPending = true;
  // The request goes only once the rules keeping the page in its book are in
  // place; without them a local page is not loaded at all.
  std::weak_ptr<bool> alive = m_Alive;
  auto load = [this, alive, url, web](WebKitUserContentFilter* filter) {
    if (alive.expired()) return;
    m_FilterPending = false;
    if (!filter) {
      g_warning("web page: %s not loaded: no content rules", url.c_str());
      return;
    }
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
    webkit_user_content_manager_add_filter(content, filter);
    lt::html::KeepRulesCurrent(content, Scope(), filter);
    // A page taken as loaded at its time limit while its rules were still
    // being made (a slow machine) has asked for nothing yet: its request
    // goes now, as the rest of an overdue page still comes, or it would
    // stay blank for good.
    const bool overdueUnasked = m_LoadingStage == 4 && m_Overdue;
    if ((m_LoadingStage != 2 && !overdueUnasked) || m_Cancel) return;
    // The page's media opens only the book's own files, or it is off.
    g_object_set(webkit_web_view_get_settings(web), "enable-media",
                 lt::html::GuardMediaFor(Scope()), nullptr);
    if (m_Delegate) m_OwnLoad = m_Delegate->LoadsStarted() + 1;
    webkit_web_view_load_uri(web, url.c_str());
  };
  lt::html::WhenFilterReady(Scope(), load);
}

void CwHtml::SetLoadingStage(int stage) {
  switch (stage) {
    case 1:
      m_LoadStart = std::chrono::steady_clock::now();
      m_Overdue = false;
      // An ended engine is started anew by the load: nothing of it is
      // awaited in vain.
      if (m_EngineEnded) m_EngineSilent = false;
      m_EngineEnded = false;
      // Nobody steps a page that loads by itself: the limit ends it.
      m_OverdueTimer.Install(std::chrono::duration<double>(LoadTimeLimit()).count(), 0);
      if (!m_Record) InitUI();
      m_PendingCount = 0;
      m_Pending.clear();
      GetPageURL();
      break;
    case 3:
      m_TimerPurpose = 1;
      StartTimer(LoadingCheckDelayTime, 0);
      break;
    default:
      break;
  }
  m_LoadingStage = stage;
  if (stage == 0 || stage == 4) m_OverdueTimer.Remove();
  if (stage != 4) return;
  if (m_Visible && !m_Cancel && GetSysView() &&
      gtk_widget_get_parent(GetSysView()) != BookViewWidget() && BookViewWidget()) {
    EnableDraw(false);
    Reparent(BookViewWidget(), int(m_Frame.origin.x), int(m_Frame.origin.y));
    PPx::View::SetFrame(m_Frame);
    // Drawing comes back on once the move is complete, as when the page is
    // shown: left off, the page would stay blank in the book.
    EnableDraw(true);
  }
  if (getLoadThread()) OnAsyncLoadComplete(eLoadLoaded);
  setLoadStatus(eLoadLoaded);
}

void CwHtml::HideFromEngine() {
  GtkWidget* view = GetSysView();
  if (!view || m_Visible || m_LoadingStage != 4 || m_Overdue || m_EngineSilent ||
      gtk_widget_get_parent(view) != m_OffscreenFixed)
    return;
  gtk_widget_set_child_visible(view, FALSE);
}

void CwHtml::WakeFromHiding() {
  GtkWidget* view = GetSysView();
  if (view && !m_Visible && gtk_widget_get_parent(view) == m_OffscreenFixed)
    gtk_widget_set_child_visible(view, TRUE);
}

void CwHtml::StartTimer(double delay, double interval) {
  m_Timer.Remove();
  m_Timer.Install(delay, interval);
}

void CwHtml::StopTimer() { m_Timer.Remove(); }

void CwHtml::DoTimer() {
  if (m_TimerPurpose == 1) {
    if (!m_Cancel) {
      if (m_LoadingStage == 3) SetLoadingStage(4);
    } else if (m_LoadingStage == 3) {
      SetLoadingStage(4);
    } else {
      SetLoadingStage(0);
      if (WebKitWebView* web = GetWebKitView()) webkit_web_view_stop_loading(web);
      if (getLoadThread()) OnAsyncLoadComplete(eLoadNotLoaded);
      setLoadStatus(eLoadNotLoaded);
    }
  }
  StopTimer();
}

void CwHtml::StopLoading() {
  if (m_LoadingStage == 1 || m_LoadingStage == 2) {
    m_Cancel = true;
    // Stopping the load does not stop a script that holds the engine; the
    // page loads anew, in a new engine, when it is wanted again.
    if (m_LoadingStage == 2) EndEngine();
    if (WebKitWebView* web = GetWebKitView()) webkit_web_view_stop_loading(web);
    if (getLoadThread()) OnAsyncLoadComplete(eLoadNotLoaded);
    setLoadStatus(eLoadNotLoaded);
    SetLoadingStage(0);
  } else if (m_LoadingStage == 3) {
    m_Cancel = true;
  }
}

void CwHtml::LoadingInProgress() {
  if (m_LoadingStage != 4) return;
  if (getLoadThread()) OnAsyncLoadComplete(eLoadLoaded);
  setLoadStatus(eLoadLoaded);
}

bool CwHtml::RemovePending(const void* id) {
  auto it = std::find(m_Pending.rbegin(), m_Pending.rend(), id);
  if (it == m_Pending.rend()) return false;
  m_Pending.erase(std::next(it).base());
  --m_PendingCount;
  return true;
}

void CwHtml::HandleResourceLoad(CWebEvent& e) {
  if (!e.id) {
    m_Pending.clear();
    return;
  }
  switch (e.kind) {
    case 2: {
      if (!m_Flash && e.identifier.size() >= 4 &&
          g_ascii_strcasecmp(e.identifier.c_str() + e.identifier.size() - 4, ".swf") == 0)
        m_Flash = true;
      if (m_LoadingStage != 0 && !m_Cancel) {
        if (std::find(m_Pending.begin(), m_Pending.end(), e.id) == m_Pending.end()) {
          m_Pending.push_back(e.id);
          ++m_PendingCount;
          if (m_LoadingStage == 3 && m_Timer.IsInstalled()) {
            m_LoadingStage = 2;
            StopTimer();
          }
        }
        e.stop = false;
      } else {
        m_Pending.clear();
        m_PendingCount = 0;
        m_LoadingStage = 0;
        e.stop = true;
      }
      break;
    }
    case 1:
      if (RemovePending(e.id)) {
        // A click may still lead somewhere: the load ends once it is over.
        m_HeldByClick = m_PendingCount == 0 && m_ClickPending;
        if (m_PendingCount == 0 && !m_ClickPending) {
          if (m_Flash) {
            SetLoadingStage(3);
          } else if (!m_Cancel) {
            // A page taken as loaded at its time limit has now come whole;
            // out of view, its picture (taken of what it showed then) is
            // taken again.
            const bool late = m_LoadingStage == 4 && m_Overdue;
            SetLoadingStage(4);
            if (late && !m_Visible) {
              m_RetakesLeft = kRetakes;
              RetakePictureLater();
            }
          }
        }
      } else {
        SetLoadingStage(0);
      }
      break;
    case 0:
      if (RemovePending(e.id)) {
        if (m_LoadingStage == 0) break;
        if (m_PendingCount == 0 && !m_Cancel)
          SetLoadingStage(4);
        else if (m_Cancel)
          SetLoadingStage(0);
      }
      break;
    default:
      // Logins are the page navigation's; unanswered, the challenge is
      // cancelled.
      break;
  }
}

// ------------------------------------------------------------------ picture

void CwHtml::SetVisible(bool visible) {
  m_PrevVisible = m_Visible;
  m_Visible = visible;
  if (!m_Record || !GetSysView()) {
    m_PrevVisible = false;
    return;
  }
  if (visible) {
    m_Cancel = false;
    m_AnswerTimer.Remove();
    if (GtkWidget* book = BookViewWidget()) {
      Reparent(book, int(m_Frame.origin.x), int(m_Frame.origin.y));
      PPx::View::SetFrame(m_Frame);
    }
    EnableDraw(true);
    m_CapturedRect = CGRect{};
  } else {
    CopyScreenImageToPageImage();
    m_CapturedRect = m_Frame;
    EnableDraw(false);
    if (m_LoadingStage == 4 && EngineMayBeStuck()) {
      // A page left that never ended well keeps its picture but not its
      // engine.
      DropEngine();
    } else if (m_LoadingStage == 4) {
      Reparent(nullptr, 0, 0);
      AskEngine();
    } else {
      Reparent(m_OffscreenFixed, 0, 0);
      PPx::View::SetFrame(CGRectMake(0, 0, m_Frame.size.width, m_Frame.size.height));
    }
  }
  m_PrevVisible = false;
}

void CwHtml::DropEngine() {
  EndEngine();
  SetLoadingStage(0);
  if (getLoadThread()) OnAsyncLoadComplete(eLoadNotLoaded);
  setLoadStatus(eLoadNotLoaded);
  Reparent(m_OffscreenFixed, 0, 0);
  PPx::View::SetFrame(CGRectMake(0, 0, m_Frame.size.width, m_Frame.size.height));
}

void CwHtml::JudgeEngineWhenIdle() {
  m_AnswerTimer.Remove();
  // An answer may be waiting behind this timer (the engine's replies come at
  // a lower priority, after a stall of the main loop): the engine is judged
  // once everything more urgent has run.
  struct Check {
    CwHtml* widget;
    std::weak_ptr<bool> alive;
    unsigned question;
  };
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* check = static_cast<Check*>(data);
        if (check->alive.expired()) return G_SOURCE_REMOVE;
        CwHtml* self = check->widget;
        if (self->m_Question != check->question || self->m_Answered == check->question ||
            self->m_Visible || self->m_LoadingStage != 4 || self->m_EngineEnded)
          return G_SOURCE_REMOVE;
        g_debug("web page %d: its engine does not answer", self->m_PageNumber);
        self->DropEngine();
        return G_SOURCE_REMOVE;
      },
      new Check{this, m_Alive, m_Question},
      [](gpointer data) { delete static_cast<Check*>(data); });
}

void CwHtml::AskEngine() {
  WebKitWebView* web = GetWebKitView();
  // A view that never loaded a page has no engine to ask; one whose script
  // dialog is up waits for the reader, not held by a script.
  if (!web || m_EngineEnded || !webkit_web_view_get_uri(web) ||
      (m_Delegate && m_Delegate->DialogUp()))
    return;
  struct Question {
    CwHtml* widget;
    std::weak_ptr<bool> alive;
    unsigned number;
  };
  m_AnswerTimer.Install(kEngineAnswerWait, 0);
  webkit_web_view_evaluate_javascript(
      web, "0", -1, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Question> question(static_cast<Question*>(data));
        // An error is an answer too: the engine is not held.
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                reinterpret_cast<WebKitWebView*>(source), result, &error))
          g_object_unref(value);
        g_clear_error(&error);
        if (question->alive.expired()) return;
        question->widget->m_Answered = question->number;
        if (question->number == question->widget->m_Question)
          question->widget->m_AnswerTimer.Remove();
      },
      new Question{this, m_Alive, ++m_Question});
}

void CwHtml::EnableDraw(bool on) {
  GtkWidget* view = GetSysView();
  if (!view) return;
  if (!on) {
    m_DrawingEnabled = false;
    gtk_widget_set_child_visible(view, FALSE);
    return;
  }
  // Both run once the current move of the view is complete.
  if (!m_DrawingEnabled && !m_DrawOnIdle) {
    m_DrawOnIdle = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) -> gboolean {
          auto* w = static_cast<CwHtml*>(self);
          w->m_DrawOnIdle = 0;
          w->m_DrawingEnabled = true;
          if (GtkWidget* v = w->GetSysView()) gtk_widget_set_child_visible(v, TRUE);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
  if (m_LoadingStage == 4 && !m_RedrawIdle) {
    m_RedrawIdle = g_idle_add_full(
        G_PRIORITY_HIGH_IDLE,
        [](gpointer self) -> gboolean {
          auto* w = static_cast<CwHtml*>(self);
          w->m_RedrawIdle = 0;
          if (GtkWidget* v = w->GetSysView()) gtk_widget_queue_draw(v);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  }
}

void CwHtml::CancelIdles() {
  if (m_DrawOnIdle) g_source_remove(m_DrawOnIdle);
  if (m_RedrawIdle) g_source_remove(m_RedrawIdle);
  m_DrawOnIdle = m_RedrawIdle = 0;
}

void CwHtml::SetPicture(cairo_surface_t* picture) {
  if (!picture) return;
  if (m_Picture) cairo_surface_destroy(m_Picture);
  m_Picture = picture;
}

void CwHtml::CopyScreenImageToPageImage() {
  CPage* page = getPage();
  if (!page || !page->getImage()) return;
  cairo_surface_t* now = DrawWidgetNow(GetSysView());
  if (!now) return;  // the last good picture stays
  SetPicture(now);
  m_InCapture = true;
  RefreshImage();
  m_InCapture = false;
}

void CwHtml::RetakePictureLater() {
  if (m_Retaking || m_RetakeTimer.IsInstalled() || m_RetakesLeft <= 0) return;
  m_RetakeTimer.Install(kRetakeDelay, 0);
}

void CwHtml::RetakePicture() {
  m_RetakeTimer.Remove();
  WebKitWebView* web = GetWebKitView();
  if (!web || m_Visible || m_LoadingStage != 4 || m_Retaking || --m_RetakesLeft < 0) return;
  if (!m_SnapshotCancel) m_SnapshotCancel = g_cancellable_new();
  m_Retaking = true;
  struct Request {
    CwHtml* widget;
    std::weak_ptr<bool> alive;
  };
  webkit_web_view_get_snapshot(
      web, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, m_SnapshotCancel,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Request> request(static_cast<Request*>(data));
        cairo_surface_t* picture = webkit_web_view_get_snapshot_finish(
            reinterpret_cast<WebKitWebView*>(source), result, nullptr);
        if (request->alive.expired()) {
          if (picture) cairo_surface_destroy(picture);
          return;
        }
        CwHtml* self = request->widget;
        self->m_Retaking = false;
        if (!picture) {
          self->RetakePictureLater();
          return;
        }
        self->m_EngineSilent = false;
        self->SetPicture(picture);
        self->HideFromEngine();
        // Drawn with this picture, unless a draw is under way (it then
        // takes the picture itself).
        if (!self->m_InCapture && !self->m_InSnapshot) {
          self->m_InCapture = true;
          self->RefreshImage();
          self->m_InCapture = false;
        }
      },
      new Request{this, m_Alive});
}

cairo_surface_t* CwHtml::DrawHtmlPage(bool* provisional) {
  WebKitWebView* web = GetWebKitView();
  if (!web || m_LoadingStage != 4) return nullptr;
  // A page that never finished loading (its script may hold its engine for
  // good), or whose engine left the last picture unanswered, is taken as
  // the view shows it now: turning away from it waits for nothing.
  if (m_Overdue || m_EngineSilent) {
    if (provisional) *provisional = true;
    WakeFromHiding();
    return DrawWidgetNow(GTK_WIDGET(web));
  }
  if (!m_SnapshotCancel) m_SnapshotCancel = g_cancellable_new();
  ++m_SnapshotWaits;
  bool unanswered = false;
  cairo_surface_t* picture =
      WaitForSnapshot(web, kSnapshotWait, m_SnapshotCancel, provisional, &unanswered);
  if (unanswered) m_EngineSilent = true;
  return picture;
}

void CwHtml::DrawOnto(CCanvas* canvas, Point origin) {
  if (!canvas || canvas == Canvas() || !m_Record) return;
  // A draw asked for while a snapshot is awaited uses the last picture.
  if (!m_InCapture && !m_InSnapshot) {
    const std::weak_ptr<bool> alive = m_Alive;
    m_InSnapshot = true;
    bool provisional = false;
    cairo_surface_t* fresh = DrawHtmlPage(&provisional);
    if (alive.expired()) {
      // A page turn or the book's closing took the widget, and its page,
      // while the engine drew: nothing is left to draw for.
      if (fresh) cairo_surface_destroy(fresh);
      return;
    }
    m_InSnapshot = false;
    SetPicture(fresh);
    if (fresh && !provisional) HideFromEngine();
    // A page in view shows the engine's own drawing, and its picture is
    // taken again when it leaves the view.
    if (!m_Visible && m_LoadingStage == 4 && (!m_Picture || provisional)) {
      m_RetakesLeft = kRetakes;
      RetakePictureLater();
    }
  }
  PaintPicture(canvas, m_Picture, origin.h, origin.v, std::trunc(m_Frame.size.width),
               std::trunc(m_Frame.size.height));
}

Rect CwHtml::PrintDestination(const CGRect& frame, int width, int height) {
  const double fw = std::trunc(frame.size.width), fh = std::trunc(frame.size.height);
  if (fw <= 0 || fh <= 0) return Rect{};
  const double sx = width / fw, sy = height / fh;
  if (sy >= sx) return Rect{0, 0, short(fh * sx), short(width)};
  return Rect{0, 0, short(height), short(fw * sy)};
}

void CwHtml::PrintOnto(CCanvas* canvas, Point origin, int width, int height) {
  if (!canvas || canvas == Canvas() || !m_Record || m_LoadingStage != 4) return;
  const int fw = int(m_Frame.size.width), fh = int(m_Frame.size.height);
  if (fw <= 0 || fh <= 0) return;
  CImage image(short(fw), short(fh), 32);
  image.Canvas()->Lock();
  const std::weak_ptr<bool> alive = m_Alive;
  DrawOnto(image.Canvas(), origin);
  image.Canvas()->Unlock();
  if (alive.expired()) return;
  const Rect d = PrintDestination(m_Frame, width, height);
  PaintPicture(canvas, image.GetMacGWorld()->surface, d.left, d.top, d.right - d.left,
               d.bottom - d.top);
}

void CwHtml::SetFrame(const CGRect& frame) {
  m_Frame = frame;
  if (m_Record && m_Visible && GetSysView()) {
    CPageWidget::SetFrame(frame);
  } else {
    CPageWidget::Initialize(nullptr, frame, false, true, 0);
  }
  UpdateWidgetSize();
  if (m_OffscreenWindow)
    gtk_window_resize(GTK_WINDOW(m_OffscreenWindow), std::max(1, int(frame.size.width)),
                      std::max(1, int(frame.size.height)));
  if (m_Record && !m_Visible && GetSysView() && gtk_widget_get_parent(GetSysView()))
    PPx::View::SetFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

void CwHtml::GetFrame(CGRect& frame) const { frame = m_Frame; }
