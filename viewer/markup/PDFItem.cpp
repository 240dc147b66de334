/*
 * Places one page of a PDF file as an item inside a flip-book widget: it opens the file, fits the
 * page to the widget, draws and prints it, finds links and text on it and marks hits. Load comes
 * first, because it fills the document, the links and the page boxes from which HandleObjResize
 * derives the item's rectangles. Those rectangles then steer drawing, the placing of a highlight
 * and the scale of search hits. Open files are kept in a list obtained from the flipdoc and held
 * here only weakly, so each use locks it first.
 */
#include "viewer/markup/PDFItem.h"

#include <cairo.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "viewer/core/Canvas.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFPageText.h"
#include "viewer/markup/SearchPDFItem.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/Viewdoc.h"
#include "viewer/pages/Page.h"

namespace {

// Cuts toward zero and clamps to the range of a Rect's 16-bit fields, since converting an
// out-of-range double to short is undefined: -3.9 gives -3, 40000.7 gives 32767, and NaN, which
// clamp would let through, gives 0.
short Truncate16(double v) {
  if (!(v == v)) return 0;
  return static_cast<short>(std::clamp(std::trunc(v), -32768.0, 32767.0));
}

CObject* FlipdocOf(CView* parent) {
  auto* widget = dynamic_cast<CpwFlp*>(parent);
  return widget ? widget->GetFlipdoc() : nullptr;
}

// A line of context around a hit: up to 40 units each side, not across
// line breaks; the line ends inside a hit read as spaces, one unit for one.
// start receives the hit's offset in it.
CFAString ContextOf(const std::u16string& text, int hit, int length, int& start) {
  // With a hit of 5 units at offset 50 in a long line, from becomes 10, to becomes 95 and start
  // 40. Replacing breaks one for one afterwards keeps start valid.
  int from = hit, to = hit + length;
  for (int n = 0; n < 40 && from > 0 && text[size_t(from - 1)] != u'\n'; ++n) --from;
  for (int n = 0; n < 40 && to < int(text.size()) && text[size_t(to)] != u'\n'; ++n) ++to;
  start = hit - from;
  std::u16string context = text.substr(size_t(from), size_t(to - from));
  std::replace_if(
      context.begin(), context.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }, u' ');
  return CFAString(context);
}

}  // namespace

CPDFItem::CPDFItem(CFAString url, int page, Rect& bounds, CView* parent)
    : CItem(bounds, false, false, CFAString(), parent),
      m_URL(url),
      m_Page(page),
      m_Links(new CObList) {
  m_Type = kPDF;
  // A PDF file is in sight: a checking helper gets ready before its check.
  lt::pdf::PrepareChecker();
}

// The item drops its own document reference as well as its entry in the shared list; if the list
// has gone already, ReleasePDFFile does nothing.
CPDFItem::~CPDFItem() {
  if (m_Doc) g_object_unref(m_Doc);
  m_Doc = nullptr;
  ReleasePDFFile();
  lt::pdf::ClearLinks(m_Links);
  delete m_Links;
}

// Stores the weak list pointer before trying to open, so it stays set even when opening fails. The
// local shared pointer keeps the list alive during the call.
bool CPDFItem::OpenPDFFile() {
  m_PDFList = CPDFFile::ListOf(FlipdocOf(m_Parent));
  const std::shared_ptr<CObList> list = m_PDFList.lock();
  return list && CPDFFile::Open(list.get(), m_URL, m_Doc);
}

void CPDFItem::ReleasePDFFile() {
  if (const std::shared_ptr<CObList> list = m_PDFList.lock()) CPDFFile::Close(list.get(), m_URL);
}

void CPDFItem::LoadLinks() {
  const std::shared_ptr<CObList> list = m_PDFList.lock();
  lt::pdf::PageGeometry geometry;
  if (lt::pdf::PageBoxes(CPDFFile::Find(list.get(), m_URL), m_Page, geometry))
    lt::pdf::ReadLinks(m_Doc, m_Page, geometry, m_Links);
}

// Does its work once: a document already held or a list already set ends it at the start. When
// loading fails the boxes and the rotation keep their former values.
void CPDFItem::Load() {
  if (!m_Parent || m_Doc || lt::pdf::WasSet(m_PDFList)) return;
  PPx::CFString url = m_URL;
  lt::pdf::PageGeometry geometry;
  const bool loaded = lt::pdf::LoadPage(
      m_Parent, false, url, m_Page, [this] { OpenPDFFile(); }, m_Doc, m_PDFList, geometry, m_Links);
  m_URL = url;
  if (!loaded) return;
  CGRect media = geometry.media, crop = geometry.crop;
  m_Rotation = geometry.rotation;
  // On a quarter turn only the sizes are swapped, to match the page as shown; the origins stay as
  // the file gives them.
  if (geometry.QuarterTurn()) {
    std::swap(media.size.width, media.size.height);
    std::swap(crop.size.width, crop.size.height);
  }
  const short mt = Truncate16(media.origin.y), ml = Truncate16(media.origin.x);
  // The two boxes use different units: the media size is turned into pixels at 96 dpi while the
  // crop box stays in points. A page of 612 by 792 points at origin 0 gives a media box 816 wide
  // and 1056 high, but a crop box of 612 by 792.
  m_MediaBox = Rect{mt, ml, Truncate16(mt + media.size.height * 96 / 72),
                    Truncate16(ml + media.size.width * 96 / 72)};
  const short ct = Truncate16(crop.origin.y), cl = Truncate16(crop.origin.x);
  m_CropBox = Rect{ct, cl, Truncate16(ct + crop.size.height), Truncate16(cl + crop.size.width)};
}

int CPDFItem::MediaTop() const {
  // The box keeps the turned page's sizes: a quarter turn shows the file's
  // height as the width.
  const int height = m_Rotation == 90 || m_Rotation == 270 ? m_MediaBox.right - m_MediaBox.left
                                                           : m_MediaBox.bottom - m_MediaBox.top;
  // Turns the pixels back into points in whole numbers, so fractions are lost: a height of 842
  // points was stored as 1122 pixels and comes back as 841.
  return height * 72 / 96 + m_MediaBox.top;
}

bool CPDFItem::OnALink(int x, int y, CFAString& url) {
  if (!m_Links || m_Links->IsEmpty()) return false;
  return lt::pdf::FindLink(m_Links, MediaTop(), x, y, url);
}

// The original bound is worked out on the first call that finds a loaded document and a valid
// page, and later calls reuse it. Until then the method returns without touching m_Bound.
void CPDFItem::HandleObjResize(int width, int height, int initialWidth, int initialHeight) {
  if (!CFlpUtil::IsRectValid(m_OriginalBound)) {
    if (!m_Doc || m_Page < 1 || m_Page > poppler_document_get_n_pages(m_Doc)) return;
    // The crop box is in points, so it is scaled to 96 dpi here: 792 points high becomes 1056
    // pixels.
    Rect r{0, 0, Truncate16((m_CropBox.bottom - m_CropBox.top) * 96.0 / 72),
           Truncate16((m_CropBox.right - m_CropBox.left) * 96.0 / 72)};
    if (initialWidth >= 1 && initialHeight >= 1)
      r = CFlpUtil::PositionRectInAnother(
          r, Rect{0, 0, Truncate16(initialHeight), Truncate16(initialWidth)}, true);
    m_OriginalBound = r;
  }
  // Four zeros ask for the natural size, without any scaling.
  if (width == 0 && height == 0 && initialWidth == 0 && initialHeight == 0) {
    m_Bound = m_OriginalBound;
    m_Scale = 1;
    return;
  }
  // If either initial side is missing both are taken from the original bound, so that the two
  // ratios share one base; the test after it keeps a zero from becoming a divisor.
  if (initialWidth == 0 || initialHeight == 0) {
    initialWidth = m_OriginalBound.right - m_OriginalBound.left;
    initialHeight = m_OriginalBound.bottom - m_OriginalBound.top;
  }
  if (initialWidth == 0 || initialHeight == 0) return;
  const double sx = double(width) / initialWidth, sy = double(height) / initialHeight;
  if (sx == 1 && sy == 1) {
    m_Scale = 1;
    return;
  }
  double s, dx = 0, dy = 0;
  // The smaller ratio wins, so the whole page fits, and the space left on the other axis is halved
  // to centre it. Going from 800 by 600 to 1200 by 1200 gives ratios 1.5 and 2, so s is 1.5 and dy
  // is (1200 - 900) / 2 = 150.
  if (sy > sx) {
    s = sx;
    dy = (height - initialHeight * s) / 2;
  } else {
    s = sy;
    dx = (width - initialWidth * s) / 2;
  }
  m_Scale = s;
  const Rect& o = m_OriginalBound;
  const int left = RoundToInt(o.left * s + dx), top = RoundToInt(o.top * s + dy);
  // Right and bottom count as the last pixel inside here, hence the + 1 before scaling and the - 1
  // after: 0 to 815 at half size is 408 wide and ends at 407.
  const int w = RoundToInt((o.right - o.left + 1) * s), h = RoundToInt((o.bottom - o.top + 1) * s);
  const Rect fitted{Truncate16(top), Truncate16(left), Truncate16(top + h - 1),
                    Truncate16(left + w - 1)};
  m_Bound = CFlpUtil::AdjustBounds(fitted, width, height, 0);
}

// Fits as HandleObjResize does, but starts from the current m_Bound and writes only to result, so
// printing leaves the on-screen bound and scale alone. An empty frame or an unchanged size yields
// m_Bound itself.
void CPDFItem::HandlePrintObjResize(int frameWidth, int frameHeight, int width, int height,
                                    Rect* result) {
  if (!result) return;
  *result = m_Bound;
  if (frameWidth <= 0 || frameHeight <= 0) return;
  const double sx = double(width) / frameWidth, sy = double(height) / frameHeight;
  if (sx == 1 && sy == 1) return;
  double s, dx = 0, dy = 0;
  if (sy > sx) {
    s = sx;
    dy = (height - frameHeight * s) / 2;
  } else {
    s = sy;
    dx = (width - frameWidth * s) / 2;
  }
  const Rect& b = m_Bound;
  // For a frame of 800 by 600 printed on 1600 by 1500, s is 2 and dy is 150: an item at left 10,
  // top 10 moves to left 20, top 170.
  const int left = RoundToInt(b.left * s + dx), top = RoundToInt(b.top * s + dy);
  const int w = RoundToInt((b.right - b.left + 1) * s), h = RoundToInt((b.bottom - b.top + 1) * s);
  const Rect fitted{Truncate16(top), Truncate16(left), Truncate16(top + h - 1),
                    Truncate16(left + w - 1)};
  *result = CFlpUtil::AdjustBounds(fitted, width, height, 0);
}

void CPDFItem::Render(CCanvas* canvas, const Rect& r, Point point, CGRect rect) {
  GrafPtr port = canvas ? canvas->Port() : nullptr;
  cairo_t* cr = port ? port->Cairo() : nullptr;
  if (!cr) return;
  // Both offsets are added to the rectangle; of rect only the origin counts, its size is ignored.
  const float ox = float(point.h) + float(rect.origin.x),
              oy = float(point.v) + float(rect.origin.y);
  const Rect d{Truncate16(float(r.top) + oy), Truncate16(float(r.left) + ox),
               Truncate16(float(r.bottom) + oy), Truncate16(float(r.right) + ox)};
  lt::pdf::RenderPage(m_Doc, m_Page, cr,
                      CGRect{{double(d.left), double(d.top)},
                             {double(d.right - d.left), double(d.bottom - d.top)}});
  // Cairo may hold drawing back, so it is flushed for code that reads the surface's pixels
  // directly.
  if (port->surface) cairo_surface_flush(port->surface);
}

void CPDFItem::Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) {
  if (!CFlpUtil::IsRectValid(m_Bound) || !canvas || !m_Doc) return;
  Render(canvas, useOriginal ? m_OriginalBound : m_Bound, point, frame);
}

void CPDFItem::Print(CCanvas* canvas, Point point, CGRect rect) {
  if (!CFlpUtil::IsRectValid(m_Bound) || !canvas || !m_Doc) return;
  // A rect larger than one unit each way is the target itself and replaces m_Bound; an empty frame
  // is then passed so that its origin is not added twice. A smaller one serves only as an offset
  // for m_Bound.
  if (rect.size.width > 1 && rect.size.height > 1) {
    const Rect r{Truncate16(rect.origin.y), Truncate16(rect.origin.x),
                 Truncate16(rect.origin.y + rect.size.height),
                 Truncate16(rect.origin.x + rect.size.width)};
    Render(canvas, r, point, CGRect{});
    return;
  }
  Render(canvas, m_Bound, point, rect);
}

// Takes a hit in the form SearchText records it: item pixels, measured upward from the lower-left
// corner. All early returns come before the back buffer is locked, so none leaves it locked.
void CPDFItem::HighLightText(CGRect hit) {
  const int hw = int(hit.size.width), hh = int(hit.size.height);
  if (hw <= 0 || hh <= 0) return;
  auto* widget = dynamic_cast<CpwFlp*>(m_Parent);
  CPage* page = widget ? widget->getPage() : nullptr;
  auto* doc = widget ? dynamic_cast<CViewdoc*>(widget->GetFlipdoc()) : nullptr;
  auto* view = doc ? dynamic_cast<CCustomFlipview*>(doc->getView()) : nullptr;
  CFlipGL* gl = view ? view->getFlipGL() : nullptr;
  if (!page || !gl) return;
  // The image takes short sides, hence the cap; the scale below divides by the same capped values,
  // so the image still fills the whole target.
  CImage highlight(static_cast<short>(std::min(hw, 32767)), static_cast<short>(std::min(hh, 32767)),
                   0);
  if (!highlight.GenerateHighlightPicture()) return;
  // The frame's origin is where the page's content sits in the book view,
  // inside the page's margins; the back buffer has the overshoot band above
  // the view's rows.
  CGRect frame{};
  widget->GetFrame(frame);
  // Flips the upward y into the buffer's downward rows: frame y 20, overshoot 30, bound bottom 500
  // and hit y 100 give a bottom of 450, and a hit 12 high starts at 438.
  const double bottom = frame.origin.y + gl->getOvershootSize() + m_Bound.bottom - hit.origin.y;
  const double x = frame.origin.x + m_Bound.left + hit.origin.x;
  const Rect d{Truncate16(bottom - hit.size.height), Truncate16(x), Truncate16(bottom),
               Truncate16(x + hit.size.width)};
  gl->LockBackBuffer(0);
  gl->BeginDrawing();
  cairo_surface_t* source = highlight.GetMacGWorld()->surface;
  if (source && d.right > d.left && d.bottom > d.top) {
    // Multiplied, as the old mode's OR left black words black-on-colour
    // readable: a plain copy would hide the words under the mark.
    cairo_surface_flush(source);
    gl->DrawOverBook(d, [&](cairo_t* cr) {
      // The move must precede the scaling, or the offset would be scaled too.
      cairo_translate(cr, d.left, d.top);
      cairo_scale(cr, double(d.right - d.left) / std::min(hw, 32767),
                  double(d.bottom - d.top) / std::min(hh, 32767));
      cairo_set_source_surface(cr, source, 0, 0);
      cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
      cairo_paint(cr);
    });
  }
  gl->EndDrawing();
  gl->Display();
  gl->ReleaseBackBuffer();
}

// Returns false on every path, so hits reach the caller only through results, as one record for
// the page holding all its matches. A null stop is allowed; it is looked at once, after the
// search, and a stopped search adds nothing.
bool CPDFItem::SearchText(int index, bool* stop, CFAString& text, bool caseSensitive,
                          bool wholeWord, CObList& results) {
  const lt::search::Matcher matcher(text.GetUnits(), caseSensitive, wholeWord);
  if (!m_Doc || matcher.IsEmpty() || m_Page < 1 || m_Page > poppler_document_get_n_pages(m_Doc))
    return false;
  // Poppler counts pages from 0, m_Page from 1. The reference obtained here is released below,
  // after which only the text already read and the page size are used.
  PopplerPage* page = poppler_document_get_page(m_Doc, m_Page - 1);
  if (!page) return false;
  lt::pdfpage::PageText pageText;
  pageText.Read(page);
  double pw = 0, ph = 0;
  poppler_page_get_size(page, &pw, &ph);
  g_object_unref(page);
  const std::vector<lt::search::Match> found = pageText.Find(matcher, lt::pdfpage::kMaxHits);
  if (found.empty() || (stop && *stop)) return false;
  const std::u16string& all = pageText.Text();
  // Hits in the item's pixels, from its lower-left corner upward.
  const double sx = pw > 0 ? (m_Bound.right - m_Bound.left) / pw : 0;
  // Points to item pixels: a page 612 points wide in a bound 816 wide gives 4/3, so a hit at 72
  // lands at 96. A page without size gives 0 instead of a division by zero.
  const double sy = ph > 0 ? (m_Bound.bottom - m_Bound.top) / ph : 0;
  auto* record = new CSearchPDFItem;
  record->SetType(kAnnoTypePDF);
  auto* widget = dynamic_cast<CPageWidget*>(m_Parent);
  record->SetPage(widget ? widget->getPage() : nullptr);
  record->SetPDFIndex(index);
  for (const lt::search::Match& m : found) {
    int start = 0;
    const CFAString context = ContextOf(all, m.start, m.end - m.start, start);
    // The end passed is the hit's last unit, not the one after it: 5 units at offset 40 run from
    // 40 to 44.
    record->AddStringContained(context, start, start + (m.end - m.start) - 1);
    const CGRect r = pageText.BoundOf(m, ph);
    record->AddPosition(
        CGRect{{r.origin.x * sx, r.origin.y * sy}, {r.size.width * sx, r.size.height * sy}});
  }
  results.AddTail(record);
  return false;
}
