/*
 * Loads a markup page into a list of items and draws, prints or renders that list. ThreadedLoad
 * gets the text lines and works through them in steps, with m_LinePos marking the next line and
 * null meaning that none are left. A new size or a reread empties the list and raises
 * m_Generation, so items begun for the old list are refused. Drawing and printing walk the same
 * list, and getFlpDrawing reuses the drawing path on a scratch image.
 */
#include "viewer/markup/wFlp.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>

#include "platform/PictureLimits.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/markup/AnnoItem.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/Item.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/PDFItem.h"
#include "viewer/package/Viewdoc.h"
#include "viewer/package/XML.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"

namespace {

constexpr OSType kEventClassFlp = FourCC("QLLP");
constexpr std::uint32_t kEventControlActivate = 9;
constexpr std::uint32_t kEventControlDeactivate = 10;

// The topmost widget is a window only once the view has been placed in one, hence the check before
// the cast. Null is returned for a document without such a view.
WindowRef WindowOfDocument(CObject* flipdoc) {
  auto* doc = dynamic_cast<CViewdoc*>(flipdoc);
  CView* view = doc ? doc->getView() : nullptr;
  if (!view || !view->GetSysView()) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(view->GetSysView());
  return (top && GTK_IS_WINDOW(top)) ? GTK_WINDOW(top) : nullptr;
}

// The word "empty", in upper or lower case, counts as no address, just like an empty string.
bool IsEmptyUrl(const PPx::CFString& url) {
  return url.IsEmpty() || CFAString(url).Lower() == CFAString("empty");
}

}  // namespace

// Without a page the widget has no document or window at first; getFlpImage supplies both before
// each use of such a widget.
CpwFlp::CpwFlp(CObject* page)
    : CPluginPageWidget(page, 0), m_ObjList(new CObList), m_NoPage(page == nullptr) {
  if (CPage* p = getPage()) {
    m_Flipdoc = p->getFlipdoc();
    m_MainWindow = WindowOfDocument(m_Flipdoc);
  }
}

CpwFlp::~CpwFlp() {
  CleanWidgetList();
  DropSetAside();
  delete m_ObjList;
}

void CpwFlp::Initialize(PPx::View* super, const CGRect& frame, bool visible, bool enabled,
                        std::uint32_t features) {
  CPageWidget::Initialize(super, frame, visible, enabled, features);
  InstallHandler({{kEventClassFlp, 1}}, [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& event) {
    return HandleEvent(event);
  });
  InstallHandler({{kEventClassControl, kEventControlActivate}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& event) {
                   return DoControlActivate(event, nullptr);
                 });
  InstallHandler({{kEventClassControl, kEventControlDeactivate}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& event) {
                   return DoControlDeactivate(event, nullptr);
                 });
}

void CpwFlp::CleanWidgetList() {
  // The playing item goes with the others (and its mask with it).
  m_ActiveMMedia = nullptr;
  // Raised even when the list is already empty, because an item may still be in the making for it.
  ++m_Generation;
  if (std::find(m_Walked.begin(), m_Walked.end(), m_ObjList) != m_Walked.end()) {
    // A search walks the list: it keeps the list and its items until it is
    // over, and the page goes on with a new list. A list no search walks
    // (one made by an earlier new size meanwhile) goes at once.
    m_SetAside.push_back(m_ObjList);
    m_ObjList = new CObList;
    return;
  }
  while (!m_ObjList->IsEmpty()) delete m_ObjList->RemoveTail();
}

// Frees the lists that no search is walking any more. A search must take its list out of m_Walked
// before this call, or the list stays for a later one.
void CpwFlp::DropSetAside() {
  std::erase_if(m_SetAside, [this](CObList* list) {
    if (std::find(m_Walked.begin(), m_Walked.end(), list) != m_Walked.end()) return false;
    while (!list->IsEmpty()) delete list->RemoveTail();
    delete list;
    return true;
  });
}

// Takes over the item in either case, so the caller must not touch it after a refusal. generation
// is the value of m_Generation from when the making of the item began: an item begun at 4 is
// deleted if a new size has raised the count to 5 meanwhile.
void CpwFlp::AppendItem(CItem* item, unsigned generation) {
  if (generation != m_Generation) {
    delete item;
    return;
  }
  m_ObjList->AddTail(item);
}

void CpwFlp::Clean() {
  m_PageWidth = m_PageHeight = 0;
  SetCancelled(false);
  m_IsRemote = false;
  m_Lines.RemoveAll();
  // The old position pointed into the lines just removed and must not be used again.
  m_LinePos = 0;
  CleanWidgetList();
}

// Does one step of the loading and returns the new status. A page not yet loaded is opened from
// its address, while a partial one goes on from m_LinePos. The caller repeats the call as long as
// the status is partial.
ELoadStatus CpwFlp::ThreadedLoad(ILoadThread*) {
  PPx::CFString url = ContentUrl();
  if (IsEmptyUrl(url)) return eLoadLoaded;
  // A remote page whose own download was stopped has no lines yet: it is
  // fetched again instead of ending as an empty page.
  const bool stoppedDownload =
      getLoadStatus() == eLoadPartial && m_IsRemote && m_Lines.IsEmpty() && !m_IsStandAloneImage;
  if (getLoadStatus() == eLoadNotLoaded || stoppedDownload) {
    CFAString path(url);
    // A relative address is joined to the document's base, and backslashes become slashes so that
    // it works as a path here.
    if (CFileInfo(path).IsRelative()) {
      path = CFAString(FormFullPath(Docbase(), url));
      path.Replace('\\', '/');
    }
    if (path.IsEmpty()) return eLoadLoaded;
    CleanWidgetList();
    m_Lines.RemoveAll();
    m_LinePos = 0;
    OpenFlpFile(path, true);
  } else if (getLoadStatus() == eLoadPartial) {
    FillUpObjList();
  }
  ELoadStatus status;
  // Looked at before m_LinePos, so a stopped load is not reported as complete. The flag is cleared
  // once handled, or the next step would count as stopped too.
  bool* cancel = IsCancelled();
  if (cancel && *cancel) {
    // A stopped remote page goes on from the line it reached; a local one
    // whose pictures were stopped is read again when it is wanted again.
    SetCancelled(false);
    status = m_IsRemote ? eLoadPartial : eLoadNotLoaded;
  } else if (m_LinePos == 0) {
    m_IsRemote = false;
    status = eLoadLoaded;
  } else {
    status = eLoadPartial;
  }
  setLoadStatus(status);
  return status;
}

void CpwFlp::SetFrame(const CGRect& frame) {
  // Compared before the base class takes over the new frame, while the old size can still be asked
  // for. Only whole units count: going from a width of 300 to 300.7 keeps the items.
  const bool changed = static_cast<int>(frame.size.width) != getViewWidth() ||
                       static_cast<int>(frame.size.height) != getViewHeight();
  CPageWidget::SetFrame(frame);
  if (!changed) return;
  switch (getLoadStatus()) {
    case eLoadLoaded:
      // The lines are kept after loading, so the items can be made again for the new size without
      // reading the file.
      m_LinePos = m_Lines.GetHeadPosition();
      CleanWidgetList();
      if (m_IsStandAloneImage && !m_StandAlonePath.IsEmpty()) {
        // A picture page has no lines: its one item is made again.
        SetStandAloneImage(m_StandAlonePath);
      } else {
        FillUpObjList();
      }
      break;
    case eLoadAsync:
    case eLoadPartial:
      // A load in progress is only rewound here. For a partial page the next ThreadedLoad fills
      // the new list from the first line.
      m_LinePos = m_Lines.GetHeadPosition();
      CleanWidgetList();
      break;
    default:
      break;
  }
}

void CpwFlp::MainThreadedLoad(void*) {
  // An address left in m_RemoteURL goes before the page's own. It is cleared at the end, so it
  // serves for one download only.
  PPx::CFString url = m_RemoteURL.IsEmpty() ? ContentUrl() : m_RemoteURL;
  int status = 0;
  // The page's length is looked at as it arrives: a longer one fails at once.
  PPx::CFData* data = LoadRemoteFile(PPx::CFURL::FromString(url), status, nullptr, kMaxFileBytes);
  if (data) {
    std::string bytes = data->GetBytes();
    // An exception must not leave here, or the data would not be deleted and the position below
    // not set.
    try {
      CFlpUtil::LoadFromBuffer(bytes.data(), static_cast<int>(bytes.size()), m_Lines, false,
                               lt::text::kSystem);
    } catch (...) {
      g_debug("markup page %s: text not readable", url.GetUtf8().c_str());
    }
    delete data;
  }
  // This also runs after a failed download. Without lines the position is null, which ThreadedLoad
  // takes as finished.
  m_LinePos = m_Lines.GetHeadPosition();
  m_RemoteURL = PPx::CFString();
}

// ---- drawing ----

CGRect CpwFlp::DrawingRect(CCanvas* canvas, bool original, bool canvasFallback) {
  CGRect frame{};
  GetFrame(frame);
  // Another canvas has the page at its origin, so only the size of the frame is used.
  CGRect rect{{0, 0}, {frame.size.width, frame.size.height}};
  if (original) rect.size = CGSize{double(m_PageWidth), double(m_PageHeight)};
  // The widget's own canvas takes the frame with its origin, even when the original size was asked
  // for.
  if (canvas == Canvas()) rect = frame;
  // Each side falls back by itself, so a frame with a width but no height keeps its width.
  if (rect.size.width <= 0) rect.size.width = m_PageWidth;
  if (rect.size.height <= 0) rect.size.height = m_PageHeight;
  // This overrides the sizes above: a widget never placed in a view fills the whole canvas.
  if (canvasFallback && (frame.size.width <= 0 || frame.size.height <= 0)) {
    if (GrafPtr port = canvas->Port())
      rect = CGRect{{0, 0}, {double(port->Width()), double(port->Height())}};
  }
  return rect;
}

void CpwFlp::DrawImage(CCanvas* canvas, CItem* item, Point point, bool original) {
  if (!canvas || !item) return;
  item->Draw(canvas, point, DrawingRect(canvas, original, true), original);
}

void CpwFlp::DrawAnnotation(CCanvas* canvas, CItem* item, Point point, bool original) {
  if (!canvas || !item) return;
  item->Draw(canvas, point, DrawingRect(canvas, original, false), original);
}

void CpwFlp::DrawPDF(CCanvas* canvas, CItem* item, Point point, bool original) {
  if (!canvas || !item) return;
  CGRect frame{};
  GetFrame(frame);
  const CGRect rect = DrawingRect(canvas, original, true);
  // Without a frame the item has had no usable size from the view, so it is fitted to the drawing
  // rectangle first.
  if (frame.size.width <= 0 || frame.size.height <= 0)
    item->HandleObjResize(int(rect.size.width), int(rect.size.height), 0, 0);
  item->Draw(canvas, point, rect, original);
}

void CpwFlp::DrawVideo(CCanvas* canvas, CItem* item, Point point, bool original) {
  if (!canvas || !item) return;
  item->Draw(canvas, point, DrawingRect(canvas, original, false), original);
}

void CpwFlp::DrawAudio(CCanvas* canvas, CItem* item, Point point, bool original) {
  if (!canvas || !item) return;
  item->Draw(canvas, point, DrawingRect(canvas, original, false), original);
}

// Adds up the areas of the page's picture items and returns what the page's limit leaves, at least
// 0. A picture of 2000 by 1000 uses up 2,000,000 pixels.
long CpwFlp::PicturePixelsLeft() const {
  long used = 0;
  POSITION pos = m_ObjList->GetHeadPosition();
  while (pos) {
    auto* item = dynamic_cast<CImageItem*>(m_ObjList->GetNext(pos));
    if (!item) continue;
    Rect b{};
    item->getImage().GetBounds(b);
    used += long(b.right - b.left) * long(b.bottom - b.top);
  }
  return std::max(0L, lt::gfx::kMaxPagePicturePixels - used);
}

// Items are painted in list order, so a later one covers an earlier one where they overlap. The
// canvas may be the widget's own or that of a scratch image.
void CpwFlp::DrawOnto(CCanvas* canvas, Point point) {
  if (!canvas) return;
  POSITION pos = m_ObjList->GetHeadPosition();
  while (pos) {
    auto* item = dynamic_cast<CItem*>(m_ObjList->GetNext(pos));
    if (!item) continue;
    switch (item->getType()) {
      case CItem::kImage:
        DrawImage(canvas, item, point, m_UseOriginalSize);
        break;
      case CItem::kAnnotation:
        DrawAnnotation(canvas, item, point, m_UseOriginalSize);
        break;
      case CItem::kPDF:
        DrawPDF(canvas, item, point, m_UseOriginalSize);
        break;
      case CItem::kVideo:
        DrawVideo(canvas, item, point, m_UseOriginalSize);
        break;
      case CItem::kAudio:
        DrawAudio(canvas, item, point, m_UseOriginalSize);
        break;
      default:
        break;
    }
  }
}

// ---- printing ----

bool CpwFlp::PrintScale(int width, int height, double& scale) {
  CGRect frame{};
  GetFrame(frame);
  double fw = frame.size.width, fh = frame.size.height;
  // A widget never placed in a view divides by the page's own size.
  if (fw < 1 || fh < 1) {
    fw = m_PageWidth;
    fh = m_PageHeight;
  }
  if (fw < 1 || fh < 1) return false;
  const float sx = float(width) / float(fw), sy = float(height) / float(fh);
  // The smaller ratio keeps the whole page on the paper: a frame of 600 by 800 on 1200 by 1200
  // gives 2 and 1.5, so 1.5 is used.
  scale = sy < sx ? sy : sx;
  return true;
}

// Prints nothing when neither the frame nor the page has a size, or when the item is of neither
// kind below. PDF items take their own way through PrintPDF.
void CpwFlp::PrintScaled(CCanvas* canvas, CItem* item, Point point, int width, int height) {
  double scale = 0;
  if (!PrintScale(width, height, scale)) return;
  if (auto* image = dynamic_cast<CImageItem*>(item))
    image->Print(canvas, point, scale);
  else if (auto* plain = dynamic_cast<CPlainItem*>(item))
    plain->Print(canvas, point, scale);
}

void CpwFlp::PrintImage(CCanvas* canvas, CItem* item, Point point, int width, int height) {
  if (!canvas || !item) return;
  PrintScaled(canvas, item, point, width, height);
}

void CpwFlp::PrintAnnotation(CCanvas* canvas, CItem* item, Point point, int width, int height) {
  if (!canvas || !item) return;
  PrintScaled(canvas, item, point, width, height);
}

void CpwFlp::PrintVideo(CCanvas* canvas, CItem* item, Point point, int width, int height) {
  if (!canvas || !item) return;
  PrintScaled(canvas, item, point, width, height);
}

void CpwFlp::PrintAudio(CCanvas* canvas, CItem* item, Point point, int width, int height) {
  if (!canvas || !item) return;
  PrintScaled(canvas, item, point, width, height);
}

void CpwFlp::PrintPDF(CCanvas* canvas, CItem* item, Point point, int width, int height) {
  auto* pdf = dynamic_cast<CPDFItem*>(item);
  if (!canvas || !pdf) return;
  CGRect frame{};
  GetFrame(frame);
  CGRect rect{{0, 0}, {double(width), double(height)}};
  // The item works out its place on the paper from the frame it has on screen. Without a frame it
  // gets the whole print area.
  if (frame.size.width > 0 && frame.size.height > 0) {
    Rect r{};
    pdf->HandlePrintObjResize(int(frame.size.width), int(frame.size.height), width, height, &r);
    rect = CGRect{{double(r.left), double(r.top)},
                  {double(r.right - r.left), double(r.bottom - r.top)}};
  }
  pdf->Print(canvas, point, rect);
}

// Keeps the order of DrawOnto, so overlapping items cover each other on paper as they do on
// screen.
void CpwFlp::PrintOnto(CCanvas* canvas, Point point, int width, int height) {
  if (!canvas) return;
  POSITION pos = m_ObjList->GetHeadPosition();
  while (pos) {
    auto* item = dynamic_cast<CItem*>(m_ObjList->GetNext(pos));
    if (!item) continue;
    switch (item->getType()) {
      case CItem::kImage:
        PrintImage(canvas, item, point, width, height);
        break;
      case CItem::kAnnotation:
        PrintAnnotation(canvas, item, point, width, height);
        break;
      case CItem::kPDF:
        PrintPDF(canvas, item, point, width, height);
        break;
      case CItem::kVideo:
        PrintVideo(canvas, item, point, width, height);
        break;
      case CItem::kAudio:
        PrintAudio(canvas, item, point, width, height);
        break;
      default:
        break;
    }
  }
}

// ---- rendering into images ----

CpwFlp* CpwFlp::m_flp = nullptr;

// Draws the page at its own size into a scratch image and copies that, scaled to fit, into the
// target. With reread the content is loaded first, replacing the items; without it the present
// items are used. The target must already hold its background, which shows wherever no item
// paints.
void CpwFlp::getFlpDrawing(IContent* content, CImage* target, bool reread) {
  if (!content || !target) return;
  if (reread) {
    auto* url = dynamic_cast<CContentUrl*>(content);
    if (!url) return;
    CFAString path(url->getURL());
    if (CFileInfo(path).IsRelative()) path = CFAString(FormFullPath(url->getDocBase(), path));
    Clean();
    if (path.IsEmpty()) return;
    CFileInfo info(path);
    // A missing local file leaves the target as it was, with its background only.
    if (!info.IsRemoteFile() && !info.Exists()) return;
    Rect bounds{};
    target->GetBounds(bounds);
    // The target's size is set for the time of the reading only and is back to 0 before anything
    // is drawn.
    m_RenderWidth = bounds.right - bounds.left;
    m_RenderHeight = bounds.bottom - bounds.top;
    OpenFlpFile(path, true);
    m_RenderWidth = m_RenderHeight = 0;
  }
  Rect targetBounds{};
  target->GetBounds(targetBounds);
  int pw = m_PageWidth, ph = m_PageHeight;
  // A page that gave no size of its own is drawn at the size of the target.
  if (pw < 1 || ph < 1) {
    pw = targetBounds.right - targetBounds.left;
    ph = targetBounds.bottom - targetBounds.top;
  }
  // A page too large to hold as one picture is not drawn.
  constexpr long long kMaxScratchPixels = 64LL * 1024 * 1024;
  // The sides must fit the short values that CImage takes, and the product is formed in long long
  // so it cannot overflow. A page of 8192 by 8192 just meets the limit and is drawn; one of 10000
  // by 8000 is not.
  if (pw < 1 || ph < 1 || pw > SHRT_MAX || ph > SHRT_MAX ||
      static_cast<long long>(pw) * ph > kMaxScratchPixels)
    return;
  if (m_ObjList->IsEmpty()) return;
  CImage scratch(static_cast<short>(pw), static_cast<short>(ph), 0);
  Rect scratchBounds{};
  scratch.GetBounds(scratchBounds);
  const Rect placement = CFlpUtil::PositionRectInAnother(scratchBounds, targetBounds, false);
  if (placement.right <= placement.left || placement.bottom <= placement.top) return;
  // The scratch starts with the target's background at page scale.
  if (GrafPtr from = target->GetMacGWorld(); from->surface) {
    cairo_t* cr = scratch.GetMacGWorld()->Cairo();
    // Drawing still pending on the target has to reach its pixels before they are read as a
    // source.
    cairo_surface_flush(from->surface);
    cairo_save(cr);
    // Enlarges the part of the target that the page will cover to page size: a page 1000 wide
    // placed 250 wide gives a scale of 4. The copy back at the end shrinks it again, so the
    // background lines up with its surroundings.
    cairo_scale(cr, double(pw) / (placement.right - placement.left),
                double(ph) / (placement.bottom - placement.top));
    cairo_set_source_surface(cr, from->surface, -placement.left, -placement.top);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_mark_dirty(scratch.GetMacGWorld()->surface);
  }
  DrawOnto(scratch.Canvas(), Point{0, 0});
  scratch.CopyImage(target->GetMacGWorld(), placement, srcCopy, nullptr);
}

void CpwFlp::GetPreviewPage(CImage* image) {
  if (!image) return;
  CPage* page = getPage();
  IContent* content = page ? page->getContent() : Content();
  // The background goes first, because getFlpDrawing copies it from the image into its scratch.
  if (page) CPage::GetPageBackgroundImage(content, page->getFlipdoc(), image);
  // Makes DrawOnto lay the items out for the page's size, which is that of the scratch, and not
  // for the widget's frame. It is reset afterwards, so normal drawing follows the frame again.
  m_UseOriginalSize = true;
  getFlpDrawing(content, image, false);
  m_UseOriginalSize = false;
}

void CpwFlp::getFlpImage(IContent* content, CObject* flipdoc, int fillColour, CImage* image) {
  if (!content || !flipdoc || !image) return;
  // One widget without a page is made on first use and kept for later calls. It still holds the
  // items of the call before, which is why the content is always reread below.
  if (!m_flp) m_flp = new CpwFlp(nullptr);
  m_flp->SetFlipdoc(flipdoc);
  // Always the window of this book: one that closed may be gone.
  m_flp->SetMainWindowRef(WindowOfDocument(flipdoc));
  // A fillColour of -1 asks for the page's own background instead of a plain colour.
  if (fillColour != -1) {
    lt::gfx::PortSaver saver;
    lt::gfx::SetPort(image->GetMacGWorld());
    // The fore colour is remembered and put back after the fill, so later drawing in this port is
    // not affected.
    RGBColor fore{};
    lt::gfx::GetForeColor(&fore);
    lt::gfx::RGBForeColor(StringFunc::InttoColor(fillColour));
    Rect bounds{};
    image->GetBounds(bounds);
    lt::gfx::PaintRect(bounds);
    lt::gfx::RGBForeColor(fore);
  } else {
    CPage::GetPageBackgroundImage(content, flipdoc, image);
  }
  m_flp->getFlpDrawing(content, image, true);
}
