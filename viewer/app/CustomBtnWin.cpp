// CCustomBtnWin: building the bar, its skin cells, its presses, its drag and
// the glue that keeps a docked book window under it.
#include "viewer/app/CustomBtnWin.h"

#include <algorithm>
#include <string>

#include "platform/FileRead.h"
#include "platform/PictureDecode.h"
#include "platform/WindowSupport.h"
#include "platform/events/MouseEvents.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"

namespace {

// The buttons the bar can show, in the order they are placed: number, image
// name and the customisation's getter.
struct ButtonSpec {
  long number;
  const char* image;
  // Pointer to member, called on the book's customisation by SetupButtons. A null pointer skips
  // the call, and the button is placed whatever the customisation says.
  bool (CBookCustomization::*shown)() const;
};
// Row order is the order on the bar from left to right. Numbers must lie in 101 to 130, as
// GetButtonByID finds no control for others, and number - 94 is the event kind that DoMouseDown
// sends: 101 gives 7, 129 gives 35. A pair such as 101 and 102 shares one getter, so both halves
// come and go together.
constexpr ButtonSpec kButtons[] = {
    {101, "ZoomL", &CBookCustomization::getShowZoomBtn},
    {102, "ZoomR", &CBookCustomization::getShowZoomBtn},
    {103, "FlipL", &CBookCustomization::getShowFlipBtn},
    {104, "FlipR", &CBookCustomization::getShowFlipBtn},
    {107, "FlipToStart", &CBookCustomization::getShowFlipToCoverBtn},
    {108, "FlipToEnd", &CBookCustomization::getShowFlipToCoverBtn},
    {109, "Back", &CBookCustomization::getShowFlipReUnDoBtn},
    {111, "BookML", &CBookCustomization::getShowBookMarkBtn},
    {112, "BookMR", &CBookCustomization::getShowBookMarkBtn},
    {113, "PrintL", &CBookCustomization::getShowPrintBtn},
    {114, "PrintR", &CBookCustomization::getShowPrintBtn},
    {115, "Music", &CBookCustomization::getShowMusicBtn},
    {116, "FlipSnd", &CBookCustomization::getShowFlipSndBtn},
    {117, "Refresh", &CBookCustomization::getShowRefreshBtn},
    {118, "Find", &CBookCustomization::getShowFindBtn},
    {125, "Info", &CBookCustomization::getIButtonShow},
    {126, "Move", &CBookCustomization::getShowMoveBtn},
    {127, "Minimize", &CBookCustomization::getShowMinimizeBtn},
    {129, "Close", nullptr},  // always shown
};

// In seconds, so a drag or a docked pair is looked at up to 50 times a second.
constexpr double kTimerInterval = 0.02;

// Runs its body once per process. The rules are added for the whole screen, so one provider serves
// every bar; without them the theme's padding and minimum sizes would make buttons larger than the
// size SetupOneButton requests.
void InstallButtonStyle() {
  static bool done = false;
  if (done) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css,
                                  "button.lt-skin-button { padding: 0; margin: 0; border-width: 0;"
                                  " min-width: 0; min-height: 0; }",
                                  -1, nullptr);
  if (GdkScreen* screen = gdk_screen_get_default())
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen holds its own reference to the provider, so the one from gtk_css_provider_new is
  // dropped here.
  g_object_unref(css);
}

// The work area of the main screen.
GdkRectangle WorkArea() {
  // Stays all zero when there is no display or no monitor, so callers still get a usable, empty
  // rectangle.
  GdkRectangle area{0, 0, 0, 0};
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return area;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // GDK may name no primary monitor; the first one stands in for it.
  if (!monitor) monitor = gdk_display_get_monitor(display, 0);
  if (monitor) gdk_monitor_get_workarea(monitor, &area);
  return area;
}

// Looked up anew at each call, so no view pointer is kept in the bar. Null when the window has no
// main frame.
CCustomFlipview* FlipViewOf(WindowRef book) {
  CMainframe* main = CMainframe::FromWindow(book);
  return main ? main->GetFlipView() : nullptr;
}

// The content shown on one side; null when that side shows none.
IContent* SideContent(CCustomFlipview* view, bool left) {
  // Both start as null, so a side that the view leaves unset reads as showing no page.
  IContent* l = nullptr;
  IContent* r = nullptr;
  view->GetFacePageContents(l, r);
  return left ? l : r;
}

// Null content is allowed: dynamic_cast turns null into null. CanZoomPage and CanAddBookmark lean
// on this and use one test for both "no page" and "not a URL page".
CContentUrl* UrlContent(IContent* content) {
  auto* c = dynamic_cast<CContent*>(content);
  return c ? c->GetContentUrl() : nullptr;
}

}  // namespace

// Exceptions end here, so a caller has only a null result to check for.
CCustomBtnWin* CCustomBtnWin::GetANewWindow() {
  try {
    return PPx::Window::CreateFromDescription<CCustomBtnWin>("CCustomBtnWin");
  } catch (const std::exception& e) {
    g_warning("the button bar cannot be made: %s", e.what());
    return nullptr;
  }
}

// Prepares what SetupButtons and LoadButtonImage later count on: an image inside each button,
// blank cell numbers, and the handlers for presses and 'QLCB' events. No strip is loaded yet, as
// the book is not known at this point.
void CCustomBtnWin::FinishInit() {
  WindowRef window = GetSysWindow();
  InstallButtonStyle();
  lt::gfx::SetWindowEventTarget(window, this);
  for (int i = 0; i < kButtonCount; ++i) {
    GtkWidget* button = GetButtonByID(kFirstButton + i);
    if (!button) continue;
    // LoadButtonImage paints only into a GtkImage child, so each button gets an empty one up
    // front.
    GtkWidget* image = gtk_image_new();
    gtk_widget_show(image);
    gtk_container_add(GTK_CONTAINER(button), image);
    m_Cells[static_cast<std::size_t>(i)] = -1;
  }
  m_Press = gtk_gesture_multi_press_new(GTK_WIDGET(window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_Press), GDK_BUTTON_PRIMARY);
  // In the capture phase the gesture on the window sees a press before the button widgets do.
  // DoMouseDown then finds the button itself by its allocation.
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_Press), GTK_PHASE_CAPTURE);
  g_signal_connect(m_Press, "pressed", G_CALLBACK(OnPressed), this);
  std::vector<EventTypeSpec> kinds;
  for (std::uint32_t k = 1; k <= 13; ++k) kinds.push_back({kEventClassCustomBtn, k});
  InstallHandler(kinds,
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) { return HandleEvent(e); });
  // A click handed on by the book window (a press beside its pages), at a
  // point on the screen: a press of the bar's own at that place.
  InstallHandler({{kEventClassMouse, kEventMouseDown}},
                 [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) -> OSStatus {
                   // Turns the screen point into content coordinates by taking off the content's
                   // origin: a press at 500,300 with the origin at 480,290 becomes 20,10. Without
                   // a location or an origin the event is left to others.
                   CGPoint global{};
                   int x = 0, y = 0;
                   if (e.GetParameter(kEventParamMouseLocation, typeHIPoint, global) != noErr ||
                       !lt::gfx::GetWindowContentOrigin(GetSysWindow(), &x, &y))
                     return eventNotHandledErr;
                   return DoMouseDown(CGPoint{global.x - x, global.y - y});
                 });
}

// Stops what could still call into this object, then gives the book window back the toolbar and
// the resizing that SetupButtons took away.
CCustomBtnWin::~CCustomBtnWin() {
  RemoveTimer();
  if (m_Press) g_object_unref(m_Press);
  for (GdkPixbuf*& strip : m_Strips)
    if (strip) g_object_unref(strip), strip = nullptr;
  if (m_BookWindow && m_BookConfigure) g_signal_handler_disconnect(m_BookWindow, m_BookConfigure);
  // The book window is touched only while it still has its window object, since it may have closed
  // before the bar.
  if (m_BookWindow && PPx::Window::GetWindowObject(m_BookWindow)) {
    if (GtkToolbar* toolbar = GetWindowToolbar(m_BookWindow)) gtk_widget_show(GTK_WIDGET(toolbar));
    gtk_window_set_resizable(m_BookWindow, TRUE);
  }
  // Clears the pointer to this object that FinishInit stored with the window.
  if (WindowRef w = GetSysWindow()) lt::gfx::SetWindowEventTarget(w, nullptr);
}

void CCustomBtnWin::OnPressed(GtkGestureMultiPress*, gint, gdouble x, gdouble y, gpointer self) {
  static_cast<CCustomBtnWin*>(self)->DoMouseDown(CGPoint{x, y});
}

// Maps a control number to the name in the window description, which counts from 1: 101 is
// BevelButton1 and 126 is BevelButton26. A null result is normal, and the callers here test for
// it.
GtkWidget* CCustomBtnWin::GetButtonByID(long number) const {
  if (number < kFirstButton || number >= kFirstButton + kButtonCount) return nullptr;
  std::string key = "BevelButton" + std::to_string(number - kFirstButton + 1);
  PPx::Control* control = FindControl(key.c_str());
  return control ? control->GetSysView() : nullptr;
}

void CCustomBtnWin::SetButtonStatus(long number, bool enabled) {
  if (GtkWidget* button = GetButtonByID(number)) gtk_widget_set_sensitive(button, enabled);
}

// Answers -1 both for a blank button and for a number without a button.
int CCustomBtnWin::GetButtonCell(long number) const {
  if (!GetButtonByID(number)) return -1;
  return m_Cells[static_cast<std::size_t>(number - kFirstButton)];
}

// Cells are not square at two of the sizes: a 30 high strip has cells 28 wide, a 42 high one cells
// 40 wide. IsStripSize and LoadButtonImage both use this width, so the limit and the cutting
// agree.
int CCustomBtnWin::CellWidth(int stripHeight) {
  switch (stripHeight) {
    case 17:
      return 17;
    case 30:
      return 28;
    case 42:
      return 40;
    default:
      return stripHeight;  // square cells of the strip's height
  }
}

bool CCustomBtnWin::IsStripSize(int width, int height) {
  // The height picks the cell width, which sets the widest strip allowed: at 30 high that is 28
  // times kMaxSkinStripCells. A width of zero or a height outside the list is refused. A width
  // that is no whole number of cells passes, and LoadButtonImage trims the last cell.
  for (const int h : lt::gfx::kSkinStripHeights)
    if (height == h) return width > 0 && width <= lt::gfx::kMaxSkinStripCells * CellWidth(h);
  return false;
}

bool CCustomBtnWin::IsUsableStrip(const PPx::CFString& path) {
  int width = 0, height = 0;
  return lt::gfx::PictureFileSize(path.GetUtf8(), width, height) && IsStripSize(width, height);
}

PPx::CFString CCustomBtnWin::getImagePath(CBookCustomization* customisation,
                                          const PPx::CFString& name, const PPx::CFString& suffix) {
  // False asks for the book's own skin folder, true for the default one. Name and suffix are
  // appended directly, so the folder path has to end with its separator.
  PPx::CFString path = customisation->GetSkinsDir(false);
  path.AppendString(name).AppendString(suffix);
  // A strip of a size the bar has no cells for is refused: the default
  // skin's serves instead. (One that is no picture at all stays the book's
  // and leaves its button blank.)
  int width = 0, height = 0;
  if (!g_file_test(path.GetUtf8().c_str(), G_FILE_TEST_IS_REGULAR) ||
      (lt::gfx::PictureFileSize(path.GetUtf8(), width, height) && !IsStripSize(width, height))) {
    path = customisation->GetSkinsDir(true);
    path.AppendString(name).AppendString(suffix);
  }
  return path;
}

// Finds the button's slot, loads its strip on first use, then cuts out the cell for the state.
// Once a strip is cached, imagePath is no longer read, which is why HandleEvent can repaint
// without knowing the path. A failed load caches nothing, so a later call tries again.
void CCustomBtnWin::LoadButtonImage(GtkWidget* button, const PPx::CFString& imagePath,
                                    CustomBtnState state) {
  if (!button) return;
  long number = 0;
  // Searches back from widget to number, since strips and cells are stored by number.
  for (long n = kFirstButton; n < kFirstButton + kButtonCount && !number; ++n)
    if (GetButtonByID(n) == button) number = n;
  if (!number) return;
  std::size_t slot = static_cast<std::size_t>(number - kFirstButton);
  if (!m_Strips[slot]) {
    // The size its header declares is checked before any pixel is read.
    if (!IsUsableStrip(imagePath)) {
      g_debug("skin image %s: not a strip of 17, 30 or 42 pixels high",
              imagePath.GetUtf8().c_str());
      return;  // the button keeps its look and still works
    }
    GError* error = nullptr;
    // Only a regular file goes to the decoder; anything else leaves strip null and ends in the
    // debug message below.
    GdkPixbuf* strip = lt::io::IsRegularFile(imagePath.GetUtf8())
                           ? gdk_pixbuf_new_from_file(imagePath.GetUtf8().c_str(), &error)
                           : nullptr;
    // The decoded picture is measured again, as the header check above was a separate read of the
    // file. Every strip in m_Strips therefore has a valid size.
    if (strip && !IsStripSize(gdk_pixbuf_get_width(strip), gdk_pixbuf_get_height(strip))) {
      g_object_unref(strip);
      strip = nullptr;
    }
    if (!strip) {
      g_debug("skin image %s: %s", imagePath.GetUtf8().c_str(),
              error ? error->message : "unreadable");
      if (error) g_error_free(error);
      return;
    }
    m_Strips[slot] = strip;
  }
  GdkPixbuf* strip = m_Strips[slot];
  const int h = gdk_pixbuf_get_height(strip), width = gdk_pixbuf_get_width(strip);
  const int w = CellWidth(h);
  // The state's value is the cell's index in the strip. Off is 2, so in a 30 high strip its cell
  // starts at 2 * 28 = 56.
  const int left = static_cast<int>(state) * w;
  GtkWidget* image = gtk_bin_get_child(GTK_BIN(button));
  if (!image || !GTK_IS_IMAGE(image)) return;
  if (w <= 0 || left >= width) {
    // The strip has no such cell: a blank button.
    gtk_image_clear(GTK_IMAGE(image));
    m_Cells[slot] = -1;
    return;
  }
  // The sub-pixbuf shares the strip's pixels and must stay inside them, hence the min: with a
  // strip 70 wide, the cell at 56 is cut to 14 pixels.
  GdkPixbuf* cell = gdk_pixbuf_new_subpixbuf(strip, left, 0, std::min(w, width - left), h);
  gtk_image_set_from_pixbuf(GTK_IMAGE(image), cell);
  // The image widget keeps its own reference to the cell, so this one can go.
  g_object_unref(cell);
  m_Cells[slot] = static_cast<int>(state);
}

// Only the frame's size is used; the place comes from index. With a width of 28, index 2 puts the
// button at x = 56.
void CCustomBtnWin::SetupOneButton(long number, int index, const PPx::CFString& imagePath,
                                   CGRect frame) {
  GtkWidget* button = GetButtonByID(number);
  if (!button) return;
  const int w = static_cast<int>(frame.size.width), h = static_cast<int>(frame.size.height);
  GtkWidget* box = gtk_widget_get_parent(button);
  if (box && GTK_IS_FIXED(box)) gtk_fixed_move(GTK_FIXED(box), button, index * w, 0);
  gtk_widget_set_size_request(button, w, h);
  gtk_widget_show(button);
  LoadButtonImage(button, imagePath, kCustomBtnOn);
}

// Works in order: ties the bar to the book window, picks the button size, fills the row, sizes the
// bar, then chooses between floating and docked and places it. The place depends on the finished
// width, so the buttons have to be set up first.
void CCustomBtnWin::SetupButtons(CBookCustomization* customisation, WindowRef bookWindow) {
  if (!customisation || !bookWindow) return;
  // Has to be set before BookBounds and MoveBook are used below, as both work on this member.
  m_BookWindow = bookWindow;
  // As a transient of the book window the bar is kept above it by the window manager.
  gtk_window_set_transient_for(GetSysWindow(), bookWindow);
  if (GtkToolbar* toolbar = GetWindowToolbar(bookWindow)) gtk_widget_hide(GTK_WIDGET(toolbar));

  int H = 30, W = 28;
  PPx::CFString suffix;
  switch (customisation->getToolBarIcon()) {
    case 0:
      // The button is larger than its picture here: a 17 high strip has cells of 17 by 17, which
      // leaves four spare pixels each way.
      H = 21, W = 21, suffix = "Small.bmp";
      break;
    case 1:
      H = 30, W = 28, suffix = "Med.bmp";
      break;
    case 2:
      H = 42, W = 40, suffix = "Big.bmp";
      break;
    default:
      break;
  }
  // Kept for DoTimer, which needs the bar's height when a drag ends.
  m_ButtonHeight = H;
  const int B = 0;  // the bar has no frame: content and structure coincide

  CBookAttributes* book = nullptr;
  if (CMainframe* main = CMainframe::FromWindow(bookWindow))
    if (main->GetOpf() && main->GetOpf()->getFlipdoc())
      book = main->GetOpf()->getFlipdoc()->getBookAttribute();
  // Counts the buttons placed so far. It is also the next button's index, so a button that is left
  // out makes no gap in the row.
  int n = 0;
  for (const ButtonSpec& spec : kButtons) {
    if (spec.shown && !(customisation->*spec.shown)()) continue;
    SetupOneButton(spec.number, n, getImagePath(customisation, PPx::CFString(spec.image), suffix),
                   CGRectMake(0, 0, W, H));
    ++n;
    if ((spec.number == 115 || spec.number == 116) && CMainframe::FromWindow(bookWindow)) {
      // Without book attributes both sounds count as off.
      bool on = book && (spec.number == 115 ? book->m_BackgroundMusicOn : book->m_FlippingSound);
      SetButtonStatus(spec.number, on);
      // SetupOneButton has just painted the On cell and cached the strip, so this call only picks
      // the right cell from it.
      LoadButtonImage(GetButtonByID(spec.number), PPx::CFString(),
                      on ? kCustomBtnOn : kCustomBtnOff);
    }
  }
  // Ten buttons of 28 pixels make a bar 280 wide.
  const int width = W * n + B;
  if (GtkWidget* box = gtk_bin_get_child(GTK_BIN(GetSysWindow())))
    gtk_widget_set_size_request(box, W * n, H);
  gtk_window_resize(GetSysWindow(), width, H);

  const GdkRectangle area = WorkArea();
  const Rect bookBounds = BookBounds();
  // A docked bar wider than its book window would stick out beyond it, so such a bar floats even
  // when the customisation asks for docking.
  const bool tooWide = width > bookBounds.w;
  int x = 0, y = 0;
  if (customisation->getToolBarFloating() || tooWide) {
    m_Floating = true;
    const int code = customisation->getToolBarPosition();
    // The code packs a row and a column: rows 0, 1, 2 are top, bottom, middle, and columns 0, 1, 2
    // are right, centre, left. Code 5 gives row 1 and column 2, the bottom left corner.
    const int row = code / 3, column = code % 3;
    if (row == 0)
      y = area.y;
    else if (row == 1)
      y = area.y + area.height - H;
    else if (row == 2)
      y = area.y + (area.height - H) / 2;
    if (column == 0)
      x = area.x + area.width - width;
    else if (column == 1)
      x = area.x + (area.width - width) / 2;
    else if (column == 2)
      x = area.x;
    if (tooWide) gtk_window_set_resizable(bookWindow, FALSE);
  } else {
    m_Floating = false;
    // Tests whether the bar fits above the book window. If it would leave the work area at the top
    // or left, the bar takes the area's corner and the book window moves down instead.
    if (bookBounds.x < area.x || bookBounds.y - H < area.y) {
      x = area.x, y = area.y;
      // The book window goes below the bar, cut back to the work area.
      int bw = 0, bh = 0;
      gtk_window_get_size(bookWindow, &bw, &bh);
      // The bounds include the window frame while gtk_window_get_size does not; the difference is
      // the frame's share. With bounds 630 high and a size of 600 the frame takes 30, so an outer
      // height cut to 500 asks GTK for 470.
      const int frameW = std::max(0, bookBounds.w - bw), frameH = std::max(0, bookBounds.h - bh);
      const int outerW = std::min(bookBounds.w, area.x + area.width - area.x);
      const int outerH = std::min(bookBounds.h, area.y + area.height - (area.y + H));
      MoveBook(area.x, area.y + H);
      gtk_window_resize(bookWindow, std::max(1, outerW - frameW), std::max(1, outerH - frameH));
    } else {
      // There is room: the bar's bottom edge meets the book's top edge. A book at y = 200 with a
      // 30 high bar puts the bar at 170.
      x = bookBounds.x, y = bookBounds.y - H;
    }
    gtk_window_set_resizable(bookWindow, FALSE);
    // Either window moving calls for a look at the glue.
    auto dirty = +[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
      auto* me = static_cast<CCustomBtnWin*>(self);
      // Set before the timer starts, because a tick that finds the flag clear removes the timer.
      me->m_GlueDirty = true;
      me->InstallTimer();
      // FALSE lets GTK's own handling of the event go on.
      return FALSE;
    };
    // The stored ids keep a second SetupButtons call from connecting the handler twice.
    if (!m_BookConfigure)
      m_BookConfigure = g_signal_connect(bookWindow, "configure-event", G_CALLBACK(dirty), this);
    if (!m_BarConfigure)
      m_BarConfigure = g_signal_connect(GetSysWindow(), "configure-event", G_CALLBACK(dirty), this);
    // Makes the first tick check the pair, which also covers a window manager that placed either
    // window elsewhere than asked.
    m_GlueDirty = true;
    InstallTimer();
  }
  MoveBar(x, y);
}

CCustomBtnWin::Rect CCustomBtnWin::BarBounds() const {
  CGRect r = GetStructureBounds();
  return Rect{static_cast<int>(r.origin.x), static_cast<int>(r.origin.y),
              static_cast<int>(r.size.width), static_cast<int>(r.size.height)};
}

// Without a window object GTK's own position and size are used, which leave the frame out of the
// size. With no book window the result is all zero.
CCustomBtnWin::Rect CCustomBtnWin::BookBounds() const {
  PPx::Window* book = m_BookWindow ? PPx::Window::GetWindowObject(m_BookWindow) : nullptr;
  Rect r;
  if (book) {
    CGRect b = book->GetStructureBounds();
    r = Rect{static_cast<int>(b.origin.x), static_cast<int>(b.origin.y),
             static_cast<int>(b.size.width), static_cast<int>(b.size.height)};
  } else if (m_BookWindow) {
    gtk_window_get_position(m_BookWindow, &r.x, &r.y);
    gtk_window_get_size(m_BookWindow, &r.w, &r.h);
  }
  return r;
}

void CCustomBtnWin::MoveBar(int x, int y) { gtk_window_move(GetSysWindow(), x, y); }

void CCustomBtnWin::MoveBook(int x, int y) {
  if (m_BookWindow) gtk_window_move(m_BookWindow, x, y);
}

// ---- presses, the drag and the glue ----

OSStatus CCustomBtnWin::DoMouseDown(const CGPoint& where) {
  GtkWidget* hit = nullptr;
  long number = 0;
  for (long n = kFirstButton; n < kFirstButton + kButtonCount && !hit; ++n) {
    GtkWidget* button = GetButtonByID(n);
    if (!button || !gtk_widget_get_visible(button)) continue;
    GtkAllocation a;
    gtk_widget_get_allocation(button, &a);
    // Left and top edges belong to the button, right and bottom edges do not, so a press on the
    // border of two neighbours hits just one: with 28 wide buttons, x = 28 is the second.
    if (where.x >= a.x && where.x < a.x + a.width && where.y >= a.y && where.y < a.y + a.height)
      hit = button, number = n;
  }
  // A disabled button ignores the press, so SetButtonStatus decides what works as well as what
  // looks enabled.
  if (!hit || !gtk_widget_is_sensitive(hit)) return eventNotHandledErr;
  if (number == kMoveButton) {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int mx = 0, my = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &mx, &my);
    const Rect bar = BarBounds(), book = BookBounds();
    m_Dragging = true;
    // Offsets are stored y first, then x: entries 0 and 1 lead from the pointer to the bar, 2 and
    // 3 from the bar to the book. A bar at 100,50 grabbed at 110,60 stores -10,-10; when the
    // pointer reaches 210,160, DoTimer puts the bar at 200,150.
    m_DragOffsets[0] = static_cast<short>(bar.y - my);
    m_DragOffsets[1] = static_cast<short>(bar.x - mx);
    m_DragOffsets[2] = static_cast<short>(book.y - bar.y);
    m_DragOffsets[3] = static_cast<short>(book.x - bar.x);
    InstallTimer();
    return eventNotHandledErr;
  }
  const bool front = gtk_window_is_active(GetSysWindow());
  if (!front && number != 103 && number != 104) return eventNotHandledErr;
  PPx::EventTarget* target = m_BookWindow ? lt::gfx::GetWindowEventTarget(m_BookWindow) : nullptr;
  if (target) {
    PPx::SysCarbonEvent event(kEventClassMainframe, static_cast<std::uint32_t>(number - 94));
    target->SendEvent(event);
  }
  return eventNotHandledErr;
}

void CCustomBtnWin::InstallTimer() {
  // A running timer is left alone, so a stream of move events does not keep restarting it.
  if (!m_Timer.IsInstalled()) m_Timer.Install(0, kTimerInterval);
}

void CCustomBtnWin::RemoveTimer() { m_Timer.Remove(); }

// Serves two jobs: with no drag it re-docks the book window under the bar, during a drag it moves
// both windows after the pointer.
void CCustomBtnWin::DoTimer() {
  if (!m_BookWindow) return;
  if (!m_Dragging) {
    // At rest the timer stops, so that a docked bar costs nothing while
    // nothing moves; a move of either window starts it again.
    if (!m_GlueDirty) {
      RemoveTimer();
      return;
    }
    // Cleared before the move, because moving the book raises the flag again through its
    // configure-event. The next tick then finds the book in place, moves nothing, and the one
    // after that can stop the timer.
    m_GlueDirty = false;
    const Rect bar = BarBounds(), book = BookBounds();
    // The bar leads and the book follows: a bar at 100,50 that is 30 high puts the book at 100,80.
    // A docked book window moved by itself is therefore pulled back.
    if (book.x != bar.x || book.y != bar.y + bar.h) MoveBook(bar.x, bar.y + bar.h);
    return;
  }
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!pointer) return;
  int mx = 0, my = 0;
  gdk_device_get_position(pointer, nullptr, &mx, &my);
  GdkModifierType mask = GdkModifierType(0);
  GdkWindow* root = gdk_screen_get_root_window(gdk_screen_get_default());
  // The button state is polled, so the drag ends on the first tick that finds button 1 up, with no
  // release event needed.
  gdk_window_get_device_position(root, pointer, nullptr, nullptr, &mask);
  bool ended = false;
  if (!(mask & GDK_BUTTON1_MASK)) {
    m_Dragging = false;
    ended = true;
    // A docked bar keeps its timer, since the final move below still needs a look at the glue.
    if (m_Floating) RemoveTimer();
  }
  int x = mx + m_DragOffsets[1], y = my + m_DragOffsets[0];
  if (ended) {
    // A bar dropped with its bottom less than 10 pixels into the work area
    // goes down to the area's top.
    const GdkRectangle area = WorkArea();
    // With the area starting at 25 and a bar 30 high, y = 4 gives 34, below the limit of 35, and
    // the bar snaps to 25; y = 5 stays.
    if (y + m_ButtonHeight < area.y + 10) y = area.y;
  }
  MoveBar(x, y);
  // Uses the distance measured when the drag began, so a floating bar takes its book window along
  // too.
  MoveBook(x + m_DragOffsets[3], y + m_DragOffsets[2]);
}

// Acts on the change, not on the state: the bar is raised on the first call with true and not
// again until a call with false has come between. Raising on every idle pass would keep pushing it
// over other windows.
void CCustomBtnWin::FollowBookWindow(bool bookWindowActive) {
  if (bookWindowActive && !m_RaisedOverBook)
    if (GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(GetSysWindow()))) gdk_window_raise(w);
  m_RaisedOverBook = bookWindowActive;
}

// ---- 'QLCB' ----

OSStatus CCustomBtnWin::HandleEvent(PPx::SysCarbonEvent& event) {
  switch (event.GetKind()) {
    case 1:
      // Kinds 1 to 4 come in pairs for the left and right page: the odd kind turns off that side's
      // zoom, flip, print and bookmark buttons, the even one turns flip on and tests the page for
      // the rest.
      for (long n : {101, 103, 113, 111}) SetButtonStatus(n, false);
      break;
    case 2:
      SetButtonStatus(101, CanZoomPage(true));
      SetButtonStatus(103, true);
      SetButtonStatus(113, CanPrintPage(true));
      SetButtonStatus(111, CanAddBookmark(true));
      break;
    case 3:
      for (long n : {102, 104, 114, 112}) SetButtonStatus(n, false);
      break;
    case 4:
      SetButtonStatus(102, CanZoomPage(false));
      SetButtonStatus(104, true);
      SetButtonStatus(114, CanPrintPage(false));
      SetButtonStatus(112, CanAddBookmark(false));
      break;
    case 5:
      // Kinds 5 to 7 set the two jump buttons together: 5 leaves only the jump to the end, 6
      // allows both, 7 leaves only the jump to the start.
      SetButtonStatus(107, false);
      SetButtonStatus(108, true);
      break;
    case 6:
      SetButtonStatus(107, true);
      SetButtonStatus(108, true);
      break;
    case 7:
      SetButtonStatus(108, false);
      SetButtonStatus(107, true);
      break;
    case 8:
      SetButtonStatus(109, true);
      break;
    case 9:
      SetButtonStatus(109, false);
      break;
    case 10:
    case 11:
      // Changes the picture only; whether the button can be pressed stays as SetupButtons left it.
      // Kinds 12 and 13 do the same for button 116.
      LoadButtonImage(GetButtonByID(115), PPx::CFString(),
                      event.GetKind() == 10 ? kCustomBtnOff : kCustomBtnOn);
      break;
    case 12:
    case 13:
      LoadButtonImage(GetButtonByID(116), PPx::CFString(),
                      event.GetKind() == 12 ? kCustomBtnOff : kCustomBtnOn);
      break;
    default:
      break;
  }
  return eventNotHandledErr;
}

// ---- page tests ----

bool CCustomBtnWin::CanZoomPage(bool left) {
  CCustomFlipview* view = FlipViewOf(m_BookWindow);
  if (!view) return false;
  IContent* content = SideContent(view, left);
  CContentUrl* url = UrlContent(content);
  // Also catches an empty side, so content is not null where its attributes are read below.
  if (!url) return false;
  CFAString ext = CFileInfo(CFAString(url->GetUrl())).GetExtension();
  if (ext == "html" || ext == "htm") {
    // An HTML page can be zoomed only if its attributes allow a preview; pages with any other
    // extension always can.
    auto* attributes = dynamic_cast<CContentAttributes*>(content->Attribute());
    return attributes && attributes->canPreview();
  }
  return true;
}

bool CCustomBtnWin::CanPrintPage(bool left) {
  CCustomFlipview* view = FlipViewOf(m_BookWindow);
  if (!view) return false;
  IContent* content = SideContent(view, left);
  if (!content) return false;
  // Any page on the left can be printed. On the right, one marked as a centerfold cannot.
  if (left) return true;
  IContentAttribute* attributes = content->Attribute();
  return !(attributes && attributes->getCenterfold());
}

bool CCustomBtnWin::CanAddBookmark(bool left) {
  CCustomFlipview* view = FlipViewOf(m_BookWindow);
  if (!view) return false;
  // Only while both pages are shown, a URL page without a bookmark.
  if (!SideContent(view, true) || !SideContent(view, false)) return false;
  IContent* content = SideContent(view, left);
  // Returns before content is used unless it is a URL page; a page without attributes then counts
  // as one that cannot take a bookmark.
  if (!UrlContent(content)) return false;
  IContentAttribute* attributes = content->Attribute();
  return attributes && !attributes->getBookmark();
}
