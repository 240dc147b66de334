/*
 * Turns the bookmarks met on a walk over the pages into a list of tabs, places them beside the
 * shown spread, and serves painting, hit and hover requests from that list. UpdateBookmark
 * rebuilds style and list when flagged, then redoes the layout if one of its inputs changed. The
 * layout fills m_Places and the tabs' rectangles, which Draw and HitOrder read by the same index
 * as m_List, so it has to run before them. The edge controls hold no tabs of their own: they
 * search the manager's list and report hover back through its m_Hover.
 */
#include "viewer/tools/Bookmark.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/Port.h"
#include "viewer/core/Image.h"
#include "viewer/core/ToolTip.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookInset.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"

namespace {

// Characters of a text that count for a tab's length; longer texts show
// kShownChars of them and "...".
constexpr int kMeasuredChars = 26;
// Three less than kMeasuredChars, so a shortened text with its three dots is again 26 characters
// long.
constexpr int kShownChars = 23;
// Extent across the tab, outward from the page. The 23 in the left-hand x of LayoutBookmarkTabs is
// this plus one, so the two must change together.
constexpr int kTabWidth = 22;
constexpr int kCurrentTabWidth = 25;

// Rect holds 16-bit fields; clamping pins a far-off coordinate at the limit where a bare cast
// would wrap it to the other sign.
short S16(int v) { return static_cast<short>(std::clamp(v, -32768, 32767)); }

// Counts UTF-16 units, not bytes or glyphs.
PPx::CFString FirstChars(const PPx::CFString& text, int count) {
  const std::u16string& units = text.GetUnits();
  if (int(units.size()) <= count) return text;
  return PPx::CFString(units.data(), count);
}

}  // namespace

// ---------------------------------------------------------------- layout

void TabStackThickness(const TabLayoutInput& in, int& left, int& right) {
  // Two pages make a sheet, rounded up. With L 10, R 11, N 100 in standard order the sides get 5
  // and 45 sheets.
  const int L = in.leftPage, R = in.rightPage, N = in.pageCount;
  left = ((in.standard ? L : N - L) + 1) / 2;
  right = ((in.standard ? N - R : R) + 1) / 2;
  const int M = in.maxThickness;
  if (left > M || right > M) {
    if (left == right) {
      left = right = M;
    } else {
      int& larger = left > right ? left : right;
      int& smaller = left > right ? right : left;
      // Scales the thinner side by the same ratio as the capped one, rounding up so that a side
      // with any sheets keeps at least one while M is positive. For 5 and 45 with M 14: (70 + 44)
      // / 45 = 2, and the larger becomes 14.
      smaller = larger > 0 ? (M * smaller + larger - 1) / larger : 0;
      larger = M;
    }
  }
  // The factor comes after the cap, so the result can exceed maxThickness: 2 and 14 become 3 and
  // 21.
  left = std::max(0, int(left * CBookmark::ThicknessFactor));
  right = std::max(0, int(right * CBookmark::ThicknessFactor));
}

// Walks the tabs once in list order, stacking them downwards with a running y that both sides
// share. The outward shift follows a tab's distance from the shown spread.
TabLayout LayoutBookmarkTabs(const TabLayoutInput& in, const std::vector<int>& pages,
                             const std::vector<int>& textWidths) {
  TabLayout out;
  TabStackThickness(in, out.leftThickness, out.rightThickness);
  const int L = in.leftPage, R = in.rightPage, N = in.pageCount;
  const bool D = in.standard;
  int widest = 0;
  for (int w : textWidths) widest = std::max(widest, w);
  const int autoLength = 2 * in.slope + 16 + widest;
  const int topStart = in.pageBottom - in.pageHeight + 20;
  const int bottomLimit = in.pageBottom - 20;
  // Starts far below the page so that the first tab fails the fit test below and begins a column
  // at the top.
  long y = long(in.pageBottom) + 980;
  out.tabs.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const int P = pages[i];
    TabPlace place;
    // A tab on the shown left page stays left; one lying between the two shown pages falls to the
    // right.
    place.left = (D && P <= L) || (!D && P >= L);
    int d, s;
    if (place.left) {
      // d is the distance in pages from the shown page of that side, s the pages in the whole
      // stack there.
      d = D ? L - P : P - L;
      s = D ? L : N - L;
    } else {
      d = D ? P - R : R - P;
      s = D ? N - R : R;
    }
    const int T = place.left ? out.leftThickness : out.rightThickness;
    place.current = P == (place.left ? L : R);
    // A stack can be empty, as on the first spread; the divisions below need at least 1.
    s = std::max(s, 1);
    // Spreads tabs evenly through the stack's thickness: page 56 with R 11, N 100 and T 21 gives
    // 45 * 21 / 89 = 10 pixels outward.
    const int offset = d * T / s;
    int x = place.left ? -in.pageWidth - offset - 23 : in.pageWidth + offset + 1;
    // The current tab is 3 wider and grows towards the page on both sides. On the right its start
    // must move in to keep the outer edge in line; on the left the extra width already extends
    // inward.
    if (!place.left && place.current) x -= 3;
    const int width = place.current ? kCurrentTabWidth : kTabWidth;
    const int textWidth = i < textWidths.size() ? textWidths[i] : 0;
    const int length = in.autoSize ? autoLength : textWidth + 2 * in.slope + 16;
    const bool wider = (!place.left && D) || (place.left && !D);
    const int divisor = std::max(1, wider ? 2 * s + 2 : 2 * s);
    // The column's start drops by about half the outward shift: for page 56 above, 945 / 180 = 5.
    const int dy = d * T / divisor;
    x += in.spineX;
    // Starts a new column when the tab would pass the lower margin. With pageBottom 700,
    // pageHeight 600 and dy 5, a tab of length 80 at y 620 ends at 700, beyond 685, so it moves to
    // 125. A tab longer than the page is still placed, from the top.
    if (long(dy) + bottomLimit < y + length) y = dy + topStart;
    place.rect = Rect{S16(int(y)), S16(x), S16(int(y + length)), S16(x + width)};
    // A negative gap makes neighbours overlap, which is why drawing and hit order matter.
    y = y + length + in.gap;
    out.tabs.push_back(place);
  }
  return out;
}

PPx::CFString TabDisplayText(const PPx::CFString& text) {
  if (text.GetLength() <= kMeasuredChars) return text;
  PPx::CFString shown = FirstChars(text, kShownChars);
  shown.AppendString("...");
  return shown;
}

bool TabTextIsBlack(const RGBColor& c) {
  // In thousandths, so that a grey's luminance is the grey itself.
  const long luminance = (299L * c.red + 587L * c.green + 114L * c.blue) / 1000;
  // Components are 16-bit, so the shift leaves 0 to 255. Grey 34560 gives 135 and black text;
  // 34559 gives 134 and white.
  return (luminance >> 8) > 134;
}

// ---------------------------------------------------------------- the manager

CBookmark::CBookmark(CCustomFlipview* view)
    : m_View(view),
      m_Left(std::make_unique<CBookmarkCtrl>(this, view, true)),
      m_Right(std::make_unique<CBookmarkCtrl>(this, view, false)) {}

CBookmark::~CBookmark() { ClearBookmarkList(); }

// Measuring and drawing both go through here, so a measured width fits the text later painted.
PangoLayout* CBookmark::TextLayout(const PPx::CFString& text) {
  PangoLayout* layout = pango_layout_new(lt::gfx::TextContext());
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, lt::gfx::SystemFontFamily());
  // An absolute size is in device units, so the font resolution setting does not scale the tabs'
  // text.
  pango_font_description_set_absolute_size(font, 10.0 * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  pango_font_description_free(font);
  const std::string utf8 = text.GetUtf8();
  // The layout keeps its own copy of the text, so the local string may go out of scope. The length
  // is in bytes.
  pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
  return layout;
}

void CBookmark::GetTextExtent(const PPx::CFString& text, int& width, int& height) {
  width = height = 0;
  if (text.IsEmpty()) return;
  PangoLayout* layout = TextLayout(text);
  PangoRectangle logical{};
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  width = PANGO_PIXELS(logical.width);
  height = PANGO_PIXELS(logical.height);
}

// Without a style record the previous style stays in force. Slope and gap are clamped because the
// layout and the shapes do arithmetic with them unchecked.
void CBookmark::UpdateBookmarkStyle() {
  CFlipdoc* doc = m_View ? m_View->GetFlipdoc() : nullptr;
  CBookAttributes* book = doc ? doc->getBookAttribute() : nullptr;
  CBookmarkItem* item = book ? book->m_pBookmarkStyle : nullptr;
  if (!item) return;
  m_Style.autoSize = item->getAutoSize();
  m_Style.shape = item->getShape();
  m_Style.threeD = item->get3dEffect();
  m_Style.gradient = item->getGradEffect();
  m_Style.slope = std::clamp(item->getSlope(), 0, 20);
  m_Style.gap = std::clamp(item->getGap(), -20, 20);
}

void CBookmark::UpdateBookmarkList() {
  // Also drops the pictures and the remembered layout input, which forces the next
  // UpdateBookmarkPosition to run in full.
  ClearBookmarkList();
  CFlipdoc* doc = m_View ? m_View->GetFlipdoc() : nullptr;
  m_PageCount = doc ? doc->getNumPages() : 0;
  if (!m_View || m_PageCount <= 0) return;
  // Every bookmark the page walk meets is placed anew, wherever its content
  // sits in the tree; a content that spans pages gets one tab, at its first.
  m_View->ForEachBookmarkedPage([](int, IContent*, CPageBookmark* mark) {
    // -1 marks a bookmark as not yet met; the second walk relies on it to skip repeats, so this
    // pass must finish first.
    mark->setPageNumber(-1);
    return true;
  });
  m_View->ForEachBookmarkedPage([this](int page, IContent*, CPageBookmark* mark) {
    if (mark->getPageNumber() != -1) return true;
    mark->setPageNumber(page);
    auto copy = std::make_unique<CPageBookmark>(mark);
    copy->setPageNumber(page);
    const long length = copy->getText().GetLength();
    // Very short texts get two spaces at each end so the tab is not too stubby: "ab" is measured
    // and drawn as six characters. The padding is set on the copy.
    if (length >= 1 && length <= 3) {
      PPx::CFString padded("  ");
      padded.AppendString(copy->getText());
      padded.AppendString("  ");
      copy->setText(padded);
    }
    int w = 0, h = 0;
    GetTextExtent(FirstChars(copy->getText(), kMeasuredChars), w, h);
    // Pushed together with the list entry; the layout pairs widths and pages by index.
    m_TextWidths.push_back(w);
    m_List.push_back(std::move(copy));
    return true;
  });
}

// Needs a view; UpdateBookmark checks for one before coming here.
TabLayoutInput CBookmark::LayoutInput() const {
  TabLayoutInput in;
  in.leftPage = m_View->getLeftPageNo();
  in.rightPage = m_View->getRightPageNo();
  in.pageCount = m_PageCount;
  in.standard = m_View->getStandardDirection();
  in.maxThickness = m_MaxThickness;
  const CCustomFlipview::Geometry& g = m_View->getGeometry();
  CFlipGL* gl = m_View->getFlipGL();
  in.spineX = gl ? gl->GetXc() : g.spineX;
  in.pageWidth = g.pageWidth;
  in.pageBottom = g.pageBottom;
  in.pageHeight = g.pageHeight;
  in.slope = m_Style.slope;
  in.gap = m_Style.gap;
  in.autoSize = m_Style.autoSize;
  return in;
}

void CBookmark::UpdateBookmarkPosition() {
  // The layout is a function of the input and the list alone: while neither
  // changes (every redraw of the same spread), the tabs stay where they are.
  const TabLayoutInput input = LayoutInput();
  if (m_LaidOut && *m_LaidOut == input) return;
  std::vector<int> pages;
  pages.reserve(m_List.size());
  for (const auto& tab : m_List) pages.push_back(tab->getPageNumber());
  // Text widths change only with the list; they were measured with it.
  TabLayout layout = LayoutBookmarkTabs(input, pages, m_TextWidths);
  m_LeftThickness = layout.leftThickness;
  m_RightThickness = layout.rightThickness;
  // Only stores the thickness. A control's hit rectangle takes it up at its next Activate.
  m_Left->SetThickness(m_LeftThickness);
  m_Right->SetThickness(m_RightThickness);
  for (std::size_t i = 0; i < m_List.size(); ++i) m_List[i]->setRect(layout.tabs[i].rect);
  m_Places = std::move(layout.tabs);
  m_LaidOut = input;
}

void CBookmark::UpdateBookmark() {
  if (!m_View) return;
  if (m_Refresh) {
    UpdateBookmarkStyle();
    UpdateBookmarkList();
    m_Refresh = false;
  }
  UpdateBookmarkPosition();
}

// Caps the stack at 14 or 0.6 of the inset's share of the view width, whichever is less: width
// 1000 and side 0.0125 give 7.5, so 7. No refresh flag is needed, since the value is part of the
// layout input.
void CBookmark::ChangeSize(int viewWidth, CBookInset* inset) {
  const double side = inset ? inset->getSide() : 0.0;
  m_MaxThickness = std::min(14, int(std::floor(viewWidth * (side * 0.6))));
}

CPageBookmark* CBookmark::GetTab(int index) const {
  return index >= 0 && index < GetCount() ? m_List[std::size_t(index)].get() : nullptr;
}

bool CBookmark::IsTabOnLeft(int index) const {
  return index >= 0 && index < int(m_Places.size()) && m_Places[std::size_t(index)].left;
}

bool CBookmark::IsTabCurrent(int index) const {
  return index >= 0 && index < int(m_Places.size()) && m_Places[std::size_t(index)].current;
}

void CBookmark::Draw(bool currentOnly) {
  CFlipGL* gl = m_View ? m_View->getFlipGL() : nullptr;
  CImage* buffer = gl ? gl->getCurrentBuffer() : nullptr;
  cairo_surface_t* surface = buffer ? buffer->GetMacGWorld()->surface : nullptr;
  // m_Places outlives a cleared list until the next layout, so the sizes are compared before
  // indexing one by the other.
  if (!surface || m_List.empty() || m_Places.size() != m_List.size()) return;
  // Cairo asks for a flush before a surface's pixels are touched directly and a dirty mark
  // afterwards.
  cairo_surface_flush(surface);
  const int shift = gl->getOvershootSize();
  const bool D = m_View->getStandardDirection();
  const int count = GetCount();
  // Each side from its deepest tab towards the spread shown, so that the
  // nearer tabs lie on top.
  auto drawSide = [&](bool left) {
    // In standard order the left side's tabs sit at the head of the list with the deepest first;
    // the right side's deepest is at the tail. The other page order swaps this.
    const bool fromHead = left == D;
    for (int k = 0; k < count; ++k) {
      const int i = fromHead ? k : count - 1 - k;
      if (m_Places[std::size_t(i)].left != left) break;
      if (m_Places[std::size_t(i)].current != currentOnly) continue;
      const Rect r = m_List[std::size_t(i)]->getRect();
      const TabPicture* picture = TabImage(i, r, left, currentOnly);
      if (!picture) continue;
      // The overshoot shift applies to painting only; the stored rectangles stay unshifted for hit
      // tests.
      picture->PaintOnto(surface, r.left, r.top + shift);
    }
  };
  drawSide(true);
  drawSide(false);
  cairo_surface_mark_dirty(surface);
  lt::gfx::RGBForeColor(RGBColor{0, 0, 0});
}

const TabPicture* CBookmark::TabImage(int index, const Rect& rect, bool left, bool current) {
  if (m_Images.size() != m_List.size()) m_Images.resize(m_List.size());
  Picture& p = m_Images[std::size_t(index)];
  // The shape covers its rectangle's edges: one more column and row.
  const int width = rect.right - rect.left + 1, height = rect.bottom - rect.top + 1;
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return nullptr;
  // Text, colour and style are not compared: they change only in a rebuild, which empties
  // m_Images.
  if (p.picture && p.width == width && p.height == height && p.left == left && p.current == current)
    return p.picture.get();
  // Dropped before the new surface is made, so a failure leaves no outdated picture and the next
  // redraw tries again.
  p.picture.reset();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  CPageBookmark* tab = m_List[std::size_t(index)].get();
  const Rect local{0, 0, S16(height - 1), S16(width - 1)};
  (left ? m_Left : m_Right)
      ->Draw(cr, left, current, local, tab->getText(), tab->getColor(), m_Style);
  cairo_destroy(cr);
  p.picture = std::make_unique<TabPicture>(surface);
  p.width = width;
  p.height = height;
  p.left = left;
  p.current = current;
  return p.picture.get();
}

// Walks from the deepest tab and keeps the last one not past the shown page. For pages 2, 6, 15,
// 40 and spread 10/11 in standard order, left gives index 1 and right index 2.
int CBookmark::GetTopBookmark(bool left) const {
  if (!m_View) return -1;
  const int C = left ? m_View->getLeftPageNo() : m_View->getRightPageNo();
  const bool fromHead = left == m_View->getStandardDirection();
  const int count = GetCount();
  int nearest = -1;
  for (int k = 0; k < count; ++k) {
    const int i = fromHead ? k : count - 1 - k;
    const int page = m_List[std::size_t(i)]->getPageNumber();
    if (page != C && (fromHead ? page > C : page < C)) break;
    nearest = i;
  }
  return nearest;
}

// Runs opposite to the painting order, so where tabs overlap the topmost is found first. In the
// example above, left yields 1, 0 and right 2, 3.
std::vector<int> CBookmark::HitOrder(bool left) const {
  std::vector<int> order;
  const int nearest = GetTopBookmark(left);
  if (nearest < 0 || m_Places.size() != m_List.size()) return order;
  // Towards the head for the left side in reading order and the right side
  // in the other, else towards the tail.
  const int step = left == m_View->getStandardDirection() ? -1 : 1;
  for (int i = nearest; i >= 0 && i < GetCount(); i += step) {
    if (m_Places[std::size_t(i)].left != left) break;
    order.push_back(i);
  }
  return order;
}

// Tests the tabs' own rectangles, not the control's band; page is left untouched on a miss.
bool CBookmark::IsInBooksmarkCtrl(CGPoint point, bool left, int& page) {
  return (left ? m_Left : m_Right)->IsPointOnBookmark(point, page);
}

void CBookmark::Activate(bool left, bool right) {
  if (left) m_Left->Activate(true);
  if (right) m_Right->Activate(true);
}

// First picks the edge whose band holds the point, then lets that control look for a tab. The
// control answers through m_Hover, so it must be cleared before the call.
bool CBookmark::DoMouseMove(Point point, int& page) {
  page = -1;
  m_CtrlUnderMouse = nullptr;
  if (m_Right->Contains(point))
    m_CtrlUnderMouse = m_Right.get();
  else if (m_Left->Contains(point))
    m_CtrlUnderMouse = m_Left.get();
  if (!m_CtrlUnderMouse) {
    m_Hover = false;
    return false;
  }
  m_Hover = false;
  CGPoint p{double(point.h), double(point.v)};
  m_CtrlUnderMouse->MouseMove(p);
  if (m_Hover) page = m_CtrlUnderMouse->GetPageUnderMouse();
  return m_Hover;
}

// ---------------------------------------------------------------- one edge

CBookmarkCtrl::CBookmarkCtrl(CBookmark* owner, CCustomFlipview* view, bool left)
    : m_Owner(owner), m_View(view), m_Left(left) {}

// The band runs from the page's outer edge across the stack plus one tab width: thickness 21 and a
// right page ending at 800 give 800 to 843. Call it after a layout or geometry change, or hover
// tests use the old band.
void CBookmarkCtrl::Activate(bool on) {
  if (!on || !m_View) return;
  const CCustomFlipview::Geometry& g = m_View->getGeometry();
  const int top = g.pageBottom - g.pageHeight;
  const int bottom = top + g.pageHeight;
  int left, right;
  if (m_Left) {
    right = g.leftPage.left;
    left = std::max(0, right - m_Thickness - kTabWidth);
  } else {
    left = g.rightPage.right;
    right = left + m_Thickness + kTabWidth;
  }
  m_Rect = Rect{S16(top), S16(left), S16(bottom), S16(right)};
}

bool CBookmarkCtrl::Contains(Point p) const {
  return p.h >= m_Rect.left && p.h <= m_Rect.right && p.v >= m_Rect.top && p.v <= m_Rect.bottom;
}

bool CBookmarkCtrl::IsPointOnBookmark(CGPoint p, int& page) {
  for (int i : m_Owner->HitOrder(m_Left)) {
    const Rect& r = m_Owner->m_List[std::size_t(i)]->getRect();
    // Both edges count as inside, matching the extra column and row in the tab's picture.
    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) {
      page = m_Owner->m_List[std::size_t(i)]->getPageNumber();
      return true;
    }
  }
  return false;
}

// Repeats the hit walk by page number to reach the tab itself, since IsPointOnBookmark hands back
// only its page.
void CBookmarkCtrl::MouseMove(CGPoint& point) {
  m_PageUnderMouse = -1;
  int page = -1;
  if (!IsPointOnBookmark(point, page)) {
    m_Owner->m_Hover = false;
    return;
  }
  for (int i : m_Owner->HitOrder(m_Left)) {
    CPageBookmark* tab = m_Owner->m_List[std::size_t(i)].get();
    if (tab->getPageNumber() != page) continue;
    if (m_View) m_View->ShowToolTip(tab->getText());
    break;
  }
  m_PageUnderMouse = page;
  m_Owner->m_Hover = true;
}
