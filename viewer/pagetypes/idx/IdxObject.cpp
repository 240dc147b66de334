/*
 * Keeps the state of one item on a generated page and draws its highlight. The flag set through
 * setHiLight decides whether DrawToCanvas paints at all; the frame stored by Initialize supplies
 * only the size there, as the caller passes the position. DrawHighlightFrame holds a
 * CanvasPortScope while it paints, because the fills go to the current port rather than to a
 * canvas argument.
 */
#include "viewer/pagetypes/idx/IdxObject.h"

#include <gdk/gdk.h>
#include <glib.h>

#include "platform/Port.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/ToolTip.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"

namespace {
// Seconds from the Unix epoch to 2001-01-01.
constexpr double kAbsoluteTimeBase = 978307200.0;
}  // namespace

CIdxObject::CIdxObject(IContent* content) : m_Content(content), m_ToolTip(CToolTip::getToolTip()) {}

bool CIdxObject::setSelectedRgn(CGPoint) {
  m_SelectedRgn = 1;
  return false;
}

void CIdxObject::DrawToCanvas(int x, int y, CCanvas* canvas) {
  if (!m_HiLight) return;
  DrawHighlightFrame(x, y, int(m_Frame.size.width), int(m_Frame.size.height), canvas);
}

void CIdxObject::Initialize(PPx::View*, const CGRect& frame, bool, bool, unsigned long) {
  m_Frame = frame;
}

void CIdxObject::setHiLight(bool on) {
  m_HiLight = on;
  if (on) m_HiLightTime = AbsoluteTimeNow();
}

double AbsoluteTimeNow() { return double(g_get_real_time()) / 1e6 - kAbsoluteTimeBase; }

Point GlobalMousePoint() {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return Point{};
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  // Point takes the vertical coordinate first.
  return Point{short(y), short(x)};
}

bool CIdxObject::IsContentUrl(PPx::CFString& url) {
  if (m_Content && m_Content->getType() == "ContentUrl") {
    if (auto* u = dynamic_cast<IContentUrl*>(m_Content)) {
      url = u->getUrl();
      return true;
    }
  }
  url = PPx::CFString();
  return false;
}

void DrawHighlightFrame(int x, int y, int width, int height, CCanvas* canvas) {
  if (width <= 0 || height <= 0) return;
  CanvasPortScope scope(canvas);
  // Rect holds 16-bit edges, so sums are made as long and clamped: x = 32760 with width 100 gives
  // r = 32860, stored as 32767 instead of wrapping negative.
  auto s = [](long v) { return short(v < -32768 ? -32768 : v > 32767 ? 32767 : v); };
  const long l = x, t = y, r = long(x) + width, b = long(y) + height;
  lt::gfx::RGBForeColor(RGBColor{0, 0, 65535});
  lt::gfx::PaintRect(Rect{s(t), s(l), s(t + 1), s(r)});
  // Bottom and right are exclusive: y = 10 with height 20 gives b = 30, and this fills row 29
  // alone.
  lt::gfx::PaintRect(Rect{s(b - 1), s(l), s(b), s(r)});
  lt::gfx::PaintRect(Rect{s(t), s(l), s(b), s(l + 1)});
  lt::gfx::PaintRect(Rect{s(t), s(r - 1), s(b), s(r)});
  lt::gfx::RGBForeColor(RGBColor{0, 0, 0});
}

CanvasPortScope::CanvasPortScope(CCanvas* canvas) : m_Saved(lt::gfx::GetPort()) {
  if (!canvas) return;
  if (GrafPtr port = canvas->Port()) {
    lt::gfx::SetPort(port);
  } else if (cairo_t* cr = canvas->Context()) {
    // A view's canvas in its drawing callback: draw onto its target.
    m_Own = new GrafPort;
    m_Own->SetSurface(cairo_get_target(cr));
    lt::gfx::SetPort(m_Own);
  }
}

CanvasPortScope::~CanvasPortScope() {
  // The saved port goes back first, so the current port is not left pointing at the deleted m_Own.
  lt::gfx::SetPort(m_Saved);
  delete m_Own;
}
