/*
 * Loads, composes and draws one cell of the overview grid and runs its tooltip. LoadBmp finds or
 * generates the thumbnail file and publishes the picture with a page background of the same size.
 * The first draw or print merges the two into m_Composed and frees them; later ones only copy the
 * result. setSelectedRgn records which part of the cell the pointer is in, and DrawToCanvas and
 * MouseMove act on it. The tooltip's point and side are static, so all cells share them.
 */
#include "viewer/pagetypes/overview/Thumbnail.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/FileRead.h"
#include "platform/PictureDecode.h"
#include "platform/Port.h"
#include "viewer/core/Application.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Font.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/ToolTip.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/IdxWidget.h"
#include "viewer/pagetypes/overview/OvLayout.h"

Point CThumbnail::ClientOrigin{};
int CThumbnail::curSide = 1;

namespace {

// Coordinates are added up as long and pinned here, so a far-off cell cannot wrap round to the
// other side of the port.
short Clamp16(long v) { return short(std::clamp(v, -32768L, 32767L)); }

// One-pixel lines of the current port's foreground colour.
void HLine(long left, long right, long y) {
  if (right > left)
    lt::gfx::PaintRect(Rect{Clamp16(y), Clamp16(left), Clamp16(y + 1), Clamp16(right)});
}

// A frame inside (left, top, right, bottom), pen pixels wide.
void Frame(long left, long top, long right, long bottom, int pen) {
  if (right <= left || bottom <= top) return;
  auto fill = [](long l, long t, long r, long b) {
    if (r > l && b > t) lt::gfx::PaintRect(Rect{Clamp16(t), Clamp16(l), Clamp16(b), Clamp16(r)});
  };
  // The min and max keep each bar inside a frame thinner than the pen: with height 1 and pen 2,
  // the top and bottom bars both shrink to that one row.
  fill(left, top, right, std::min(top + pen, bottom));
  fill(left, std::max(bottom - pen, top), right, bottom);
  fill(left, top, std::min(left + pen, right), bottom);
  fill(std::max(right - pen, left), top, right, bottom);
}

// The thumbnail's pixels on a surface with alpha: the key colour fully
// transparent, every other pixel opaque.
cairo_surface_t* KeyedCopy(cairo_surface_t* source) {
  // Cairo may still hold drawing for the surface; the flush completes it before the pixels are
  // read directly. The caller owns the returned surface and must destroy it.
  cairo_surface_flush(source);
  const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  const int inStride = cairo_image_surface_get_stride(source);
  const int outStride = cairo_image_surface_get_stride(out);
  const unsigned char* in = cairo_image_surface_get_data(source);
  unsigned char* o = cairo_image_surface_get_data(out);
  for (int y = 0; y < h; ++y) {
    const auto* s = reinterpret_cast<const std::uint32_t*>(in + std::size_t(y) * inStride);
    auto* d = reinterpret_cast<std::uint32_t*>(o + std::size_t(y) * outStride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t rgb = s[x] & 0xFFFFFF;
      // The top byte was masked off, so only the colour decides. ARGB32 holds premultiplied
      // colour: a transparent pixel must be 0 throughout, while an opaque one keeps its colour
      // unchanged.
      d[x] = rgb == CThumbnail::kKeyColour ? 0 : (0xFF000000u | rgb);
    }
  }
  // Tells cairo that the pixels were written behind its back; without it, stale contents could be
  // painted.
  cairo_surface_mark_dirty(out);
  return out;
}

// Whether the file holds a picture gdk-pixbuf knows, no larger than a
// thumbnail may be.
bool ReadablePicture(const std::string& path) {
  int w = 0, h = 0;
  // The order matters: the file type and header are checked before gdk-pixbuf opens the file, and
  // the dimensions are known before anything is decoded in full.
  if (!lt::io::IsRegularFile(path) || !lt::gfx::PictureFileHeaderSane(path) ||
      !gdk_pixbuf_get_file_info(path.c_str(), &w, &h))
    return false;
  return w > 0 && h > 0 && w <= lt::ov::kMaxThumbnailSide && h <= lt::ov::kMaxThumbnailSide;
}

}  // namespace

CThumbnail::CThumbnail(IContent* content, CObject* flipdoc)
    : CIdxObject(content), m_Flipdoc(flipdoc) {}

CThumbnail::~CThumbnail() {
  delete m_Thumbnail;
  delete m_Background;
  delete m_Composed;
}

bool CThumbnail::setSelectedRgn(CGPoint point) {
  const int before = m_SelectedRgn;
  m_SelectedRgn = lt::ov::RegionAt(m_Frame.origin.y, m_TitleHeight, point.y);
  // True only when the pointer crosses from one region to the other; the first region set after
  // some other value gives false.
  return (before == 1 || before == 2) && before != m_SelectedRgn;
}

// m_NoPicture counts as loaded, so a cell that failed once is not looked up or generated again.
bool CThumbnail::AlreadyLoaded() const { return m_Thumbnail || m_Composed || m_NoPicture; }

CGRect CThumbnail::ImageRect() const {
  return lt::ov::PictureRect(m_Frame.size.width, m_Frame.size.height, m_TitleHeight);
}

// Returns true on every path, even without a picture; m_NoPicture tells that case apart.
bool CThumbnail::LoadBmp() {
  if (AlreadyLoaded()) return true;
  PPx::CFString url;
  auto* entry = dynamic_cast<CContentUrl*>(m_Content);
  CApplication* app = CApplication::getApp();
  const PPx::CFString folder = app ? app->getOverviewPath() : PPx::CFString();
  if (!IsContentUrl(url) || url.IsEmpty() || !entry || folder.IsEmpty()) {
    m_NoPicture = true;
    return true;
  }
  PPx::CFString path = FormFullPath(folder, entry->ThumbnailFileName());
  // The outcome of the generation is not read here; the check of the file below decides.
  if (!CFileInfo(CFAString(path)).Exists()) entry->GenerateThumbnail(m_Flipdoc);

  // Built apart and published at the end: drawing on the main thread may run
  // while this thread waits inside the generation or the background.
  auto thumbnail = std::make_unique<CImage>(5, 5, 0);
  if (!ReadablePicture(path.GetUtf8()) || !thumbnail->Load(path, nullptr)) {
    // Nothing to show but the frame and the name.
    m_NoPicture = true;
    return true;
  }
  std::unique_ptr<CImage> background;
  // Compose needs both images, so without m_Flipdoc the cell shows just its frame and name.
  if (m_Flipdoc) {
    Rect bounds{};
    thumbnail->GetBounds(bounds);
    background = std::make_unique<CImage>(short(bounds.right - bounds.left),
                                          short(bounds.bottom - bounds.top), 0);
    CPage::GetPageBackgroundImage(m_Content, m_Flipdoc, background.get());
  }
  // If the other load won, the two unique_ptrs free this one's images on return.
  if (!AlreadyLoaded()) {  // another load of this cell may have finished meanwhile
    m_Thumbnail = thumbnail.release();
    m_Background = background.release();
  }
  return true;
}

void CThumbnail::Compose(const CGRect& area) {
  // The first usable area fixes the composed size; later calls return here, and a draw at another
  // size copies the same image into its own rectangle.
  if (m_Composed || !m_Thumbnail || !m_Background) return;
  const int aw = int(area.size.width), ah = int(area.size.height);
  if (aw < 1 || ah < 1) return;
  auto composed = std::make_unique<CImage>(short(aw), short(ah), 0);
  // The background must go in first, as it shows through wherever the thumbnail has the key
  // colour.
  m_Background->CopyImage(composed->GetMacGWorld(), Rect{0, 0, short(ah), short(aw)}, srcCopy);
  cairo_surface_t* target = composed->GetMacGWorld()->surface;
  cairo_surface_t* keyed = KeyedCopy(m_Thumbnail->GetMacGWorld()->surface);
  // Leaving here keeps m_Thumbnail and m_Background, so the next draw tries again.
  if (!target || !keyed) {
    if (keyed) cairo_surface_destroy(keyed);
    return;
  }
  // Unscaled at the top-left corner: a thumbnail larger than the area is
  // cut at its right and bottom.
  cairo_surface_flush(target);
  cairo_t* cr = cairo_create(target);
  cairo_set_source_surface(cr, keyed, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(target);
  cairo_surface_destroy(keyed);
  // Set before the sources are dropped, so AlreadyLoaded stays true throughout and no second load
  // starts.
  m_Composed = composed.release();
  delete m_Thumbnail;
  delete m_Background;
  m_Thumbnail = m_Background = nullptr;
}

PPx::CFString CThumbnail::Title() {
  PPx::CFString url;
  if (IsContentUrl(url)) return GetFileName(url, false);
  return m_Content ? m_Content->Name() : PPx::CFString();
}

void CThumbnail::DrawTitle(int x, int y, int w) {
  PPx::CFString title = Title();
  const int width = CFont::TextWidth(title);
  int left = 0, right = 0;
  // One pixel stays free on each side. In a cell 72 wide, a 40-pixel name starts at x + 1 + 15 and
  // ends at x + 56; a name over 70 is cut to fit from x + 1.
  if (width <= w - 2) {
    left = x + 1 + (w - 2 - width) / 2;
    right = left + width;
  } else {
    left = x + 1;
    right = left + std::max(w - 2, 0);
    PPx::CFString cut;
    CFont::TruncText(title, right - left, cut, 0);
    title = cut;
  }
  CFont::DrawText(title, CGRectMake(left, y, right - left, m_TitleHeight), true);
}

void CThumbnail::DrawToCanvas(int x, int y, CCanvas* canvas) {
  CanvasPortScope scope(canvas);
  const int W = int(m_Frame.size.width), H = int(m_Frame.size.height), T = m_TitleHeight;
  CFont font;
  font.setSize(11);
  CFont::SetFont(&font);

  Frame(x, y, long(x) + W, long(y) + H, 1);
  // The line lies on row T of the cell, and the picture area starts on the row below it.
  HLine(x, long(x) + W, long(y) + T);

  const CGRect area = ImageRect();
  Compose(area);
  if (m_Composed) {
    const long left = x + long(area.origin.x), top = y + long(area.origin.y);
    m_Composed->CopyImage(lt::gfx::GetPort(),
                          Rect{Clamp16(top), Clamp16(left), Clamp16(top + long(area.size.height)),
                               Clamp16(left + long(area.size.width))},
                          srcCopy);
  }

  RGBColor saved{};
  // Both highlights change the port's colour, so the caller's is kept and put back at the end.
  lt::gfx::GetForeColor(&saved);
  if (m_HiLight && m_SelectedRgn == 1) {
    lt::gfx::RGBForeColor(RGBColor{0, 0, 0});
    // The inset leaves the frame and the dividing line visible around the black bar.
    const long l = long(x) + 2, t = long(y) + 2, r = long(x) + W - 2, b = long(y) + T - 1;
    if (r > l && b > t) lt::gfx::PaintRect(Rect{Clamp16(t), Clamp16(l), Clamp16(b), Clamp16(r)});
    // White stays set until DrawTitle has run, so the name reads against the black bar.
    lt::gfx::RGBForeColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
  } else if (m_HiLight && m_SelectedRgn == 2) {
    lt::gfx::RGBForeColor(RGBColor{0, 0, 0xFFFF});
    Frame(x, long(y) + T, long(x) + W, long(y) + H, 2);
    // Restored before DrawTitle, so only the frame is blue and the name keeps its usual colour.
    lt::gfx::RGBForeColor(saved);
  }
  DrawTitle(x, y, W);
  lt::gfx::RGBForeColor(saved);
  CFont::ResetFont();
}

void CThumbnail::PrintToCanvas(int x, int y, CCanvas* canvas, double scale) {
  CanvasPortScope scope(canvas);
  const int w = int(std::trunc(m_Frame.size.width * scale));
  const int h = int(std::trunc(m_Frame.size.height * scale));
  // The title strip is not scaled, unlike the frame. A 72 x 85 frame with a strip of 15 at scale 2
  // becomes 144 x 170, which leaves a picture of 142 x 153.
  const int T = m_TitleHeight;
  CFont font;
  // A size of 0 would mean the default size: at least one point.
  font.setSize(short(std::clamp(int(std::trunc(scale * 11)), 1, 12)));
  CFont::SetFont(&font);

  Frame(x, y, long(x) + w, long(y) + h, 1);
  HLine(x, long(x) + w, long(y) + T);

  const CGRect area = lt::ov::PictureRect(w, h, T);
  Compose(area);
  if (m_Composed && area.size.width >= 1 && area.size.height >= 1) {
    const long left = long(x) + 1, top = long(y) + T + 1;
    m_Composed->CopyImage(lt::gfx::GetPort(),
                          Rect{Clamp16(top), Clamp16(left), Clamp16(top + long(area.size.height)),
                               Clamp16(left + long(area.size.width))},
                          srcCopy);
  }
  DrawTitle(x, y, w);
  CFont::ResetFont();
}

void CThumbnail::MouseMove(CGPoint& point) {
  // Relies on setSelectedRgn having been called for this position; with any other region value the
  // cursor is left alone.
  if (m_SelectedRgn == 1)
    SetIdxCursor(kIdxLineCursor);
  else if (m_SelectedRgn == 2)
    SetIdxCursor(CanZoomPage() ? kIdxZoomCursor : kIdxArrowCursor);

  if (m_ToolTipShown) {
    // It stays where it opened while the pointer moves within the cell.
    m_ToolTip->Show(ClientOrigin, curSide);
    return;
  }
  // Position, text and side are refreshed on each move until the tip opens, so it appears where
  // the pointer is by then.
  ClientOrigin = GlobalMousePoint();
  PPx::CFString url, base;
  IsContentUrl(url);
  if (auto* entry = dynamic_cast<CContentUrl*>(m_Content)) base = entry->getDocBase();
  m_ToolTip->setContent(FormFullPath(base, url));
  // 1 in the left half of the cell, -1 from the middle on: in a cell 72 wide, an offset of 35
  // gives 1 and 36 gives -1.
  curSide = point.x - m_Frame.origin.x < m_Frame.size.width / 2 ? 1 : -1;
  // The wait counts from m_HiLightTime, not from the last move, so moving within the cell does not
  // restart it.
  if (AbsoluteTimeNow() - m_HiLightTime > CToolTip::GetDelay()) {
    m_ToolTip->Show(ClientOrigin, curSide);
    m_ToolTipShown = true;
  }
}

bool CThumbnail::CanZoomPage() {
  if (!m_Content || m_Content->getType() != "ContentUrl") return false;
  PPx::CFString url;
  IsContentUrl(url);
  const PPx::CFString extension = GetExtension(url);
  // An HTML page in a book needs attributes that allow a preview, and missing ones mean no. Other
  // extensions, or HTML without m_Flipdoc, fall through to true.
  if ((extension == ".html" || extension == ".htm") && m_Flipdoc) {
    auto* attributes = dynamic_cast<CContentAttributes*>(m_Content->Attribute());
    return attributes && attributes->canPreview();
  }
  return true;
}
