/*
 * Turns the RTF text of a markup box into a picture and puts that picture, over an optional
 * background, on the screen or on a printed page. Construction only stores the markup's values;
 * convertRTFFile then fills the converter with paragraphs and, when asked, renders m_PDFData from
 * them. Draw and Print do nothing at all before that picture exists, not even the background. Each
 * works out a destination rectangle and hands it to DrawInto, which for the screen keeps a raster
 * of the picture between draws. Search and highlighting go to the converter and need only the
 * paragraphs, so a box can be searched without having been rendered.
 */
#include "viewer/markup/AnnoItem.h"

#include <cairo.h>

#include "viewer/core/Canvas.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/markup/RtfParser.h"

namespace {

// Converts a coordinate to the 16 bits of a Rect by limiting it to the range, since converting an
// out-of-range double to short is undefined in C++. 40000 gives 32767 and -40000 gives -32768;
// within the range the fraction is dropped towards zero, so -12.9 gives -12.
short Truncate16(double v) {
  // Written as a negated comparison so that NaN, for which every ordering comparison is false,
  // also enters this branch; there v != v picks it out and gives 0.
  if (!(v < 32767.0)) return v != v ? 0 : 32767;
  if (v <= -32768.0) return -32768;
  return static_cast<short>(v);
}

}  // namespace

CAnnoItem::CAnnoItem(CFAString backgroundColour, bool inlineRtf, CFAString rtf, Rect& bound,
                     bool transparent, bool translucent, CFAString link, CView* parent)
    : CPlainItem(bound, transparent, translucent, link, parent),
      m_BackColor(backgroundColour),
      m_InlineRTF(inlineRtf),
      m_RTFText(rtf) {
  // Set in the body because m_Type is a member of a base class, which the initialiser list here
  // cannot name.
  m_Type = kAnnotation;
}

// The box owns both the rendered picture and the raster made from it. The converter is freed after
// this body, as a member, so it still exists while the picture is released.
CAnnoItem::~CAnnoItem() {
  RtfConverter::ReleasePicture(&m_PDFData);
  if (m_Raster) cairo_surface_destroy(m_Raster);
}

// Works in two stages that may come in separate calls: with render false it only reads the
// paragraphs, which is enough for a search, and a later call with render true makes the picture
// from those same paragraphs without parsing again. Once the picture exists, a call returns at
// once and changes neither layout nor picture.
void CAnnoItem::convertRTFFile(bool render) {
  if (m_PDFData) return;
  if (!m_Converter) m_Converter = std::make_unique<RtfConverter>();
  // Always laid out at the size the markup gives the box.
  m_Converter->setBound(getOriginalBound());
  // A box read before for the search only keeps its paragraphs.
  if (m_Converter->GetParagraphs().empty()) {
    // The parser delivers its result into the converter, whose bound has been set just before.
    // Text that yields no paragraphs leaves the list empty and is parsed again by the next call,
    // as long as there is no picture.
    RtfParser parser;
    parser.parse(m_RTFText, 0, m_Converter.get());
  }
  if (render) {
    m_Converter->GeneratePicture(&m_PDFData);
    ++m_RenderCount;
  }
}

void CAnnoItem::DrawInto(CCanvas* canvas, Rect destination, bool cached) {
  GrafPtr port = canvas->Port();
  if (!port) return;
  if (!m_Transparent) {
    // Written in hexadecimal, as every colour of the markup, maybe after "#".
    CFAString text = m_BackColor;
    // Everything up to and including the first "#" is dropped: "#FF8000" becomes "FF8000", and a
    // text without "#" stays whole.
    const int hash = text.Find('#');
    if (hash >= 0) text.Remove(0, hash + 1);
    const RGBColor c = StringtoColor(text);
    if (cairo_t* cr = port->Cairo()) {
      cairo_save(cr);
      // The channels have 16 bits, so 65535 becomes cairo's 1.0. Translucency halves the opacity
      // of the background alone; the text picture is drawn over it without that factor.
      cairo_set_source_rgba(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0,
                            m_Translucent ? 0.5 : 1.0);
      cairo_rectangle(cr, destination.left, destination.top, destination.right - destination.left,
                      destination.bottom - destination.top);
      cairo_fill(cr);
      cairo_restore(cr);
      cairo_surface_mark_dirty(port->surface);
    }
  }
  // The raster is skipped for printing, for an empty rectangle and for areas above 16777216
  // points; 4096 x 4096 is just allowed. The area counts points, before the port's scale. The
  // product is taken in long long because two sides taken from 16-bit edges can reach 65535 each,
  // too much for a 32-bit int.
  const int w = destination.right - destination.left, h = destination.bottom - destination.top;
  if (!cached || w <= 0 || h <= 0 || static_cast<long long>(w) * h > 16LL * 1024 * 1024) {
    RtfConverter::DrawAnnotate(port, m_PDFData, destination);
    return;
  }
  // The picture has the port's pixels (a page drawn for a scaled screen has
  // scale x scale of them for each point), so that it is put in unscaled.
  const int scale = port->Scale();
  // The raster is compared in pixels: a box of 300 x 200 points on a port of scale 2 needs 600 x
  // 400. Its position is not part of the test, so a box that only moves keeps its raster.
  if (!m_Raster || cairo_image_surface_get_width(m_Raster) != w * scale ||
      cairo_image_surface_get_height(m_Raster) != h * scale) {
    if (m_Raster) cairo_surface_destroy(m_Raster);
    // A new ARGB32 surface starts fully transparent, so the background filled above shows through
    // wherever the text leaves it free.
    m_Raster = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
    // On failure cairo returns a surface in an error state, not null. It is destroyed and the
    // pointer cleared, so that the destructor does not destroy it again and the next draw makes a
    // new attempt; this draw goes straight from the picture.
    if (cairo_surface_status(m_Raster) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(m_Raster);
      m_Raster = nullptr;
      RtfConverter::DrawAnnotate(port, m_PDFData, destination);
      return;
    }
    // With the device scale set, the raster is drawn into and later painted in points, while it
    // holds scale times as many pixels each way.
    if (scale != 1) cairo_surface_set_device_scale(m_Raster, scale, scale);
    GrafPort raster;
    raster.SetSurface(m_Raster);
    // A Rect lists top, left, bottom, right, hence the height before the width. The picture is
    // drawn at the origin; the destination's place is applied only when the raster is painted.
    RtfConverter::DrawAnnotate(&raster, m_PDFData,
                               Rect{0, 0, static_cast<short>(h), static_cast<short>(w)});
    cairo_surface_flush(m_Raster);
  }
  cairo_t* cr = port->Cairo();
  if (!cr) return;
  cairo_save(cr);
  // cairo_paint covers the whole clip area, so the clip keeps it to the box. The save and restore
  // around it take the clip and the source off again for whatever is drawn next on this port.
  cairo_rectangle(cr, destination.left, destination.top, w, h);
  cairo_clip(cr);
  cairo_set_source_surface(cr, m_Raster, destination.left, destination.top);
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_mark_dirty(port->surface);
}

// Each edge is the box's edge plus point plus the frame's origin, limited to 16 bits: a left edge
// of 100 with point.h 20 and an origin of 5 gives 125. The validity test looks at m_Bound even
// when useOriginal selects the page's own rectangle.
void CAnnoItem::Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) {
  if (!canvas || !CFlpUtil::IsRectValid(m_Bound) || !m_Converter || !m_PDFData) return;
  const Rect r = useOriginal ? m_OriginalBound : m_Bound;
  const float ox = static_cast<float>(frame.origin.x), oy = static_cast<float>(frame.origin.y);
  const Rect destination{Truncate16(float(r.top) + float(point.v) + oy),
                         Truncate16(float(r.left) + float(point.h) + ox),
                         Truncate16(float(r.bottom) + float(point.v) + oy),
                         Truncate16(float(r.right) + float(point.h) + ox)};
  DrawInto(canvas, destination, true);
}

// The scale applies to the box only and point is added unscaled, so point is in the printer's
// units: edges 100 and 300 at scale 1.5 with point.h 50 become 200 and 500.
void CAnnoItem::Print(CCanvas* canvas, Point point, double scale) {
  if (!canvas || !CFlpUtil::IsRectValid(m_Bound) || !m_Converter || !m_PDFData) return;
  const Rect destination{
      Truncate16(m_Bound.top * scale + point.v), Truncate16(m_Bound.left * scale + point.h),
      Truncate16(m_Bound.bottom * scale + point.v), Truncate16(m_Bound.right * scale + point.h)};
  DrawInto(canvas, destination, false);
}

// Moves the box along one axis and keeps its size; the other axis stays as it is, so a corner
// takes two calls. In an area 500 wide, a box 200 wide goes to 0..200, 150..350 or 300..500. A box
// larger than its area gets a negative start when centred or set right or bottom. Only m_Bound
// changes, so drawing with useOriginal is not affected.
void CAnnoItem::AlignText(AnnoAlign where) {
  const int w = m_Bound.right - m_Bound.left, h = m_Bound.bottom - m_Bound.top;
  // Both ends are limited separately, so at the edge of the range the box shrinks: a start of
  // 32000 with size 1000 gives 32000..32767. The sum is taken in double, where it cannot overflow.
  auto place = [](short& low, short& high, int to, int size) {
    low = Truncate16(to);
    high = Truncate16(double(to) + size);
  };
  switch (where) {
    case kAnnoLeft:
      place(m_Bound.left, m_Bound.right, 0, w);
      break;
    case kAnnoCentre:
      place(m_Bound.left, m_Bound.right, (m_AreaWidth - w) / 2, w);
      break;
    case kAnnoRight:
      place(m_Bound.left, m_Bound.right, m_AreaWidth - w, w);
      break;
    case kAnnoTop:
      place(m_Bound.top, m_Bound.bottom, 0, h);
      break;
    case kAnnoMiddle:
      place(m_Bound.top, m_Bound.bottom, (m_AreaHeight - h) / 2, h);
      break;
    case kAnnoBottom:
      place(m_Bound.top, m_Bound.bottom, m_AreaHeight - h, h);
      break;
  }
}

// Without a converter there is nothing to search and results stays untouched, so convertRTFFile
// must have run first; render false is enough.
void CAnnoItem::SearchText(bool* stop, int boxNumber, CFAString& text, bool matchCase,
                           bool wholeWord, CObList& results) {
  if (m_Converter)
    m_Converter->SearchText(stop, boxNumber, this, text, matchCase, wholeWord, results);
}

// The paragraph number and the units refer to the converter's paragraphs, so this too does nothing
// before convertRTFFile has run.
void CAnnoItem::Highlight(int paragraph, int start, int end) {
  if (m_Converter) m_Converter->Highlight(this, paragraph, start, end);
}
