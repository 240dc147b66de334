/*
 * Provides the clickable strips at both sides of the open book, which turn to the page under the
 * pointer. Each CBooksleeveCtrl wraps an invisible widget that only receives input, and
 * CBooksleeve ties the two strips to the bookmark tabs and the overlay. Hit tests and cursor
 * updates go through the sleeve, which remembers the hover state, the hold state and the page
 * under the mouse; a click refreshes these before it acts on them. Strip events use coordinates
 * local to the strip, and the frame's origin is added to get those of the view.
 */
#include "viewer/tools/Booksleeve.h"

#include <algorithm>
#include <cmath>

#include "viewer/core/ToolTip.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/flip/Overlay.h"
#include "viewer/tools/Bookmark.h"

// ---------------------------------------------------------------- the input-only widget
//
// A widget without a window of its own, with an input-only window placed at
// the frame its control gives it. It asks for no size and sits at the
// origin of its container, so the container's size never depends on it; the
// frame is applied whatever allocation the container hands it.

namespace {

// The GtkWidget must stay the first member, because GObject and AsSleeve cast between the two
// pointer types.
struct SleeveWidget {
  GtkWidget parent;
  GdkWindow* input;
  GdkRectangle frame;
};

struct SleeveWidgetClass {
  GtkWidgetClass parent_class;
};

GType SleeveWidgetType();
SleeveWidget* AsSleeve(GtkWidget* w) { return reinterpret_cast<SleeveWidget*>(w); }

void SleeveRealize(GtkWidget* w) {
  SleeveWidget* self = AsSleeve(w);
  gtk_widget_set_realized(w, TRUE);
  GdkWindow* parent = gtk_widget_get_parent_window(w);
  // A widget without its own window uses its parent's and holds a reference to it, which the
  // default unrealize handler releases.
  gtk_widget_set_window(w, GDK_WINDOW(g_object_ref(parent)));
  GdkWindowAttr attrs{};
  attrs.x = self->frame.x;
  attrs.y = self->frame.y;
  // A GDK window needs at least one pixel each way, while the frame may be empty.
  attrs.width = std::max(1, self->frame.width);
  attrs.height = std::max(1, self->frame.height);
  attrs.wclass = GDK_INPUT_ONLY;
  attrs.window_type = GDK_WINDOW_CHILD;
  attrs.event_mask = gtk_widget_get_events(w) | GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                     GDK_POINTER_MOTION_MASK;
  self->input = gdk_window_new(parent, &attrs, GDK_WA_X | GDK_WA_Y);
  // Registration makes GDK events on the input window arrive at this widget.
  gtk_widget_register_window(w, self->input);
}

// The extra window is removed before the parent handler runs, since that one knows only about the
// shared window. The parent class is looked up from the instance's own class, which suits a type
// that nothing derives from.
void SleeveUnrealize(GtkWidget* w) {
  SleeveWidget* self = AsSleeve(w);
  if (self->input) {
    gtk_widget_unregister_window(w, self->input);
    gdk_window_destroy(self->input);
    self->input = nullptr;
  }
  GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(w)))->unrealize(w);
}

// The input window follows the mapped state, so an unmapped strip takes no clicks.
void SleeveMap(GtkWidget* w) {
  GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(w)))->map(w);
  if (AsSleeve(w)->input) gdk_window_show(AsSleeve(w)->input);
}

void SleeveUnmap(GtkWidget* w) {
  if (AsSleeve(w)->input) gdk_window_hide(AsSleeve(w)->input);
  GTK_WIDGET_CLASS(g_type_class_peek_parent(G_OBJECT_GET_CLASS(w)))->unmap(w);
}

void SleevePlace(GtkWidget* w) {
  SleeveWidget* self = AsSleeve(w);
  GtkAllocation a = self->frame;
  // GTK accepts an allocation only for a visible widget. The input window below is moved in either
  // case.
  if (gtk_widget_get_visible(w)) gtk_widget_set_allocation(w, &a);
  if (self->input)
    gdk_window_move_resize(self->input, a.x, a.y, std::max(1, a.width), std::max(1, a.height));
}

void SleeveSizeAllocate(GtkWidget* w, GtkAllocation*) { SleevePlace(w); }

void NoSize(GtkWidget*, int* minimum, int* natural) { *minimum = *natural = 0; }

gboolean NoDraw(GtkWidget*, cairo_t*) { return FALSE; }

// The type is registered once, on first use, as GObject does not allow the same name twice.
GType SleeveWidgetType() {
  static GType type = g_type_register_static_simple(
      GTK_TYPE_WIDGET, "LtSleeveWidget", sizeof(SleeveWidgetClass),
      [](gpointer klass, gpointer) {
        auto* wc = GTK_WIDGET_CLASS(klass);
        wc->realize = SleeveRealize;
        wc->unrealize = SleeveUnrealize;
        wc->map = SleeveMap;
        wc->unmap = SleeveUnmap;
        wc->size_allocate = SleeveSizeAllocate;
        wc->get_preferred_width = NoSize;
        wc->get_preferred_height = NoSize;
        wc->draw = NoDraw;
      },
      sizeof(SleeveWidget),
      [](GTypeInstance* instance, gpointer) {
        // Has to be set before the widget is realized, as it has no window of its own to draw in.
        gtk_widget_set_has_window(GTK_WIDGET(instance), FALSE);
        AsSleeve(GTK_WIDGET(instance))->input = nullptr;
        AsSleeve(GTK_WIDGET(instance))->frame = GdkRectangle{0, 0, 0, 0};
      },
      GTypeFlags(0));
  return type;
}

}  // namespace

// ---------------------------------------------------------------- one control

CBooksleeveCtrl::CBooksleeveCtrl(CCustomFlipview* view, CBooksleeve* sleeve, bool left)
    : m_View(view), m_Sleeve(sleeve), m_Left(left) {}

GtkWidget* CBooksleeveCtrl::CreateSysView() {
  GtkWidget* w = GTK_WIDGET(g_object_new(SleeveWidgetType(), nullptr));
  gtk_widget_add_events(w,
                        GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK);
  return w;
}

// Order matters here: the base class creates the widget and places it, then its size request and
// position are reset, and only then is the real frame applied.
void CBooksleeveCtrl::Initialize(PPx::View* superView, const CGRect& frame, bool visible,
                                 bool enabled, std::uint32_t features) {
  CView::Initialize(superView, frame, visible, enabled, features);
  GtkWidget* w = GetSysView();
  if (!w) return;
  // The container holds the widget at its origin, asking no size of it; the
  // frame lives in the widget.
  gtk_widget_set_size_request(w, -1, -1);
  if (GtkWidget* parent = gtk_widget_get_parent(w); parent && GTK_IS_FIXED(parent))
    gtk_fixed_move(GTK_FIXED(parent), w, 0, 0);
  // Drawing is off: the strip shows what the book view draws under it.
  g_signal_handlers_block_matched(w, G_SIGNAL_MATCH_ID, g_signal_lookup("draw", GTK_TYPE_WIDGET), 0,
                                  nullptr, nullptr, nullptr);
  SetFrame(frame);
}

// Keeps the exact frame for converting click positions and gives the widget a rounded one, with
// negative sizes cut to 0.
void CBooksleeveCtrl::SetFrame(const CGRect& frame) {
  m_Frame = frame;
  GtkWidget* w = GetSysView();
  if (!w) return;
  AsSleeve(w)->frame =
      GdkRectangle{int(std::lround(frame.origin.x)), int(std::lround(frame.origin.y)),
                   std::max(0, int(std::lround(frame.size.width))),
                   std::max(0, int(std::lround(frame.size.height)))};
  SleevePlace(w);
}

// Two pages make one leaf, rounded up, so 7 gives 4. The thickness grows with the leaves up to 14,
// which keeps the result between 22 and 36 for counts from 0 up.
int CBooksleeveCtrl::WidthForSheets(int sheets) {
  const int thickness = std::min(14, int(((sheets + 1) / 2) * CBookmark::ThicknessFactor));
  return thickness + 22;
}

void CBooksleeveCtrl::Activate(bool on) {
  if (!on || !m_View) {
    SetVisible(false);
    return;
  }
  const int L = m_View->getLeftPageNo(), R = m_View->getRightPageNo();
  const int N = m_View->getNumberOfPages();
  const bool D = m_View->getStandardDirection();
  // Counts the pages lying on this strip's side. With N = 100, L = 20 and R = 21, the standard
  // direction gives 20 on the left and 79 on the right; the other direction gives 80 and 21.
  const int sheets = m_Left ? (D ? L : N - L) : (D ? N - R : R);
  const int width = WidthForSheets(sheets);
  const CCustomFlipview::Geometry& g = m_View->getGeometry();
  int x, w;
  if (m_Left) {
    const int edge = g.leftPage.left;
    // The left strip ends at the page edge and is cut at the view's border: an edge at 20 and a
    // width of 30 give x = 0 and w = 20.
    x = std::max(0, edge - width);
    w = edge - x;
  } else {
    x = g.rightPage.right;
    w = width;
  }
  // Made visible before the frame is set, because SleevePlace skips the allocation of a hidden
  // widget.
  SetVisible(true);
  SetFrame(CGRectMake(x, g.pageBottom - g.pageHeight, w, g.pageHeight));
}

// Turns to the page under the click: a full flip normally, or a held turn in the hold region,
// after which the pointer is moved onto the page.
void CBooksleeveCtrl::MouseClick(PPx::SysCarbonEvent&, CGPoint& point) {
  if (!m_View || !m_Sleeve) return;
  const CGPoint p{point.x + m_Frame.origin.x, point.y + m_Frame.origin.y};
  // The click acts on what lies under it, even when no cursor tick has seen
  // the pointer there (a window not yet active, a click right after a move).
  if (m_Sleeve->IsInHoldRegion(p))
    m_Sleeve->SetHoldCursor(p);
  else if (m_Sleeve->IsInBooksleeveCtrl(p))
    m_Sleeve->SetWidgetCursor(p);
  const int page = m_Sleeve->GetPageUnderMouse();
  // -1 means that no page lies under the pointer, so the click does nothing.
  if (page == -1) return;
  if (!m_Sleeve->GetHoldFlag()) {
    m_View->SetMouseFixedLocation(page, nullptr);
    m_View->FlipToPage(page, 0, false, false);
    return;
  }
  m_View->SetMouseFixedLocation(page, nullptr);
  m_View->FlipToPage(page, -1, true, false);
  // The lifted page follows the pointer from inside the page.
  const Point origin = CFlipForm::ScreenOrigin(m_View);
  // A third of the page width, toward the book's middle: for a page 300 wide, the pointer moves
  // 100 to the right from the left strip and 100 to the left from the right one.
  const int shift = m_View->getGeometry().pageWidth / 3;
  WarpPointer(origin.h + int(p.x) + (m_Left ? shift : -shift), origin.v + int(p.y));
}

void CBooksleeveCtrl::WarpPointer(int x, int y) {
  GtkWidget* widget = GetSysView();
  // An unrealized widget is not on screen yet, so there is nothing to move the pointer for.
  if (!widget || !gtk_widget_get_realized(widget)) return;
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  // Displays that do not let programs move the pointer start the held turn
  // where the pointer is.
  if (pointer) gdk_device_warp(pointer, gtk_widget_get_screen(widget), x, y);
}

// Gives 304 over a bookmark tab on this strip's side and 300 elsewhere, also when there is no
// sleeve.
short CBooksleeveCtrl::getMenuID(CGPoint point) {
  if (!m_Sleeve) return 300;
  const CGPoint p{point.x + m_Frame.origin.x, point.y + m_Frame.origin.y};
  return m_Sleeve->IsInBooksmarkCtrl(p, m_Left) ? 304 : 300;
}

// ---------------------------------------------------------------- the sleeve

CBooksleeve::CBooksleeve(CCustomFlipview* view)
    : m_View(view),
      m_Left(new CBooksleeveCtrl(view, this, true)),
      m_Right(new CBooksleeveCtrl(view, this, false)) {}

CBooksleeve::~CBooksleeve() {
  delete m_Left;
  delete m_Right;
}

// Tabs of another class, or null, leave m_Bookmark null, and the methods that use it check for
// that.
void CBooksleeve::SetBookmark(IBookmarkTabs* tabs) { m_Bookmark = dynamic_cast<CBookmark*>(tabs); }

void CBooksleeve::Init() {
  if (!m_View) return;
  // These frames only serve for creation: the strips start hidden, and Activate computes the real
  // place before they are used.
  m_Left->Initialize(m_View, CGRectMake(0, 0, 30, 100), false, true, 0);
  m_Right->Initialize(m_View, CGRectMake(110, 0, 30, 100), false, true, 0);
}

// Switches strips, tabs and overlay together, so that none stays active on a side where the others
// are off.
void CBooksleeve::Activate(bool left, bool right) {
  m_Left->Activate(left);
  m_Right->Activate(right);
  if (m_Bookmark) m_Bookmark->Activate(left, right);
  if (m_Overlay) m_Overlay->Activate(left, right);
}

namespace {

// Drops the fractions and swaps the order, as Point takes the vertical value first: x = 12.7, y =
// 40.2 becomes {40, 12}.
Point Whole(CGPoint p) {
  return Point{static_cast<short>(std::trunc(p.y)), static_cast<short>(std::trunc(p.x))};
}

}  // namespace

bool CBooksleeve::IsInBooksleeveCtrl(CGPoint point) {
  if (!m_Overlay || !m_Bookmark) return false;
  const Point p = Whole(point);
  bool left = false;
  return m_Bookmark->Contain(p) || m_Overlay->Contain(p, left);
}

bool CBooksleeve::IsInBooksmarkCtrl(CGPoint point, bool left) {
  int page = -1;
  return m_Bookmark && m_Bookmark->IsInBooksmarkCtrl(point, left, page);
}

// Not a pure query: the answer is stored in m_Hold, so asking about a point also switches the hold
// state.
bool CBooksleeve::IsInHoldRegion(CGPoint point) {
  m_Hold = m_Overlay && m_Overlay->IsInHoldRegion(point);
  return m_Hold;
}

// Hides the tooltip only when the pointer has just left a hover area, not on every move outside.
// Callers must update m_Hover first, since it is compared with the value from the previous call.
void CBooksleeve::EndHover() {
  if (m_LastHover && !m_Hover)
    if (CToolTip* tip = CToolTip::getToolTip()) tip->Hide();
  m_LastHover = m_Hover;
}

void CBooksleeve::SetHoldCursor(CGPoint point) {
  if (!m_Overlay || !m_View) return;
  const Point p = Whole(point);
  int page = -1;
  m_Hover = m_Overlay->DoMouseMove(p, page);
  // Stored even without a hit, so that a page from an earlier position does not linger.
  m_PageUnderMouse = page;
  bool left = false;
  if (m_Hover && m_Overlay->Contain(p, left))
    m_View->SetViewCursor(left ? 137 : 138);
  else
    m_View->SetViewCursor(0);
  EndHover();
}

void CBooksleeve::SetWidgetCursor(CGPoint point) {
  if (!m_Bookmark || !m_Overlay || !m_View) return;
  const Point p = Whole(point);
  int page = -1;
  // Tabs are asked before the overlay, so where both lie under the pointer the tab's page wins.
  if (m_Bookmark->DoMouseMove(p, page)) {
    m_Hover = true;
    m_PageUnderMouse = page;
    m_View->SetViewCursor(141);
  } else {
    m_Hover = m_Overlay->DoMouseMove(p, page);
    m_PageUnderMouse = page;
    bool left = false;
    if (m_Hover && m_Overlay->Contain(p, left))
      m_View->SetViewCursor(left ? 135 : 136);
    else
      m_View->SetViewCursor(0);
  }
  EndHover();
}

// ---------------------------------------------------------------- registration

namespace {

// Each call returns a new object and keeps no pointer to it, so its lifetime is up to the caller.
class BookEdgeMaker : public IBookEdgeMaker {
 public:
  IBookmarkTabs* MakeBookmark(CCustomFlipview* view) override { return new CBookmark(view); }
  IBooksleeve* MakeBooksleeve(CCustomFlipview* view) override { return new CBooksleeve(view); }
};

}  // namespace

void BookEdgesInitialization() {
  static BookEdgeMaker maker;
  IBookEdgeMaker::Set(&maker);
}
