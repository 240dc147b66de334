// The book view's mouse: the hold regions at the book's outer corners, clicks
// with and without flips running, the held page steered by mouse moves, the
// cursor feedback of the idle tick, the contextual-menu id, and the zoom and
// preview of a facing page.
#include <cmath>
#include <string>
#include <utility>

#include "viewer/core/FileInfo.h"
#include "viewer/core/Paths.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/flip/ZoomRequests.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/pages/PluginPageWidget.h"

namespace {

int Trunc(double v) { return static_cast<int>(std::trunc(v)); }

// Keyboard modifiers of mouse events: the control key and the command key.
constexpr std::uint32_t kControlKeyBit = 0x1000;
constexpr std::uint32_t kCommandKeyBit = 0x0100;
constexpr int kSeparateSpeed = 400;

// Named cursors standing for the cursor resources of the book's edges.
const char* CursorName(int id) {
  switch (id) {
    case 135:
      return "w-resize";  // the left page-stack edge
    case 136:
      return "e-resize";  // the right page-stack edge
    case 141:
      return "pointer";  // a bookmark tab
    case 137:
      return "sw-resize";  // grab on the left
    case 138:
      return "se-resize";  // grab on the right
    default:
      return nullptr;
  }
}

bool IsCenterfold(CPageWidget* widget) {
  CPage* page = widget ? widget->getPage() : nullptr;
  IContent* content = page ? page->getContent() : nullptr;
  IContentAttribute* attributes = content ? content->Attribute() : nullptr;
  return attributes && attributes->getCenterfold();
}

// QuickDraw's PtInRect: right and bottom edges excluded.
bool PtInRect(int x, int y, const Rect& r) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// A page that can be zoomed, or that has a preview to show instead.
bool Zoomable(IContent* content) {
  if (!content || content->getType().GetUtf8() != "ContentUrl") return false;
  auto* url = dynamic_cast<IContentUrl*>(content);
  const std::string text = url ? url->GetUrl().GetUtf8() : std::string();
  const std::size_t dot = text.rfind('.');
  std::string ext = dot == std::string::npos ? std::string() : text.substr(dot);
  if (ext.find('/') != std::string::npos) ext.clear();
  if (ext != ".html" && ext != ".htm") return true;
  auto* attributes = dynamic_cast<CContentAttributes*>(content->Attribute());
  return attributes && attributes->canPreview();
}

GdkDevice* Pointer(GtkWidget* widget) {
  GdkDisplay* display = widget ? gtk_widget_get_display(widget) : gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  return seat ? gdk_seat_get_pointer(seat) : nullptr;
}

// The pointer relative to a widget's toplevel window and relative to the
// widget; false when either is unknown.
bool PointerOver(GtkWidget* widget, int* tx, int* ty, int* tw, int* th, int* vx, int* vy) {
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  GdkDevice* pointer = Pointer(widget);
  if (!top || !pointer || !gtk_widget_get_realized(widget) || !gtk_widget_get_realized(top))
    return false;
  GdkWindow* topWindow = gtk_widget_get_window(top);
  GdkWindow* own = gtk_widget_get_window(widget);
  if (!topWindow || !own) return false;
  gdk_window_get_device_position(topWindow, pointer, tx, ty, nullptr);
  *tw = gdk_window_get_width(topWindow);
  *th = gdk_window_get_height(topWindow);
  gdk_window_get_device_position(own, pointer, vx, vy, nullptr);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- hold regions

int CCustomFlipview::HoldRegionSize() const {
  // round(0.05 x height), halves away from zero; height / 20 is exact at .5.
  return static_cast<int>(std::lround(m_Geometry.pageHeight / 20.0));
}

bool CCustomFlipview::ClickRegion(int x, int y) const {
  // Each triangle as a region of pixels: the pixel at (x, y) belongs to it
  // when its centre lies inside. In half pixels from the corner's legs:
  // dx, dy > 0 and dx + dy < 2d.
  const Rect& b = m_Geometry.book;
  const int d2 = 2 * HoldRegionSize();
  const int fromLeft = 2 * (x - b.left) + 1, fromRight = 2 * (b.right - x) - 1;
  const int fromTop = 2 * (y - b.top) + 1, fromBottom = 2 * (b.bottom - y) - 1;
  auto in = [d2](int dx, int dy) { return dx > 0 && dy > 0 && dx + dy < d2; };
  return !(in(fromLeft, fromBottom) || in(fromLeft, fromTop) || in(fromRight, fromTop) ||
           in(fromRight, fromBottom));
}

bool CCustomFlipview::IsInHoldRegion(CGPoint p) const {
  return !ClickRegion(Trunc(p.x), Trunc(p.y));
}

bool CCustomFlipview::IsLeftHoldRegionForCenterFold(int x, int y) const {
  const Rect& b = m_Geometry.book;
  const int d2 = 2 * HoldRegionSize();
  const int fromLeft = 2 * (x - b.left) + 1;
  const int fromTop = 2 * (y - b.top) + 1, fromBottom = 2 * (b.bottom - y) - 1;
  auto in = [d2](int dx, int dy) { return dx > 0 && dy > 0 && dx + dy < d2; };
  return in(fromLeft, fromBottom) || in(fromLeft, fromTop);
}

bool CCustomFlipview::PointInLeftPage(CGPoint p) const {
  const Rect& r = m_Geometry.leftPage;
  return m_bLPagePresent && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

bool CCustomFlipview::PointInRightPage(CGPoint p) const {
  const Rect& r = m_Geometry.rightPage;
  return m_bRPagePresent && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

int CCustomFlipview::LocationCode(CGPoint p) {
  if (p.x <= 0 || p.y <= 0) return 0;
  int code = PointInLeftPage(p) ? 1 : PointInRightPage(p) ? -1 : 0;
  IContent *left = nullptr, *right = nullptr;
  GetFacePageContents(left, right);
  auto centerfold = [](IContent* c) {
    return c && c->Attribute() && c->Attribute()->getCenterfold();
  };
  if (left && !right && centerfold(left) && code == -1) code = 1;
  if (right && !left && centerfold(right) && code == 1) code = -1;
  if (code == 0) code = PointInLeftBookmark(p) ? 2 : PointInRightBookmark(p) ? -2 : 0;
  return code;
}

bool CCustomFlipview::LetGoOfHeldPage() {
  CFlipAnimator* animator = GetAnimator();
  if (!animator || !animator->getHoldingFlip()) return false;
  animator->LetGoOfHeldFlips(kSeparateSpeed);
  animator->Resume();
  return true;
}

// ---------------------------------------------------------------- clicks

void CCustomFlipview::ActivateClick(PPx::SysCarbonEvent&, CGPoint& point) {
  if (!m_bMouseClickEnabled || !PointInPages(point)) return;
  m_MouseDownX = Trunc(point.x);
  m_MouseDownY = Trunc(point.y);
  const bool right = m_MouseDownX >= m_Geometry.spineX;
  const ESide side = right ? eRightSide : eLeftSide;
  if (ClickRegion(m_MouseDownX, m_MouseDownY)) {
    FlipOnePage(side, m_MouseDownY, false);
    return;
  }
  // The page is grabbed; the pointer moves a third of a page towards the
  // spine, where the held page's edge will be.
  FlipOnePage(side, -1, true);
  const Point origin = CFlipForm::ScreenOrigin(this);
  const int shift = m_Geometry.pageWidth / 3;
  WarpMouseCursor(origin.h + m_MouseDownX + (right ? -shift : shift), origin.v + m_MouseDownY);
}

void CCustomFlipview::WarpMouseCursor(int x, int y) {
  GtkWidget* widget = GetSysView();
  GdkDevice* pointer = Pointer(widget);
  if (!widget || !pointer || !gtk_widget_get_realized(widget)) return;
  gdk_device_warp(pointer, gtk_widget_get_screen(widget), x, y);
}

void CCustomFlipview::InactivateClick(PPx::SysCarbonEvent& event, CGPoint& point) {
  if (!m_bMouseClickEnabled || !PointInPages(point)) return;
  CFlipAnimator* animator = GetAnimator();
  if (!animator) return;
  animator->Resume();
  const int x = Trunc(point.x), y = Trunc(point.y);
  const bool right = x >= m_Geometry.spineX;
  std::uint32_t modifiers = 0;
  std::uint16_t button = 0;
  GetMouseEventParameter(event, modifiers, button);
  const bool keys = (modifiers & (kControlKeyBit | kCommandKeyBit)) != 0;
  if (animator->getHoldingFlip()) {
    if (button == 1 && !keys) {
      // A turn is added only once the held page is let go.
      const EFlipDir dir = animator->DetermineAllFlipDir();
      if (!right && dir == eFlipToLeft) {
        LetGoOfHeldPage();
        FlipOnePage(eRightSide, y, false);
      } else if (right && dir == eFlipToRight) {
        LetGoOfHeldPage();
        FlipOnePage(eLeftSide, y, false);
      }
    } else if (button == 2 || keys) {
      animator->PostInteractiveCommand(CFlipAnimator::kCmdSeparate, right ? 0 : 1, kSeparateSpeed);
    }
    return;
  }
  if (button != 1) return;
  const EFlipDir wanted = right ? eFlipToLeft : eFlipToRight;
  if (animator->DetermineAllFlipDir() == wanted)
    FlipOnePage(right ? eRightSide : eLeftSide, y, false);
  else
    animator->SplitFlips(x - m_Geometry.spineX);  // at once, as for a key
}

void CCustomFlipview::InactivateMouseMove(CGPoint& point) {
  CFlipAnimator* animator = GetAnimator();
  if (!animator) return;
  animator->PostInteractiveCommand(CFlipAnimator::kCmdMouseMoved, Trunc(point.x), Trunc(point.y));
  animator->Resume();
}

void CCustomFlipview::SetMouseFixedLocation(int page, IContent* content) {
  CPageWidget* lw = m_Observer ? m_Observer->getLWidget() : nullptr;
  CPageWidget* rw = m_Observer ? m_Observer->getRWidget() : nullptr;
  auto firstOf = [](CPageWidget* w) {
    CPage* p = w ? w->getPage() : nullptr;
    IContent* c = p ? p->getContent() : nullptr;
    return c ? c->getAuxData() : -1;
  };
  const int leftFirst = firstOf(lw), rightFirst = firstOf(rw);
  const int target = content ? content->getAuxData() : page;
  if (leftFirst <= target && target <= rightFirst) return;
  const bool onward = m_bStandardDirection ? target >= leftFirst : target < leftFirst;
  m_MouseDownX = m_Geometry.spineX + (onward ? 1 : -1);
}

void CCustomFlipview::CheckPageZoomingAvaliability(bool& left, bool& right) {
  IContent *l = nullptr, *r = nullptr;
  GetFacePageContents(l, r);
  left = Zoomable(l);
  right = Zoomable(r);
}

// ---------------------------------------------------------------- cursor

void CCustomFlipview::SetViewCursor(int id) {
  GtkWidget* widget = GetSysView();
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return;
  const char* name = CursorName(id);
  GdkCursor* cursor =
      name ? gdk_cursor_new_from_name(gdk_window_get_display(window), name) : nullptr;
  // A missing cursor leaves the current one (the arrow is the window's own).
  if (name && !cursor) return;
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

void CCustomFlipview::DoTimer() {
  Remove();  // one update; the next event asks again
  const bool forced = std::exchange(m_HoverForced, false);
  GtkWidget* widget = GetSysView();
  GtkWidget* top = widget ? gtk_widget_get_toplevel(widget) : nullptr;
  HoverPlace place;
  place.active = top && GTK_IS_WINDOW(top) && gtk_window_is_active(GTK_WINDOW(top));
  int tx = 0, ty = 0, tw = 0, th = 0, vx = 0, vy = 0;
  const bool known = place.active && PointerOver(widget, &tx, &ty, &tw, &th, &vx, &vy);
  if (known) {
    place.inside = tx >= 0 && ty >= 0 && tx <= tw && ty <= th;
    place.x = vx;
    place.y = vy;
  }
  if (!forced && m_HoverPlace == place) return;
  m_HoverPlace = place;
  // A window in the background or a pointer outside it ends any hover.
  if (!known) return LeaveFacingWidgets(nullptr);
  if (!place.inside) {
    SetViewCursor(0);
    LeaveFacingWidgets(nullptr);
    return;
  }
  UpdateCursor(CGPoint{double(vx), double(vy)});
}

void CCustomFlipview::LeaveFacingWidgets(CPageWidget* under) {
  if (!m_Observer) return;
  for (CPageWidget* widget : {m_Observer->getLWidget(), m_Observer->getRWidget()})
    if (widget && widget != under) widget->MouseLeave();
}

void CCustomFlipview::UpdateCursor(CGPoint point) {
  // The widget the pointer's cursor was handed to keeps its hover; every
  // other facing widget loses its own.
  LeaveFacingWidgets(CursorAt(point));
}

CPageWidget* CCustomFlipview::CursorAt(CGPoint point) {
  if (!PointInPages(point) && !(m_Booksleeve && m_Booksleeve->IsInBooksleeveCtrl(point))) {
    SetViewCursor(0);
    return nullptr;
  }
  const int x = Trunc(point.x), y = Trunc(point.y);
  CPageWidget* under = nullptr;
  auto onSide = [&](CPageWidget* widget, bool present, const Rect& pageRect, int holdCursor) {
    if (!widget || !present) return false;
    const bool centerfold = IsCenterfold(widget);
    if (!PtInRect(x, y, centerfold ? m_Geometry.book : pageRect)) return false;
    if (ClickRegion(x, y)) {
      if (InHoldRegion) SetViewCursor(0);
      InHoldRegion = false;
      CGRect frame{};
      widget->GetFrame(frame);
      widget->SetWidgetCursor(CGPoint{point.x - frame.origin.x, point.y - frame.origin.y});
      under = widget;
    } else {
      SetViewCursor(centerfold ? (IsLeftHoldRegionForCenterFold(x, y) ? 137 : 138) : holdCursor);
      InHoldRegion = true;
    }
    return true;
  };
  if (m_Observer && onSide(m_Observer->getLWidget(), m_bLPagePresent, m_Geometry.leftPage, 137))
    return under;
  if (m_Observer && onSide(m_Observer->getRWidget(), m_bRPagePresent, m_Geometry.rightPage, 138))
    return under;
  if (m_Booksleeve && m_Booksleeve->IsInHoldRegion(point))
    m_Booksleeve->SetHoldCursor(point);
  else if (m_Booksleeve && m_Booksleeve->IsInBooksleeveCtrl(point))
    m_Booksleeve->SetWidgetCursor(point);
  else
    SetViewCursor(0);
  return nullptr;
}

short CCustomFlipview::getMenuID(CGPoint) {
  // The pointer now, not the point handed in.
  int tx = 0, ty = 0, tw = 0, th = 0, vx = 0, vy = 0;
  if (!PointerOver(GetSysView(), &tx, &ty, &tw, &th, &vx, &vy)) return -1;
  return MenuIDAt(tx >= 0 && ty >= 0 && tx <= tw && ty <= th, CGPoint{double(vx), double(vy)});
}

short CCustomFlipview::MenuIDAt(bool inWindow, CGPoint point) const {
  if (!inWindow) return -1;
  return PointInPages(point) && m_bLPagePresent && m_bRPagePresent ? 302 : 300;
}

// ---------------------------------------------------------------- zoom and preview

namespace {

// Whether the address names a PDF file: its last ".pdf" (any case) ends it
// or is followed by a query.
bool NamesPdf(const std::string& address) {
  std::string lower = address;
  for (char& c : lower) c = static_cast<char>(g_ascii_tolower(c));
  const std::size_t at = lower.rfind(".pdf");
  if (at == std::string::npos) return false;
  const std::size_t end = at + 4;
  return end == lower.size() || lower[end] == '?';
}

}  // namespace

void CCustomFlipview::ZoomObject(CGPoint p) {
  CPageWidget* widget = nullptr;
  if (PointInLeftPage(p))
    widget = m_Observer ? m_Observer->getLWidget() : nullptr;
  else if (PointInRightPage(p))
    widget = m_Observer ? m_Observer->getRWidget() : nullptr;
  IZoomRequests* zoom = IZoomRequests::Get();
  if (!widget || !zoom) return;
  CGRect frame{};
  widget->GetFrame(frame);
  CGPoint point{p.x - frame.origin.x, p.y - frame.origin.y};
  zoom->ZoomWidget(GetOwnerWindow(), widget, false, &point);
}

void CCustomFlipview::PreviewThePage(CPageWidget* widget) {
  IZoomRequests* zoom = IZoomRequests::Get();
  if (!widget || !zoom) return;
  WindowRef window = GetOwnerWindow();
  CPage* page = widget->getPage();
  IContent* content = page ? page->getContent() : nullptr;
  auto* attributes = content ? dynamic_cast<CContentAttributes*>(content->Attribute()) : nullptr;
  if (!attributes || !attributes->canPreview()) {
    zoom->ZoomWidget(window, widget, true, nullptr);
    return;
  }
  CFAString preview = attributes->getPreview();
  PPx::CFString docbase;
  if (auto* plugin = dynamic_cast<CPluginPageWidget*>(widget)) {
    docbase = plugin->Docbase();
    preview = FormFullPath(docbase, preview);
  }
  if (!CFileInfo(preview).IsRemoteFile()) {
    const std::string path = preview.GetUtf8();
    preview = PPx::CFString::FromUtf8((path.rfind('/', 0) == 0 ? "file://" : "file:///") + path);
  }
  const PPx::CFString bookUrl = GetCurrentOpenBookUrl(window);
  const bool pdf = NamesPdf(preview.GetUtf8());
  const PPx::CFString url = preview.ConvertToInternetUrl();
  if (pdf)
    zoom->PreviewPDFLink(window, url, bookUrl);
  else
    zoom->PreviewWebPage(window, url, bookUrl, docbase);
}
