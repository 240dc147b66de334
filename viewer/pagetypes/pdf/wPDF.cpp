#include "viewer/pagetypes/pdf/wPDF.h"

#include <cairo.h>
#include <glib.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/app/UriOpener.h"
#include "platform/events/ControlEvents.h"
#include "platform/events/EventQueue.h"
#include "platform/threads/Thread.h"
#include "viewer/core/Application.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/RemoteFileFetch.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFCheck.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/image/ImageLayout.h"
#include "viewer/pagetypes/pdf/PDFPageLayout.h"

namespace {

// The control events the widget takes and ignores.
constexpr std::uint32_t kEventControlActivate = 9, kEventControlDeactivate = 10;

constexpr int kArrowCursor = 0, kHandCursor = 10, kLeftCursor = 139, kRightCursor = 140;

int TruncInt(double v) {
  if (!(v == v)) return 0;
  return static_cast<int>(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
}

bool BeginsWithNoCase(const std::string& text, const char* head) {
  return g_ascii_strncasecmp(text.c_str(), head, std::strlen(head)) == 0;
}

// The book document and book view of a page; either may be null.
CFlipdoc* FlipdocOf(CPage* page) {
  return page ? dynamic_cast<CFlipdoc*>(page->getFlipdoc()) : nullptr;
}
CCustomFlipview* ViewOf(CFlipdoc* doc) {
  return doc ? dynamic_cast<CCustomFlipview*>(doc->getView()) : nullptr;
}

// Waits on the main thread for the check of the PDF file at location and
// its first page (the one shown), keeping the window responsive; false when
// the file is refused, the stop flag is set meanwhile or the check never
// ends.
bool AwaitCheck(const PPx::CFString& location, const bool* stop) {
  std::string path = location.GetUtf8();
  if (!path.empty() && path[0] != '/') {
    gchar* local = g_filename_from_uri(path.c_str(), nullptr, nullptr);
    path = local ? local : "";
    g_free(local);
  }
  if (!LThread::InMainThread()) return lt::pdf::IsUsable(path, 1, stop);
  const auto deadline =
      std::chrono::steady_clock::now() + lt::pdf::kCheckTimeLimit + std::chrono::seconds(10);
  for (;;) {
    const lt::pdf::Verdict verdict = lt::pdf::VerdictNow(path, nullptr, 1);
    if (verdict != lt::pdf::Verdict::Pending) return verdict == lt::pdf::Verdict::Usable;
    if ((stop && *stop) || std::chrono::steady_clock::now() >= deadline) return false;
    if (CApplication* app = CApplication::getApp())
      app->ProcessEvents();
    else
      lt::event::RunLoopTurn(20);
  }
}

// Copies the remote PDF at location into cache for a search of a page that
// was never loaded. On the main thread the transfer runs beside the loop,
// which keeps serving the windows, and is dropped when the stop flag is set
// or the book's view goes away meanwhile. mayGo is asked of every address.
bool FetchForSearch(const PPx::CFString& location, const PPx::CFString& cache, bool* stop,
                    const PPx::TargetRef& view, const lt::net::HttpStream::HopCheck& mayGo) {
  bool never = false;
  if (!LThread::InMainThread())
    return lt::pdf::FetchToCache(location, cache, stop ? stop : &never, mayGo);
  const bool hadView = bool(view);
  CRemoteFileFetch fetch(location, cache,
                         CRemoteFileFetch::Limits{lt::pdf::kFetchConnectMs, lt::pdf::kFetchTotalMs,
                                                  lt::pdf::kFetchMaxBytes},
                         nullptr, mayGo);
  // The transfer ends itself within its limit; the margin covers a loop
  // that turns late.
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(lt::pdf::kFetchTotalMs) +
                        std::chrono::seconds(10);
  while (fetch.IsRunning()) {
    if ((stop && *stop) || (hadView && !view) || std::chrono::steady_clock::now() >= deadline)
      return false;  // the fetch is stopped as it goes
    if (CApplication* app = CApplication::getApp())
      app->ProcessEvents();
    else
      lt::event::RunLoopTurn(20);
  }
  return fetch.Succeeded();
}

// The crop box in PDF units (the page object keeps it at 96 dpi).
CGRect InPoints(CGRect r) {
  r.size.width = float(r.size.width * 72 / 96);
  r.size.height = float(r.size.height * 72 / 96);
  return r;
}

}  // namespace

CwPDF::CwPDF(CObject* page) : CPluginPageWidget(page, 0), m_PDF(new CPDF(this)) {}

CwPDF::~CwPDF() { delete m_PDF; }

void CwPDF::Initialize(PPx::View* parent, const CGRect& frame, bool visible, bool enabled,
                       std::uint32_t features) {
  CPluginPageWidget::Initialize(parent, frame, visible, enabled, features);
  InstallHandler(
      {{kEventClassControl, kEventControlActivate}, {kEventClassControl, kEventControlDeactivate}},
      [](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return OSStatus(noErr); });
}

PPx::CFString CwPDF::Location() const { return ReadableLocation(); }

// ---- loading ----

ELoadStatus CwPDF::ThreadedLoad(ILoadThread*) {
  const PPx::CFString location = Location();
  if (location.IsEmpty()) {
    setLoadStatus(eLoadLoaded);
    return eLoadLoaded;
  }
  m_PDF->Load(location, 1);
  m_Text = lt::pdfpage::PageText();
  ELoadStatus status = eLoadLoaded;
  bool* cancel = IsCancelled();
  if (CFileInfo(CFAString(location)).IsRemoteFile() && cancel && *cancel) {
    SetCancelled(false);
    status = eLoadNotLoaded;
  }
  setLoadStatus(status);
  return status;
}

// ---- drawing ----

bool CwPDF::Usable() const {
  if (!m_PDF->GetDocument()) return false;
  // 200 inches, the largest page the format itself allows, at 96 dpi.
  constexpr double kLargest = 200 * 96, kSmallest = 96.0 / 72;
  const CGRect p = m_PDF->GetPDFBound();
  return p.size.width >= kSmallest && p.size.height >= kSmallest && p.size.width <= kLargest &&
         p.size.height <= kLargest;
}

CGRect CwPDF::PagePlace(const CGRect& reference) const {
  if (!Usable()) return CGRect{};
  const CGRect p = m_PDF->GetPDFBound();
  return lt::pdfpage::PlacePage(p.size.width, p.size.height, reference);
}

void CwPDF::DrawPage(CCanvas* canvas, Point origin, const CGRect& rect) {
  if (rect.size.width < 1 || rect.size.height < 1) return;
  m_PDF->Draw(canvas, origin, rect);
}

void CwPDF::DrawOnto(CCanvas* canvas, Point origin) {
  if (!canvas || getLoadStatus() != eLoadLoaded) return;
  CGRect reference{};
  GetFrame(reference);
  if (canvas != Canvas()) reference.origin = CGPoint{0, 0};
  DrawPage(canvas, origin, PagePlace(reference));
}

void CwPDF::PrintOnto(CCanvas* canvas, Point origin, int width, int height) {
  if (!canvas || !m_PDF || getLoadStatus() != eLoadLoaded || !Usable()) return;
  CGRect f{};
  GetFrame(f);
  const CGRect p = m_PDF->GetPDFBound();
  if (f.size.width > 0 && f.size.height > 0 &&
      (f.size.width > p.size.width || f.size.height > p.size.height)) {
    // The page keeps its share of the book page.
    const int fw = TruncInt(f.size.width), fh = TruncInt(f.size.height);
    int w = 0, h = 0;
    lt::pdfpage::FitPage(p.size.width, p.size.height, fw, fh, true, w, h);
    if (w <= 0 || h <= 0) return;
    const int top = TruncInt((f.size.height - h) / 2), left = TruncInt((f.size.width - w) / 2);
    const Rect placed{short(top), short(left), short(top + h - 1), short(left + w - 1)};
    Rect mapped{};
    HandleObjResize(fw, fh, width, height, placed, &mapped);
    DrawPage(
        canvas, origin,
        CGRect{{double(mapped.left), double(mapped.top)},
               {double(mapped.right - mapped.left + 1), double(mapped.bottom - mapped.top + 1)}});
    return;
  }
  int w = 0, h = 0;
  lt::pdfpage::FitPage(p.size.width, p.size.height, width, height, false, w, h);
  DrawPage(canvas, origin,
           CGRect{{double(TruncInt((width - w) / 2.0)), double(TruncInt((height - h) / 2.0))},
                  {double(w), double(h)}});
}

void CwPDF::HandleObjResize(int fw, int fh, int tw, int th, Rect r, Rect* result) {
  if (result) *result = CImageLayout::HandleObjResize(fw, fh, tw, th, r);
}

void CwPDF::GetPreviewPage(CImage* preview) {
  if (!preview) return;
  Rect b{};
  preview->GetBounds(b);
  if (cairo_t* cr = preview->GetMacGWorld()->Cairo()) {
    cairo_save(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_mark_dirty(preview->GetMacGWorld()->surface);
  }
  if (!Usable()) return;
  const double w = b.right - b.left, h = b.bottom - b.top;
  if (w <= 1 || h <= 1) return;  // a rectangle of 1 pixel means the page's own size
  m_PDF->Draw(preview->Canvas(), Point{0, 0}, CGRect{{double(b.left), double(b.top)}, {w, h}});
}

// ---- links ----

bool CwPDF::HasLink() { return GetCurrentOSVersion() >= 3 && Usable() && m_PDF->HasLink(); }

bool CwPDF::PointOnLink(CGPoint point, CFAString& link) {
  if (!Usable() || GetCurrentOSVersion() < 3) return false;
  // The page as DrawOnto places it in the view, so that a link is where it
  // shows.
  const CGRect placed =
      PagePlace(CGRect{{0, 0}, {double(getViewWidth()), double(getViewHeight())}});
  int px = 0, py = 0;
  if (!lt::pdfpage::PointToPDF(InPoints(m_PDF->GetBound()), InPoints(m_PDF->GetPDFBound()), placed,
                               point, px, py, m_PDF->GetRotation()))
    return false;
  return m_PDF->OnALink(px, py, link);
}

void CwPDF::MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) {
  CFAString link;
  if (GetCurrentOSVersion() > 2 && PointOnLink(point, link)) {
    HandleClickOnLink(link);
    return;
  }
  CPluginPageWidget::MouseClick(event, point);  // the book view's own click
}

bool CwPDF::HandleClickOnLink(CFAString link) {
  const std::string text = link.GetUtf8();
  if (text.empty()) return false;
  GtkWindow* window = GetOwnerWindow();
  if (BeginsWithNoCase(text, "mailto:")) {
    lt::app::OpenLinkTarget(window, text);
    return false;
  }
  const CFileInfo info(link);
  if (info.IsRemoteFile() || !info.IsRelative()) {
    lt::app::OpenLinkTarget(window, text);
    return false;
  }
  // A file of the book or next to it. Without a folder of its own the link
  // may name a file beside this page's own file.
  PPx::CFString candidate;
  if (info.GetDirPath().IsEmpty()) {
    const CFAString folder = CFileInfo(CFAString(ContentUrl())).GetDirPath();
    candidate =
        folder.IsEmpty() ? PPx::CFString(link) : PPx::CFString(folder + CFAString("/") + link);
  }
  CFAString base(Docbase());
  if (CFileInfo(base).IsRemoteFile()) base = base.ConvertFromInternetUrl();
  const PPx::CFString target = FormFullPath(base, link);

  CPage* page = getPage();
  CFlipdoc* doc = FlipdocOf(page);
  if (!doc) return false;
  IContent* found = nullptr;
  int first = 0;
  found = doc->GetContentByUrl(link, first);
  if (!found && !candidate.IsEmpty()) found = doc->GetContentByUrl(candidate, first);
  if (!found) found = doc->GetContentByUrl(target, first);
  if (found) {
    if (CCustomFlipview* view = ViewOf(doc)) {
      view->SetMouseFixedLocation(-1, found);
      view->FlipToContent(PPx::CFString(), found, 0);
    }
    return false;
  }
  // Not in the book: a local file opens outside through its file URL.
  std::string outside = target.GetUtf8();
  if (!CFileInfo(CFAString(target)).IsRemoteFile()) {
    gchar* uri = g_filename_to_uri(outside.c_str(), nullptr, nullptr);
    outside = uri ? uri : "file://" + outside;
    g_free(uri);
  }
  lt::app::OpenLinkTarget(window, outside);
  return false;
}

void CwPDF::ShowCursor(int id) {
  m_Cursor = id;
  auto* super = dynamic_cast<CView*>(GetSuperView());
  GtkWidget* widget = super && super->GetSysView() ? super->GetSysView() : GetSysView();
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return;
  const char* name = id == kHandCursor    ? "pointer"
                     : id == kLeftCursor  ? "w-resize"
                     : id == kRightCursor ? "e-resize"
                                          : "default";
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), name);
  if (!cursor) return;
  gdk_window_set_cursor(window, cursor);
  g_object_unref(cursor);
}

void CwPDF::SetWidgetCursor(CGPoint point) {
  if (GetSysView() && !IsVisible()) return;
  CApplication* app = CApplication::getApp();
  if (app && app->IsMenuOpen() > 0) {
    ShowCursor(kArrowCursor);
    return;
  }
  CFAString link;
  if (PointOnLink(point, link)) {
    ShowCursor(kHandCursor);
    return;
  }
  CPage* page = getPage();
  CCustomFlipview* view = ViewOf(FlipdocOf(page));
  if (view) ShowCursor(view->IsLWidget(this) ? kLeftCursor : kRightCursor);
}

// ---- search ----

bool CwPDF::SearchText(bool* stop, CFAString text, bool matchCase, bool wholeWord,
                       CObList& results) {
  if (GetCurrentOSVersion() < 4) return true;
  CGRect frame{};
  GetFrame(frame);
  PPx::CFString location = Location();
  if (location.IsEmpty() || text.IsEmpty()) return false;
  if (CFileInfo(CFAString(location)).IsRemoteFile()) {
    PPx::CFString cache = GetCacheFilename(location, false);
    if (!CFileInfo(CFAString(cache)).Exists()) {
      CCustomFlipview* view = ViewOf(FlipdocOf(getPage()));
      if (!FetchForSearch(location, cache, stop, view ? view->GetRef() : PPx::TargetRef(),
                          Scope().MayGo()))
        return false;
    }
    location = cache;
  }
  // The loaded page's document and text when it has one; else the file
  // read for this search alone.
  PopplerDocument* doc = m_PDF->GetDocument();
  if (doc && !Usable()) return false;
  lt::pdfpage::PageText scratch;
  lt::pdfpage::PageText* cache = &m_Text;
  CPDFFile* own = nullptr;
  if (!doc) {
    // The file is checked beside the window, which stays responsive.
    if (!AwaitCheck(location, stop)) return false;
    own = new CPDFFile(location, PPx::CFString());
    doc = own->GetDocumentRef();
    cache = &scratch;
  }
  std::vector<lt::pdfpage::TextHit> hits;
  CGRect placed{};
  double pw = 0, ph = 0;
  if (doc && poppler_document_get_n_pages(doc) >= 1) {
    if (PopplerPage* page = poppler_document_get_page(doc, 0)) {
      poppler_page_get_size(page, &pw, &ph);
      if (pw >= 1 && ph >= 1 && pw <= 14400 && ph <= 14400)
        hits = lt::pdfpage::FindText(page, *cache, text, matchCase, wholeWord, stop);
      g_object_unref(page);
    }
    // Where DrawOnto puts the page in the frame: the crop box at 96 dpi.
    placed = lt::pdfpage::PlacePage(pw * 96 / 72, ph * 96 / 72, CGRect{{0, 0}, frame.size});
  }
  if (own) own->Release();
  if ((stop && *stop) || hits.empty()) return false;
  auto* record = new CSearchPDFItem;
  record->SetType(kAnnoTypePDF);
  record->SetPage(getPage());
  for (const lt::pdfpage::TextHit& hit : hits) {
    record->AddStringContained(hit.context, hit.location, hit.location + hit.length - 1);
    record->AddPosition(lt::pdfpage::HitInFrame(hit.bound, pw, ph, placed, frame.size.height));
  }
  results.AddTail(record);
  return false;
}

void CwPDF::HighLightText(CGRect hit) {
  if (TruncInt(hit.size.width) == 0 || TruncInt(hit.size.height) == 0) return;
  const int w = std::clamp(TruncInt(hit.size.width), 1, 32767);
  const int h = std::clamp(TruncInt(hit.size.height), 1, 32767);
  auto* highlight = new CImage(static_cast<short>(w), static_cast<short>(h), 0);
  CPage* page = getPage();
  CCustomFlipview* view = ViewOf(FlipdocOf(page));
  CFlipGL* gl = view ? view->getFlipGL() : nullptr;
  if (!page || !gl || !highlight->GenerateHighlightPicture()) {
    delete highlight;
    return;
  }
  const bool standard = page->getStandardDirection();
  const bool even = page->getPageNo() % 2 == 0;
  const bool right = standard ? even : !even;
  // The page's content sits inside the renderer's page with margins: the
  // hit is moved by the frame's inset from the page's lower-left corner
  // (the buffer has the overshoot band above the view's rows).
  CGRect frame{};
  GetFrame(frame);
  const double pageLeft = right ? gl->GetXc() + 1 : gl->GetXc() - gl->GetPageWidth();
  const double pageBottom = gl->GetYc() - gl->getOvershootSize();
  CGRect inPage = hit;
  inPage.origin.x += frame.origin.x - pageLeft;
  inPage.origin.y += pageBottom - (frame.origin.y + frame.size.height);
  const Rect d =
      lt::pdfpage::HighlightRect(inPage, gl->GetXc(), gl->GetYc(), gl->GetPageWidth(), right);
  gl->LockBackBuffer(0);
  gl->BeginDrawing();
  cairo_surface_t* source = highlight->GetMacGWorld()->surface;
  if (source && d.right > d.left && d.bottom > d.top) {
    // Multiplied: the words under the mark stay readable.
    cairo_surface_flush(source);
    gl->DrawOverBook(d, [&](cairo_t* cr) {
      cairo_translate(cr, d.left, d.top);
      cairo_scale(cr, double(d.right - d.left) / w, double(d.bottom - d.top) / h);
      cairo_set_source_surface(cr, source, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
      cairo_paint(cr);
    });
  }
  gl->EndDrawing();
  gl->Display();
  gl->ReleaseBackBuffer();
  delete highlight;
}
