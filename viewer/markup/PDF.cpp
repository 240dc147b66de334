/*
 * Keeps the PDF files of a book view in one counted list and turns a page of such a file into
 * pixels, boxes and clickable link records. CPDF::Load drives the path: LoadPage fetches a remote
 * file, has the helper check it, calls back into OpenFile to share or open the document, then
 * reads geometry and links. Sharing has two parts: a counted hold on the list entry, and a
 * reference on the document that outlives the list. The list is reached only through a weak
 * handle, so it may vanish between any two steps. Draw and OnALink rely on what Load stored.
 */
#include "viewer/markup/PDF.h"

#include <glib/gstdio.h>
#include <poppler/cpp/poppler-global.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>

#include "viewer/core/Canvas.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/View.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/PDFCheck.h"
#include "viewer/package/Viewdoc.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/pages/PluginPageWidget.h"

namespace {

// The message is passed as an argument, not as the format, so a percent sign in it is printed as
// it stands.
void LogPopplerMessage(const std::string& message, void*) { g_debug("PDF: %s", message.c_str()); }

// The PDF library's own messages go to the log, never to the terminal.
void RoutePopplerMessages() {
  // The library has one error function for the whole process, while this runs for each file that
  // passes its check; the flag installs it just once.
  static std::once_flag once;
  std::call_once(once, [] { poppler::set_debug_error_function(&LogPopplerMessage, nullptr); });
}

// The local file a key names: a path beginning with "/", or a "file:" URL.
std::string LocalPathOf(const PPx::CFString& url) {
  const std::string text = url.GetUtf8();
  if (text.empty()) return {};
  if (text[0] == '/') return text;
  // Anything that is not a local "file:" URL gives null here and so an empty path, which the
  // constructor and the check both refuse.
  gchar* path = g_filename_from_uri(text.c_str(), nullptr, nullptr);
  std::string result = path ? path : "";
  g_free(path);
  return result;
}

// Drops the fraction, then limits to the range of a short, because converting a double outside
// that range is undefined. 612.9 gives 612, -0.5 gives 0 and 40000 gives 32767; NaN, the one value
// unequal to itself, gives 0.
short Clamp16(double v) {
  if (!(v == v)) return 0;
  return static_cast<short>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

}  // namespace

// ---- CPDFFile ----

CPDFFile::CPDFFile(PPx::CFString url, PPx::CFString password) : m_URL(std::move(url)) {
  const std::string path = LocalPathOf(m_URL);
  if (path.empty()) return;
  GStatBuf facts;
  if (g_stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode) ||
      facts.st_size > kMaxDocumentBytes) {
    g_debug("PDF %s: not a regular file of at most 256 MB", path.c_str());
    return;
  }
  // Verdicts are remembered by path, size and modification time, so after the check in Open this
  // is normally answered at once, without letting other threads run.
  if (!lt::pdf::IsUsable(path)) return;
  RoutePopplerMessages();
  // An encrypted file that the password opens (most often an empty user
  // password) is used like any other; a locked one does not open.
  const std::string secret = password.GetUtf8();
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  PopplerDocument* doc =
      uri ? poppler_document_new_from_file(uri, secret.c_str(), &error) : nullptr;
  g_free(uri);
  // Both a failed URI conversion and a failed open end here, with error set by whichever call
  // failed.
  if (!doc) {
    g_debug("PDF %s: %s", path.c_str(), error ? error->message : "not opened");
    if (error) g_error_free(error);
    return;
  }
  m_Doc = doc;
  m_RefCount = 1;
}

CPDFFile::~CPDFFile() {
  if (m_Doc) g_object_unref(m_Doc);
}

// An entry whose file did not open has a count of 0 and is deleted by its first Release. The
// object may be gone on return, so the caller must not touch it afterwards.
void CPDFFile::Release() {
  if (m_RefCount > 0) --m_RefCount;
  if (m_RefCount < 1) delete this;
}

// Keys are compared as written: a path and the "file:" URL of the same file are two entries.
// Objects of another class in the list are passed over.
CPDFFile* CPDFFile::Find(CObList* list, const PPx::CFString& url) {
  if (!list) return nullptr;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* file = dynamic_cast<CPDFFile*>(list->GetNext(pos));
    if (file && file->m_URL.GetUnits() == url.GetUnits()) return file;
  }
  return nullptr;
}

// Each step may come up empty, and the result is then a handle that was never set, which lets
// OpenFile ask again later.
std::weak_ptr<CObList> CPDFFile::ListOf(CObject* flipdoc) {
  auto* doc = dynamic_cast<CViewdoc*>(flipdoc);
  auto* view = doc ? dynamic_cast<CCustomFlipview*>(doc->getView()) : nullptr;
  return view ? view->GetPDFDocumentsHandle() : std::weak_ptr<CObList>();
}

bool CPDFFile::Open(CObList* list, const PPx::CFString& url, PopplerDocument*& doc) {
  doc = nullptr;
  if (!list) return false;
  // A file not yet open is checked first. Other threads may run meanwhile
  // and open it: the list is searched again after.
  if (!Find(list, url)) lt::pdf::IsUsable(LocalPathOf(url));
  if (CPDFFile* file = Find(list, url)) {
    doc = file->GetDocumentRef();
    // This reference is the caller's own, apart from the counted hold: Close gives back the hold,
    // g_object_unref the reference.
    if (doc) g_object_ref(doc);
    file->AddRef();
    return true;
  }
  auto* file = new CPDFFile(url, PPx::CFString());
  doc = file->GetDocumentRef();
  if (doc) g_object_ref(doc);
  // The entry is appended even when its file was refused; doc is then null and the count 0.
  list->AddTail(file);
  return false;
}

void CPDFFile::Close(CObList* list, const PPx::CFString& url) {
  if (!list) return;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    const POSITION at = pos;
    auto* file = dynamic_cast<CPDFFile*>(list->GetNext(pos));
    if (!file || file->m_URL.GetUnits() != url.GetUnits()) continue;
    // Read before Release, which may delete the object. A count of 0 also counts as last, so the
    // entry of a refused file leaves the list too.
    const bool last = file->GetRefCount() <= 1;
    file->Release();
    if (last) list->RemoveAt(at);
    return;
  }
}

// ---- shared page steps ----

namespace lt::pdf {

// The file serves only for its path and as proof that it opened; the numbers are those the helper
// reported for that path and page.
bool PageBoxes(CPDFFile* file, int pageNumber, PageGeometry& geometry) {
  if (!file || !file->GetDocumentRef()) return false;
  return CheckedPageBoxes(LocalPathOf(file->GetURL()), pageNumber, geometry);
}

void TurnedToFile(const PageGeometry& geometry, double x, double y, double& u, double& v) {
  const double w = geometry.crop.size.width, h = geometry.crop.size.height;
  // With a crop box of 612 by 792 at (10, 20) and a turn of 90, the point (100, 50) becomes u =
  // 612 - 50 = 562 and v = 100, then (572, 120) once the corner is added.
  switch (geometry.rotation) {
    case 90:
      u = w - y, v = x;
      break;
    case 180:
      u = w - x, v = h - y;
      break;
    case 270:
      u = y, v = h - x;
      break;
    default:
      u = x, v = y;
  }
  u += geometry.crop.origin.x, v += geometry.crop.origin.y;
}

void ReadLinks(PopplerDocument* doc, int pageNumber, const PageGeometry& geometry, CObList* links) {
  if (!doc || !links || pageNumber < 1 || pageNumber > poppler_document_get_n_pages(doc)) return;
  PopplerPage* page = poppler_document_get_page(doc, pageNumber - 1);
  if (!page) return;
  // The library gives each area in the turned page's space, measured from
  // the crop box's corner; it is turned back into the file's own
  // coordinates. The library lists the links last annotation first: the
  // records keep the file's order, in which the first one hit wins.
  GList* mapping = poppler_page_get_link_mapping(page);
  for (GList* l = g_list_last(mapping); l; l = l->prev) {
    auto* link = static_cast<PopplerLinkMapping*>(l->data);
    // Stays empty for a link that is not a URI. Its record is kept all the same, so it can still
    // be the first one hit.
    PPx::CFString target;
    if (link->action && link->action->type == POPPLER_ACTION_URI && link->action->uri.uri)
      target = PPx::CFString::FromUtf8(link->action->uri.uri);
    const PopplerRectangle& a = link->area;
    double u1 = 0, v1 = 0, u2 = 0, v2 = 0;
    TurnedToFile(geometry, a.x1, a.y1, u1, v1);
    TurnedToFile(geometry, a.x2, a.y2, u2, v2);
    // A turn can swap which corner is the larger, so the edges are sorted again. The order is top,
    // left, bottom, right, and top is the larger v because y grows upward here.
    const Rect bound{Clamp16(std::max(v1, v2)), Clamp16(std::min(u1, u2)),
                     Clamp16(std::min(v1, v2)), Clamp16(std::max(u1, u2))};
    links->AddTail(new CPDFLink(target, bound));
  }
  poppler_page_free_link_mapping(mapping);
  g_object_unref(page);
}

bool FetchToCache(PPx::CFString url, PPx::CFString cache, bool* cancel,
                  const lt::net::HttpStream::HopCheck& mayGo) {
  try {
    // A transfer that completed still counts as failed if cancel was set meanwhile.
    return CFlpUtil::DownloadRemoteFileToCache(url, cache, cancel, kFetchConnectMs, kFetchTotalMs,
                                               kFetchMaxBytes, mayGo) &&
           !(cancel && *cancel);
  } catch (const std::exception& e) {
    g_warning("cannot fetch %s: %s", url.GetUtf8().c_str(), e.what());
    return false;
  }
}

bool LoadPage(CView* parent, bool clearCancel, PPx::CFString& url, int pageNumber,
              const std::function<void()>& open, PopplerDocument*& doc,
              const std::weak_ptr<CObList>& list, PageGeometry& geometry, CObList* links,
              const std::function<bool(const std::string& path)>& usable) {
  // The page's stop flag: a load that is stopped stops waiting.
  auto* widget = dynamic_cast<CPageWidget*>(parent);
  bool* cancel = widget ? widget->IsCancelled() : nullptr;
  if (CFileInfo(url).IsRemoteFile()) {
    PPx::CFString cache = GetCacheFilename(url, false);
    if (!CFileInfo(cache).Exists()) {
      if (cancel && clearCancel) *cancel = false;
      // A page's (or a markup item's) document asks its book's scope of
      // every redirect.
      auto* page = dynamic_cast<CPluginPageWidget*>(parent);
      // The result is not needed: a failed fetch leaves no file at cache, and IsUsable refuses a
      // path without one.
      FetchToCache(url, cache, cancel,
                   page ? page->Scope().MayGo() : lt::net::HttpStream::HopCheck());
      if (cancel && *cancel) return false;
    }
    // url is the caller's own variable, so the open step and later lookups use the copy's path as
    // their key.
    url = cache;
  }
  // The helper draws the page before this process may.
  const std::string path = LocalPathOf(url);
  if (usable ? !usable(path) : !IsUsable(path, pageNumber, cancel)) return false;
  // The step is expected to fill the same variable that doc refers to; its success is judged by
  // doc alone.
  open();
  if (!doc) return false;
  if (poppler_document_get_n_pages(doc) < 1) {
    g_object_unref(doc);
    doc = nullptr;
    return false;
  }
  // Locked only after open, since that step may be what sets the handle. A null list finds no
  // file, and PageBoxes then fails.
  const std::shared_ptr<CObList> shared = list.lock();
  if (!PageBoxes(CPDFFile::Find(shared.get(), url), pageNumber, geometry)) return false;
  ReadLinks(doc, pageNumber, geometry, links);
  return true;
}

// An expired handle still differs in ownership from an empty one, which expired() alone could not
// tell apart.
bool WasSet(const std::weak_ptr<CObList>& list) {
  const std::weak_ptr<CObList> none;
  return list.owner_before(none) || none.owner_before(list);
}

void ClearLinks(CObList* links) {
  if (!links) return;
  while (!links->IsEmpty()) delete links->RemoveHead();
}

bool FindLink(CObList* links, int h, int x, int y, CFAString& url) {
  if (!links) return false;
  for (POSITION pos = links->GetHeadPosition(); pos;) {
    auto* link = dynamic_cast<CPDFLink*>(links->GetNext(pos));
    if (!link) continue;
    const Rect b = link->GetBound();
    // With h = 792, a link from 700 down to 680 in the file spans 92 to 112 from the top: y = 100
    // hits it, y = 92 does not.
    const int top = h - b.top, bottom = h - b.bottom;
    if (b.left < x && x < b.right && top < y && y < bottom) {
      url = link->GetLinkURL();
      return true;
    }
  }
  return false;
}

void RenderPage(PopplerDocument* doc, int pageNumber, cairo_t* cr, const CGRect& destination) {
  if (!doc || !cr || pageNumber < 1 || pageNumber > poppler_document_get_n_pages(doc)) return;
  if (destination.size.width < 1 || destination.size.height < 1) return;
  PopplerPage* page = poppler_document_get_page(doc, pageNumber - 1);
  if (!page) return;
  double pw = 0, ph = 0;
  poppler_page_get_size(page, &pw, &ph);
  cairo_surface_t* target = cairo_get_target(cr);
  // Other surfaces, such as those for printing, have no pixel size to limit the work to, and take
  // the library's printing path.
  const bool raster = cairo_surface_get_type(target) == CAIRO_SURFACE_TYPE_IMAGE;
  double x1 = destination.origin.x, y1 = destination.origin.y;
  double x2 = x1 + destination.size.width, y2 = y1 + destination.size.height;
  if (raster) {
    // Only the canvas's own pixels are worked on, whatever the page's size.
    x1 = std::max(x1, 0.0), y1 = std::max(y1, 0.0);
    x2 = std::min(x2, double(cairo_image_surface_get_width(target)));
    y2 = std::min(y2, double(cairo_image_surface_get_height(target)));
  }
  if (pw > 0 && ph > 0 && x2 > x1 && y2 > y1) {
    cairo_save(cr);
    cairo_rectangle(cr, x1, y1, x2 - x1, y2 - y1);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    // The scale comes from the whole destination, not the clipped part, so a page partly off the
    // canvas keeps its size and place. A page 612 points wide over 1224 pixels gets 2; width and
    // height are scaled separately.
    const double sx = destination.size.width / pw, sy = destination.size.height / ph;
    if (sx <= kMaxRenderScale && sy <= kMaxRenderScale) {
      cairo_translate(cr, destination.origin.x, destination.origin.y);
      cairo_scale(cr, sx, sy);
      if (raster)
        poppler_page_render(page, cr);
      else
        poppler_page_render_for_printing(page, cr);
    }
    cairo_restore(cr);
  }
  g_object_unref(page);
}

}  // namespace lt::pdf

// ---- CPDF ----

CPDF::CPDF(CView* parent) : m_Parent(parent), m_Links(new CObList) {
  // A PDF page is in sight: a checking helper gets ready before its check.
  lt::pdf::PrepareChecker();
}

// The hold on the list entry and the document reference are given back separately; when the list
// has already expired, only the reference is left to drop.
CPDF::~CPDF() {
  ReleasePDFFile();
  if (m_Doc) g_object_unref(m_Doc);
  m_Doc = nullptr;
  lt::pdf::ClearLinks(m_Links);
  delete m_Links;
}

// True only when an open entry was shared. A document opened just now also gives false, so callers
// look at m_Doc instead.
bool CPDF::OpenFile() {
  if (!lt::pdf::WasSet(m_PDFList)) {
    auto* widget = dynamic_cast<CPageWidget*>(m_Parent);
    CPage* page = widget ? widget->getPage() : nullptr;
    if (page) m_PDFList = CPDFFile::ListOf(page->getFlipdoc());
  }
  const std::shared_ptr<CObList> list = m_PDFList.lock();
  return list && CPDFFile::Open(list.get(), m_URL, m_Doc);
}

void CPDF::ReleasePDFFile() {
  if (const std::shared_ptr<CObList> list = m_PDFList.lock()) CPDFFile::Close(list.get(), m_URL);
}

// Appends to m_Links without emptying it, so records already there stay in front and are hit
// first.
void CPDF::LoadLinks() {
  const std::shared_ptr<CObList> list = m_PDFList.lock();
  lt::pdf::PageGeometry geometry;
  if (lt::pdf::PageBoxes(CPDFFile::Find(list.get(), m_URL), m_Page, geometry))
    lt::pdf::ReadLinks(m_Doc, m_Page, geometry, m_Links);
}

void CPDF::Load(PPx::CFString url, int page) {
  m_URL = url;
  m_Page = page;
  lt::pdf::PageGeometry geometry;
  // m_URL and m_Doc are passed by reference: LoadPage changes the key to the cached copy before
  // OpenFile reads it, and sees the document OpenFile stores.
  if (!lt::pdf::LoadPage(
          m_Parent, true, m_URL, m_Page, [this] { OpenFile(); }, m_Doc, m_PDFList, geometry,
          m_Links))
    return;
  // Only the size becomes pixels, the origin stays in points. 612 by 792 points give 816 by 1056,
  // and 1056 by 816 after a quarter turn.
  auto toPixels = [&geometry](CGRect r) {
    double w = r.size.width * 96 / 72, h = r.size.height * 96 / 72;
    if (geometry.QuarterTurn()) std::swap(w, h);
    return CGRect{r.origin, {w, h}};
  };
  m_Bound = toPixels(geometry.media);
  m_PDFBound = toPixels(geometry.crop);
  m_Rotation = geometry.rotation;
}

bool CPDF::OnALink(int x, int y, CFAString& url) {
  if (!HasLink()) return false;
  // The media box's top in the file: its height there is the width shown
  // for a page turned a quarter.
  const double height =
      m_Rotation == 90 || m_Rotation == 270 ? m_Bound.size.width : m_Bound.size.height;
  // Converts the height back to points and adds the origin, which is in points already. For that
  // page turned by 90, the width of 1056 gives 792.
  const int h = static_cast<int>(m_Bound.origin.y + height * 72 / 96);
  return lt::pdf::FindLink(m_Links, h, x, y, url);
}

void CPDF::Draw(CCanvas* canvas, Point point, CGRect rect) {
  if (!canvas || !m_Doc) return;
  Rect d{};
  if (rect.size.width <= 1 || rect.size.height <= 1) {
    d = Rect{Clamp16(m_Bound.origin.y + point.v + rect.origin.y),
             Clamp16(m_Bound.origin.x + point.h + rect.origin.x),
             Clamp16(m_Bound.origin.y + m_Bound.size.height + point.v + rect.origin.y),
             Clamp16(m_Bound.origin.x + m_Bound.size.width + point.h + rect.origin.x)};
  } else {
    d = Rect{Clamp16(point.v + rect.origin.y), Clamp16(point.h + rect.origin.x),
             Clamp16(point.v + rect.origin.y + rect.size.height),
             Clamp16(point.h + rect.origin.x + rect.size.width)};
  }
  // Edges beyond the range of a short meet at its limit: a left of 40000 and a right of 41000 both
  // become 32767, the width is 0 and nothing is drawn.
  const int w = d.right - d.left, h = d.bottom - d.top;
  if (w < 1 || h < 1) return;
  GrafPtr port = canvas->Port();
  cairo_t* cr = port ? port->Cairo() : nullptr;
  if (!cr) return;
  if (m_Page < 1 || m_Page > poppler_document_get_n_pages(m_Doc)) return;
  // Straight onto the canvas: the renderer works on the canvas's own pixels
  // only, whatever the rectangle's size.
  lt::pdf::RenderPage(m_Doc, m_Page, cr,
                      CGRect{{double(d.left), double(d.top)}, {double(w), double(h)}});
  if (port->surface) cairo_surface_mark_dirty(port->surface);
}
