/*
 * Runs a full-screen window that shows an enlarged page, an object of a page or a PDF, and blocks
 * the book window until it closes. The book's calls arrive through ZoomRequests, which creates the
 * single window, runs it modally and deletes it. DoZooming picks a level and has PaintPageImg fill
 * its picture, SetZoomImage shows and scrolls it, and SharpenPicture may later draw a finer decode
 * into it. m_Images owns the pictures of the four levels, while m_Current and m_Shown only point
 * into it. DoHide clears m_Running, and that ends RunModal.
 */
#include "viewer/tools/ZoomWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Menus.h"
#include "platform/PictureDecode.h"
#include "platform/WindowSupport.h"
#include "platform/events/CommandEvents.h"
#include "platform/events/Commands.h"
#include "platform/events/ControlEvents.h"
#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/events/MouseEvents.h"
#include "platform/threads/OffThread.h"
#include "platform/threads/Thread.h"
#include "platform/ui/PrintRun.h"
#include "viewer/core/Application.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/ToolbarEvents.h"
#include "viewer/flip/ZoomRequests.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/pagetypes/html/HtmlWindow.h"
#include "viewer/tools/PDFPreviewDrawer.h"

// Callbacks that finish late, such as those of LoadPDF and SharpenPicture, look the window up here
// instead of keeping a pointer to it, because it may have been deleted in the meantime.
CZoomWindow* CZoomWindow::s_ZoomWindow = nullptr;
CZoomWindow::ToolbarInstaller CZoomWindow::s_ToolbarInstaller = nullptr;

namespace {

constexpr OSType kCmdZoomIn = FourCC("Zpzi");
constexpr OSType kCmdZoomOut = FourCC("Zpzo");
constexpr OSType kCmdFitWidth = FourCC("Zpfw");
constexpr OSType kCmdFitWindow = FourCC("Zpfs");
constexpr OSType kCmdInformation = FourCC("Zpim");
constexpr OSType kCmdPrint = FourCC("Zppn");
constexpr OSType kCmdClose = FourCC("Zprt");
constexpr OSType kToolbarKindZoom = FourCC("Zoom");
constexpr const char* kJobName = "Leafturner Zoomed Page";

// The contextual menus' items: command, label (string list 2345), whether it
// carries a check mark; a zero command is a separator.
struct MenuEntry {
  OSType command;
  int label;
  bool check;
};
constexpr MenuEntry kMenuEntries[] = {
    {kCmdZoomIn, 60, false},      {kCmdZoomOut, 61, false},  {0, 0, false},
    {kCmdFitWidth, 62, true},     {kCmdFitWindow, 63, true}, {0, 0, false},
    {kCmdInformation, 64, false}, {kCmdPrint, 65, false},    {0, 0, false},
    {kCmdClose, 66, false},
};
// Each command item of a menu carries its command under this key. Separators carry nothing, so
// reading the key from them gives 0.
constexpr const char* kCommandKey = "lt-zoom-command";

bool IsZoomCommand(OSType command) {
  for (OSType c : {kCmdZoomIn, kCmdZoomOut, kCmdFitWidth, kCmdFitWindow, kCmdInformation, kCmdPrint,
                   kCmdClose})
    if (c == command) return true;
  return false;
}

// The scale of a level against the scroll view: 1, 1.5 and 2 for levels 1 to 3. The fit level also
// gives 1, so its picture has the size of the view.
double Factor(int level) { return level == 2 ? 1.5 : level == 3 ? 2.0 : 1.0; }

// The slot of a level in m_Images: levels 1 to 3 use 0 to 2 and the fit level uses 3. Callers take
// -1 as no picture at all.
int LevelIndex(int level) {
  switch (level) {
    case 1:
    case 2:
    case 3:
      return level - 1;
    case CZoomWindow::kLevelFit:
      return 3;
    default:
      return -1;
  }
}

// How far the picture grows from the old level to the new one.
double Recentring(int previous, int level) {
  // A factor of 0 moves the aimed point to the origin, so after clamping the fit view stands at
  // the top left. The other results are quotients of Factor, for example 2.0 / 1.5 = 4 / 3 from
  // level 2 to level 3.
  if (level == CZoomWindow::kLevelFit) return 0;
  if (previous == CZoomWindow::kLevelFit || previous == level) return 1;
  if (previous == 2 && level == 1) return 2.0 / 3.0;
  if (previous == 3 && level == 1) return 0.5;
  if (previous == 1 && level == 2) return 1.5;
  if (previous == 3 && level == 2) return 0.75;
  if (previous == 2 && level == 3) return 4.0 / 3.0;
  return 1;
}

// A picture of at most 1 by 1 pixel is the placeholder that DoZooming makes for a level before
// painting and puts back when painting fails. Printing and the toolbar rely on the same test.
bool Unpainted(CImage* image) {
  if (!image) return true;
  Rect b{};
  image->GetBounds(b);
  return b.right - b.left <= 1 && b.bottom - b.top <= 1;
}

// A null image counts as 0 wide, which lets the scrolling code run while nothing is shown.
int ImageWidth(CImage* image) {
  Rect b{};
  if (image) image->GetBounds(b);
  return b.right - b.left;
}

int ImageHeight(CImage* image) {
  Rect b{};
  if (image) image->GetBounds(b);
  return b.bottom - b.top;
}

// Rect holds shorts, so a size is cut to whole pixels and kept within 0 to 32767 before the cast:
// 1234.9 becomes 1234.
short ClampShort(double v) { return static_cast<short>(std::clamp(std::trunc(v), 0.0, 32767.0)); }

Rect MainScreen() {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
  if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
  // Rect lists top, left, bottom, right: without a monitor the window is 1024 wide and 768 high.
  // Where no monitor is marked as primary, the first one is taken.
  if (!monitor) return Rect{0, 0, 768, 1024};
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  return Rect{short(r.y), short(r.x), short(r.y + r.height), short(r.x + r.width)};
}

const char* CursorName(int id) {
  switch (id) {
    case CZoomWindow::kCursorZoomIn:
      return "zoom-in";
    case CZoomWindow::kCursorZoomOut:
      return "zoom-out";
    case CZoomWindow::kCursorOpenHand:
      return "grab";
    case CZoomWindow::kCursorClosedHand:
      return "grabbing";
    default:
      return nullptr;
  }
}

// Test settings, as the book window's printing reads them: with
// LT_PRINT_TO_PDF set (lt::print::ExportFile), LT_PRINT_CHOICE "cancel"
// stands for a cancelled print dialog.
using lt::print::ExportFile;

// The operation's "draw-page": the one page of the job.
void DrawPrintPage(GtkPrintOperation*, GtkPrintContext* context, gint, gpointer self) {
  // The context's width and height come in points, the unit DoPrint sets on the operation, and
  // self is the window it connected.
  const CGRect area{{0, 0},
                    {gtk_print_context_get_width(context), gtk_print_context_get_height(context)}};
  static_cast<CZoomWindow*>(self)->PrintImage(gtk_print_context_get_cairo_context(context), area);
}

bool ChoiceIsCancel() {
  const char* choice = std::getenv("LT_PRINT_CHOICE");
  return choice && std::string(choice) == "cancel";
}

// The service the book view calls: the zoom window for pages and PDFs.
class ZoomRequests : public IZoomRequests {
 public:
  void ZoomWidget(WindowRef book, CPageWidget* widget, bool wholePage, CGPoint* point) override {
    // The book window has to be set before showing, because ShowOverBook attaches to it and
    // disables it. ShowWidget returns only once the window has closed, so the reset after it
    // deletes a window no longer in use; widget must stay alive until then.
    CZoomWindow* zoom = CZoomWindow::GetZoomWindow();
    zoom->SetWindowRef(book);
    zoom->ShowWidget(widget, wholePage, point);
    CZoomWindow::ResetZoomWindow();
  }
  void PreviewPDFLink(WindowRef book, const PPx::CFString& url,
                      const PPx::CFString& bookUrl) override {
    CZoomWindow* zoom = CZoomWindow::GetZoomWindow();
    zoom->SetWindowRef(book);
    zoom->PreviewPDFLink(url, bookUrl, false);
    CZoomWindow::ResetZoomWindow();
  }
  void PreviewWebPage(WindowRef, const PPx::CFString& url, const PPx::CFString& bookUrl,
                      const PPx::CFString& docbase) override {
    CHtmlWindow::PreviewWebPage(url, bookUrl, false, docbase);
  }
};

}  // namespace

void ZoomWindowInitialization(CZoomWindow::ToolbarInstaller installer) {
  // The object is static because IZoomRequests is handed its address for later calls. The
  // installer has to be set before the first zoom window is made, since the constructor is where
  // it is run.
  static ZoomRequests requests;
  CZoomWindow::SetToolbarInstaller(installer);
  IZoomRequests::Set(&requests);
}

// ---------------------------------------------------------------- life

void CZoomWindow::SetToolbarInstaller(ToolbarInstaller installer) {
  s_ToolbarInstaller = installer;
}

CZoomWindow* CZoomWindow::GetZoomWindow() {
  if (!s_ZoomWindow) s_ZoomWindow = new CZoomWindow;
  return s_ZoomWindow;
}

void CZoomWindow::ResetZoomWindow() {
  delete s_ZoomWindow;
  s_ZoomWindow = nullptr;
}

CZoomWindow::CZoomWindow() {
  m_Content = MainScreen();
  WindowRef window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  AdoptSysWindow(window);
  lt::gfx::SetWindowEventTarget(window, this);
  IZoomWindowHost::Attach(window, this);
  gtk_window_set_title(window, "");
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_skip_taskbar_hint(window, TRUE);
  m_Box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), m_Box);
  gtk_widget_set_size_request(m_Box, m_Content.right - m_Content.left,
                              m_Content.bottom - m_Content.top);
  // The toolbar comes before SetupViews, which looks for it in m_Box and takes its height off the
  // scroll view.
  if (s_ToolbarInstaller) s_ToolbarInstaller(window, kToolbarKindZoom);
  SetupViews();
  // The commands of the contextual menus, at the window.
  InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) -> OSStatus {
        const OSType command = PPx::GetCommandID(event);
        if (!IsZoomCommand(command)) return next.CallNext(event);
        if (event.GetKind() == kEventCommandProcess) {
          DoCommand(command);
          return noErr;
        }
        if (GtkWidget* item = PPx::GetCommandMenuItem(event)) {
          // Setting a check mark makes GTK emit "activate" on the item. The flag tells the item's
          // handler that this is no choice of the user; without it, refreshing the marks would
          // carry out the command.
          m_UpdatingMenu = true;
          gtk_widget_set_sensitive(item, IsCommandEnabled(command));
          if (GTK_IS_CHECK_MENU_ITEM(item))
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), IsCommandChecked(command));
          m_UpdatingMenu = false;
        }
        return noErr;
      });
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  SetCursor(kCursorArrow);
}

CZoomWindow::~CZoomWindow() {
  // The timer and the signal handlers hold a plain pointer to this object, so they are removed
  // here before it goes. If the window is still running, DoHide gives the book window its input
  // back.
  StopTimer();
  ClearImages();
  for (auto& [mode, menu] : m_Menus) {
    // Destroying the menu does not release the reference GetMenu took with g_object_ref_sink, so
    // that one is dropped separately.
    gtk_widget_destroy(GTK_WIDGET(menu));
    g_object_unref(menu);
  }
  if (WindowRef window = GetSysWindow()) {
    g_signal_handlers_disconnect_by_data(window, this);
    IZoomWindowHost::Attach(window, nullptr);
  }
  if (m_Area) g_signal_handlers_disconnect_by_data(m_Area, this);
  if (m_Running) DoHide();
  if (s_ZoomWindow == this) s_ZoomWindow = nullptr;
}

void CZoomWindow::SetupViews() {
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  m_Scroll = GTK_SCROLLED_WINDOW(scroll);
  // The bars take their own strips at the right and the bottom.
  gtk_scrolled_window_set_overlay_scrolling(m_Scroll, FALSE);
  gtk_scrolled_window_set_policy(m_Scroll, GTK_POLICY_ALWAYS, GTK_POLICY_ALWAYS);
  gtk_box_pack_start(GTK_BOX(m_Box), scroll, TRUE, TRUE, 0);
  m_Area = gtk_drawing_area_new();
  // Aligned to the start, a picture smaller than the view stays at the top left instead of being
  // centred, so a position in the area is the same position in the picture.
  gtk_widget_set_halign(m_Area, GTK_ALIGN_START);
  gtk_widget_set_valign(m_Area, GTK_ALIGN_START);
  gtk_widget_set_can_focus(m_Area, TRUE);
  gtk_widget_add_events(m_Area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                    GDK_POINTER_MOTION_MASK | GDK_KEY_RELEASE_MASK);
  gtk_container_add(GTK_CONTAINER(scroll), m_Area);
  g_signal_connect(m_Area, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(m_Area, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(m_Area, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(m_Area, "motion-notify-event", G_CALLBACK(OnMotion), this);
  gtk_widget_show_all(m_Box);

  // The scroll view fills what the toolbar leaves of the window.
  int toolbar = 0;
  // The returned list is freed here, but the widgets in it still belong to the box. With a content
  // area of 1024 by 768 and a toolbar 40 high, the scroll view gets 1024 by 728.
  GList* children = gtk_container_get_children(GTK_CONTAINER(m_Box));
  for (GList* l = children; l; l = l->next)
    if (GTK_IS_TOOLBAR(l->data))
      gtk_widget_get_preferred_height(GTK_WIDGET(l->data), nullptr, &toolbar);
  g_list_free(children);
  m_ScrollSize = CGSize{double(m_Content.right - m_Content.left),
                        double(std::max(1, m_Content.bottom - m_Content.top - toolbar))};

  // Toolbar actions and mouse clicks reach the window as events on m_ImageView. What
  // PopupMenuEventsHandler leaves unhandled goes on to the next handler, and that includes a plain
  // click it has already acted on.
  m_ImageView.InstallHandler(
      {{kEventClassZoomWindow, kZoomWindowTool},
       {kEventClassZoomWindow, kZoomWindowExit},
       {kEventClassZoomWindow, kZoomWindowPrint},
       {kEventClassControl, kEventControlContextualMenuClick},
       {kEventClassControl, kEventControlClick}},
      [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) -> OSStatus {
        const OSStatus status = PopupMenuEventsHandler(event);
        return status == eventNotHandledErr ? next.CallNext(event) : status;
      });
}

OSStatus CZoomWindow::PopupMenuEventsHandler(PPx::SysCarbonEvent& event) {
  if (event.GetClass() == kEventClassZoomWindow) {
    switch (event.GetKind()) {
      case kZoomWindowTool:
        ChangeTool();
        return noErr;
      case kZoomWindowExit:
        DoHide();
        return noErr;
      case kZoomWindowPrint:
        DoPrint();
        return noErr;
      default:
        return eventNotHandledErr;
    }
  }
  CGPoint point{};
  event.GetParameter(kEventParamMouseLocation, typeHIPoint, point);
  if (event.GetKind() == kEventControlContextualMenuClick) {
    SetupPopupMenu(point);
    return noErr;
  }
  DoControlClick(point);
  // The click goes on to whoever else wants it.
  return eventNotHandledErr;
}

// ---------------------------------------------------------------- showing

void CZoomWindow::OpenWidget(CPageWidget* widget, bool wholePage, CGPoint* point) {
  m_Widget = widget;
  if (!wholePage) {
    m_Mode = kModeObject;
    m_Point = point ? *point : CGPoint{0, 0};
  }
  // The picture is painted before the window is shown, so the window opens with it in place.
  DoZooming(1);
  ShowOverBook();
}

void CZoomWindow::ShowWidget(CPageWidget* widget, bool wholePage, CGPoint* point) {
  OpenWidget(widget, wholePage, point);
  RunModal();
}

void CZoomWindow::OpenPDFLink(PPx::CFString path) {
  if (!m_Drawer) m_Drawer = std::make_unique<PDFPreviewDrawer>();
  static unsigned requests = 0;
  m_PDFPath = path;
  // The number tells this request from earlier ones across all windows of the process: a check
  // that ends late may find a newer window in s_ZoomWindow, and only an equal number lets it act
  // there.
  m_PDFRequest = ++requests;
  if (!m_Drawer->IsLoaded()) LoadPDF();
  m_Mode = kModePDF;
  ShowOverBook();
  // While the PDF is not loaded, PaintPageImg fails and the level keeps its placeholder. The
  // callback given in LoadPDF calls DoZooming again when the file is there.
  DoZooming(1);
}

void CZoomWindow::LoadPDF() {
  const unsigned request = m_PDFRequest;
  // The window never waits for the file's check: it is shown when the
  // check ends, if this window still shows the same request.
  const bool loaded = m_Drawer->Load(m_PDFPath, 1, [request] {
    CZoomWindow* zoom = s_ZoomWindow;
    // Closing the window, opening another PDF or having loaded it already each make this call
    // pointless. The checks come first because everything after them uses the window and its
    // drawer.
    if (!zoom || zoom->m_PDFRequest != request || zoom->m_Mode != kModePDF || !zoom->m_Running ||
        !zoom->m_Drawer || zoom->m_Drawer->IsLoaded())
      return;
    zoom->LoadPDF();
    // Clearing drops the placeholder left by the failed painting, so DoZooming starts the present
    // level afresh.
    zoom->ClearImages();
    zoom->DoZooming(zoom->m_Level);
  });
  if (!loaded) g_debug("zoom window: the PDF %s is not shown (yet)", m_PDFPath.GetUtf8().c_str());
}

void CZoomWindow::PreviewPDFLink(PPx::CFString path, PPx::CFString, bool) {
  OpenPDFLink(path);
  RunModal();
}

void CZoomWindow::ShowOverBook() {
  WindowRef window = GetSysWindow();
  // There is no global menu bar: the window covers the book window, menu
  // bar included, and the book takes no input until it closes.
  if (m_BookWindow && !m_Running) {
    gtk_window_set_transient_for(window, m_BookWindow);
    // The book's state is saved only on the first showing. A second call while running would read
    // the FALSE set just below, and DoHide would then leave the book disabled.
    m_BookWasSensitive = gtk_widget_get_sensitive(GTK_WIDGET(m_BookWindow));
    gtk_widget_set_sensitive(GTK_WIDGET(m_BookWindow), FALSE);
  }
  if (!m_Running)
    if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(true);
  m_Running = true;
  // Placed and sized over the whole screen, which is all it takes without a
  // window manager; with one, the full-screen state also keeps panels and
  // docks from covering it.
  gtk_window_move(window, m_Content.left, m_Content.top);
  gtk_window_fullscreen(window);
  Show();
  Select();
  gtk_widget_grab_focus(m_Area);
  if (m_Tool == kToolMagnifier)
    ShowZoomingCursor();
  else
    ShowGrabCursor(false);
}

void CZoomWindow::RunModal() {
  // The loop turns until DoHide, from a key, the menu, a click or the toolbar, clears m_Running.
  // With a thread ready, the turn is given 0 instead of 100 and Yield lets the thread run, so
  // background work goes on while the window is open.
  lt::event::ModalLoop loop([this] { DoHide(); });
  while (m_Running) {
    lt::event::RunLoopTurn(LThread::AnyThreadReady() ? 0 : 100);
    if (LThread::AnyThreadReady()) LThread::Yield();
  }
}

void CZoomWindow::ClearImages() {
  // A running decode is called off first, as its result would be drawn into one of the pictures
  // deleted below. m_Current and m_Shown point at those pictures and have to be cleared with them;
  // OnDraw then paints nothing.
  CancelSharpening();
  for (CImage*& image : m_Images) {
    delete image;
    image = nullptr;
  }
  m_Current = nullptr;
  m_Shown = nullptr;
  if (m_Area) gtk_widget_set_size_request(m_Area, 0, 0);
}

void CZoomWindow::DoHide() {
  StopTimer();
  // A PDF still on its way is not wanted any more.
  if (m_Drawer) m_Drawer->StopFetching();
  m_ButtonDown = false;
  // A key still held down is forgotten, so its release after a new showing does nothing.
  m_KeysDown.clear();
  ClearImages();
  // DoHide may be called again when the window is already hidden, for example by the destructor's
  // callers. The old state decides whether the menus and the book window are restored, so this
  // happens once for each showing.
  const bool wasRunning = m_Running;
  m_Running = false;
  SetCursor(kCursorArrow);
  Hide();
  if (wasRunning) {
    if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(false);
    if (m_BookWindow) {
      gtk_widget_set_sensitive(GTK_WIDGET(m_BookWindow), m_BookWasSensitive);
      gtk_window_present(m_BookWindow);
    }
  }
}

// ---------------------------------------------------------------- levels

CImage* CZoomWindow::GetLevelImage(int level) const {
  const int index = LevelIndex(level);
  return index < 0 ? nullptr : m_Images[index];
}

void CZoomWindow::DoZooming(int level) {
  // Only a PDF can be shown without a widget; for a page or an object nothing changes, not even
  // the level.
  if (m_Mode != kModePDF && !m_Widget) return;
  // The old level is used twice: Recentring derives the growth of the picture from it, and the
  // fit-width command goes back to it from the fit level.
  m_PrevLevel = m_Level;
  m_Level = level;
  const int index = LevelIndex(level);
  if (index < 0) {
    m_Current = nullptr;
    return;
  }
  // A sharper picture still being decoded for another level is not wanted.
  CancelSharpening();
  if (!m_Images[index]) m_Images[index] = new CImage(1, 1, 0);
  m_Current = m_Images[index];
  // One level's picture at a time, besides level 1's, which printing uses.
  for (int i = 1; i < 4; ++i)
    if (i != index && m_Images[i]) {
      delete m_Images[i];
      m_Images[i] = nullptr;
    }
  if (Unpainted(m_Current)) {
    if (PaintPageImg()) {
      // The picture is shown as painted, and a finer decode is drawn into it when ready, so
      // zooming does not wait for the file.
      SetZoomImage();
      SharpenPicture();
    } else {
      // Painted again when asked for next time; nothing is shown meanwhile.
      m_Current->ResizeToRedraw(Rect{0, 0, 1, 1});
      m_Shown = nullptr;
      gtk_widget_set_size_request(m_Area, 0, 0);
      gtk_widget_queue_draw(m_Area);
    }
  } else {
    SetZoomImage();
  }
  if (level != kLevelFit && m_Tool == kToolMagnifier) ShowZoomingCursor();
  // Level 1's picture may just have been painted or have failed, and the print button depends on
  // it.
  UpdateToolbar();
}

bool CZoomWindow::PaintPageImg() {
  if (!m_Current) return false;
  const double factor = Factor(m_Level);
  Rect size = LevelSize(factor);
  if (m_Mode == kModePage && m_Widget && m_Level != kLevelFit) {
    // A page taller than the picture grows it downwards: made at that size
    // at once rather than made and then grown.
    const Rect view{0, 0, ClampShort(m_Widget->getViewHeight()),
                    ClampShort(m_Widget->getViewWidth())};
    const Rect page = CFlpUtil::PositionRectFitAnother(view, size, true);
    // Only the height grows, and it is limited so that width times height stays within
    // kMaxZoomPicturePixels. The divisor is at least 1 in case the width is 0.
    if (page.top == 0 && page.bottom > size.bottom)
      size.bottom = ClampShort(std::min<double>(
          page.bottom, double(lt::gfx::kMaxZoomPicturePixels) / std::max(1, int(size.right))));
    // The page's preview paints every pixel: nothing to erase first.
    m_Current->ResizeToRedraw(size);
  } else {
    m_Current->Resize(size);
  }
  switch (m_Mode) {
    case kModePage:
      return m_Widget && m_Widget->getPreviewImageWithZooming(m_Current, m_Level);
    case kModeObject:
      // m_PicturePlace is passed along for the place of the object in the picture; SharpenPicture
      // reads it afterwards in object mode.
      return m_Widget && m_Widget->getZoomImageOfObject(m_Current, static_cast<float>(factor),
                                                        m_Point, &m_PicturePlace);
    case kModePDF:
      return m_Drawer && m_Drawer->IsLoaded() && m_Drawer->GetPreivewImage(m_Current);
    default:
      return false;
  }
}

Rect CZoomWindow::LevelSize(double factor) const {
  double w = m_ScrollSize.width * factor, h = m_ScrollSize.height * factor;
  // However large the screen, a level's picture stays within its area.
  const double area = w * h;
  if (area > double(lt::gfx::kMaxZoomPicturePixels)) {
    // Both sides shrink by the same factor, hence the square root: an area four times too large
    // gives 0.5, and halving each side brings it to the limit with the proportions kept. MapToPage
    // calls this again, so it works with the same size as painting.
    const double shrink = std::sqrt(double(lt::gfx::kMaxZoomPicturePixels) / area);
    w *= shrink;
    h *= shrink;
  }
  return Rect{0, 0, ClampShort(h), ClampShort(w)};
}

void CZoomWindow::SharpenPicture() {
  if (!m_Widget || !m_Current || m_Mode == kModePDF) return;
  // Where the picture lies in this level's picture, and the file behind it.
  Rect place{};
  if (m_Mode == kModePage) {
    Rect bounds{};
    m_Current->GetBounds(bounds);
    // The fit level is left as painted, and so is a page for which the widget names no place for a
    // picture.
    if (m_Level == kLevelFit || !m_Widget->getZoomPicturePlace(bounds, m_Level, place)) return;
  } else {
    place = m_PicturePlace;
  }
  CImage* shown = nullptr;
  const PPx::CFString location =
      m_Widget->PictureUrlUnderMouse(m_Mode == kModeObject ? m_Point : CGPoint{0, 0}, &shown);
  const int pw = place.right - place.left, ph = place.bottom - place.top;
  // Only a picture shown larger than it was decoded gains from a decode at
  // this level's size.
  if (!shown || pw <= ImageWidth(shown) || ph <= ImageHeight(shown)) return;
  // Only a picture with a local file is decoded again; an empty name ends the attempt.
  const std::string file = CImage::LocalFileOf(location);
  if (file.empty()) return;
  CancelSharpening();
  static unsigned requests = 0;
  // The counter starts at 1, so 0 in m_Sharpening means that no result is wanted. It is shared by
  // all windows, so a result asked for by a closed window does not match a new one.
  const unsigned request = m_Sharpening = ++requests;
  // A new token is taken for each decode, since the previous one has just been cancelled. The copy
  // is what the closures use, whatever m_SharpenCancel holds later.
  const lt::threads::CancelToken cancel = m_SharpenCancel = lt::threads::CancelToken();
  // Both closures share this holder, and the last one to go destroys the surface. That also covers
  // a result which arrives after the request was cancelled and is not drawn.
  struct Decoded {
    cairo_surface_t* surface = nullptr;
    ~Decoded() {
      if (surface) cairo_surface_destroy(surface);
    }
  };
  auto decoded = std::make_shared<Decoded>();
  lt::gfx::PictureFit fit{pw, ph, lt::gfx::kMaxZoomPicturePixels};
  lt::threads::StartOffMainThread(
      [decoded, file, fit, cancel] {
        // The decode works on copies of its input and touches neither the window nor its pictures;
        // everything that does is in the second closure.
        decoded->surface =
            lt::gfx::DecodePictureFile(file, fit, [&cancel] { return cancel.IsCancelled(); });
      },
      [decoded, request, place] {
        CZoomWindow* zoom = s_ZoomWindow;
        // By now the window may have closed, another level may have been chosen or the decode may
        // have given nothing. In each case the picture stays as it was painted.
        if (!zoom || zoom->m_Sharpening != request || !decoded->surface || !zoom->m_Current) return;
        zoom->m_Sharpening = 0;
        cairo_surface_t* target = zoom->m_Current->GetMacGWorld()->surface;
        if (!target) return;
        const int w = cairo_image_surface_get_width(decoded->surface);
        const int h = cairo_image_surface_get_height(decoded->surface);
        cairo_t* cr = cairo_create(target);
        cairo_rectangle(cr, place.left, place.top, place.right - place.left,
                        place.bottom - place.top);
        cairo_clip(cr);
        cairo_translate(cr, place.left, place.top);
        // The decode may be smaller than the place it fills: 800 pixels for a place 1000 wide are
        // drawn at a scale of 1.25. The clip keeps the page around that place untouched.
        cairo_scale(cr, double(place.right - place.left) / w, double(place.bottom - place.top) / h);
        cairo_set_source_surface(cr, decoded->surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_mark_dirty(target);
        if (zoom->m_Area) gtk_widget_queue_draw(zoom->m_Area);
      },
      cancel);
}

void CZoomWindow::CancelSharpening() {
  // Both steps are needed: the token lets a decode in progress stop early, and the 0 turns away a
  // result that was finished before the token was seen.
  m_Sharpening = 0;
  m_SharpenCancel.Cancel();
}

CGSize CZoomWindow::GetVisibleSize() const {
  int bar = 0, barH = 0;
  if (m_Scroll) {
    gtk_widget_get_preferred_width(gtk_scrolled_window_get_vscrollbar(m_Scroll), nullptr, &bar);
    gtk_widget_get_preferred_height(gtk_scrolled_window_get_hscrollbar(m_Scroll), nullptr, &barH);
  }
  // The size is worked out from m_ScrollSize and the bars' preferred sizes instead of the current
  // layout, so it holds right after the policy or picture changes. With a view of 1024 by 728 and
  // bars of 15, levels 1 to 3 show 1009 by 713.
  double w = m_ScrollSize.width, h = m_ScrollSize.height;
  if (m_Level == kLevelFit && m_Shown) {
    // The fit view's bars show only when the picture passes the view.
    const bool horizontal = ImageWidth(m_Shown) > w, vertical = ImageHeight(m_Shown) > h;
    // The vertical bar takes width and the horizontal one takes height, hence the crossed
    // conditions.
    if (vertical) w -= bar;
    if (horizontal) h -= barH;
    return CGSize{std::max(1.0, w), std::max(1.0, h)};
  }
  return CGSize{std::max(1.0, w - bar), std::max(1.0, h - barH)};
}

CGPoint CZoomWindow::GetScrollPosition() const {
  if (!m_Scroll) return CGPoint{0, 0};
  return CGPoint{gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(m_Scroll)),
                 gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(m_Scroll))};
}

CGPoint CZoomWindow::GetScrollMaximum() const {
  const CGSize visible = GetVisibleSize();
  // A picture smaller than the view gives 0, not a negative range, which the clamp in ScrollImage
  // needs. A picture 1536 wide with 1009 visible can scroll by up to 527.
  return CGPoint{std::max(0.0, ImageWidth(m_Shown) - visible.width),
                 std::max(0.0, ImageHeight(m_Shown) - visible.height)};
}

void CZoomWindow::SetZoomImage() {
  // The old position is read first, because the new size and policy can move the bars.
  const CGPoint scroll = GetScrollPosition();
  m_Shown = m_Current;
  gtk_widget_set_size_request(m_Area, ImageWidth(m_Shown), ImageHeight(m_Shown));
  gtk_scrolled_window_set_policy(m_Scroll,
                                 m_Level == kLevelFit ? GTK_POLICY_AUTOMATIC : GTK_POLICY_ALWAYS,
                                 m_Level == kLevelFit ? GTK_POLICY_AUTOMATIC : GTK_POLICY_ALWAYS);
  const double r = Recentring(m_PrevLevel, m_Level);
  const CGSize visible = GetVisibleSize();
  // Scroll position plus click is the clicked point in the old picture; r carries it into the new
  // one, and half the view is taken off to centre it. Scrolled to 100 and clicked at 300, going
  // from level 1 to 2 in a view 1000 wide gives 400 * 1.5 - 500 = 100.
  ScrollImage(CGPoint{(scroll.x + m_Click.x) * r - std::floor(visible.width / 2),
                      (scroll.y + m_Click.y) * r - std::floor(visible.height / 2)});
  gtk_widget_queue_draw(m_Area);
}

void CZoomWindow::ScrollImage(CGPoint origin) {
  if (!m_Scroll) return;
  const CGPoint max = GetScrollMaximum();
  // Whole pixels keep the picture from being drawn between them and blurred. Since positions
  // outside the range are clamped here, callers such as the arrow keys and the drag need no check
  // of their own.
  const double x = std::clamp(std::round(origin.x), 0.0, max.x);
  const double y = std::clamp(std::round(origin.y), 0.0, max.y);
  const CGSize visible = GetVisibleSize();
  // The bars take the new range at once; the view's next layout gives the
  // same one.
  GtkAdjustment* h = gtk_scrolled_window_get_hadjustment(m_Scroll);
  GtkAdjustment* v = gtk_scrolled_window_get_vadjustment(m_Scroll);
  // The upper end is at least the visible size, so a small picture leaves no room to scroll. GTK
  // lets the value run to the upper end less the page size, which is the maximum used for the
  // clamp.
  gtk_adjustment_configure(h, x, 0, std::max<double>(ImageWidth(m_Shown), visible.width), 10,
                           visible.width * 0.9, visible.width);
  gtk_adjustment_configure(v, y, 0, std::max<double>(ImageHeight(m_Shown), visible.height), 10,
                           visible.height * 0.9, visible.height);
}

// ---------------------------------------------------------------- tools and cursors

void CZoomWindow::SetCursor(int id) {
  m_CursorId = id;
  GdkWindow* window = m_Area ? gtk_widget_get_window(m_Area) : nullptr;
  if (!window) return;
  const char* name = CursorName(id);
  // An id without a name gives a null cursor, and GDK then uses that of the parent window. The
  // window keeps its own reference, so the one made here is released.
  GdkCursor* cursor =
      name ? gdk_cursor_new_from_name(gdk_window_get_display(window), name) : nullptr;
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

void CZoomWindow::ChangeTool() {
  m_Tool = m_Tool == kToolHand ? kToolMagnifier : kToolHand;
  if (m_Tool == kToolMagnifier)
    ShowZoomingCursor();
  else
    ShowGrabCursor(false);
}

void CZoomWindow::ShowGrabCursor(bool closed) {
  SetCursor(closed ? kCursorClosedHand : kCursorOpenHand);
}

void CZoomWindow::ShowZoomingCursor() {
  if (!m_Current) return;
  // The cursor announces what the next click does: levels 1 and 2 go one up, and level 3 goes back
  // to 1, so it shows zoom-out.
  SetCursor(m_Level == 1 || m_Level == 2 ? kCursorZoomIn
            : m_Level == 3               ? kCursorZoomOut
                                         : kCursorArrow);
}

// ---------------------------------------------------------------- mouse

bool CZoomWindow::MapToPage(CGPoint content, CGPoint& page) const {
  if (!m_Widget || !m_Shown) return false;
  const CGPoint scroll = GetScrollPosition();
  const double factor = Factor(m_Level);
  // Where the page lies in the picture, as painting placed it.
  const Rect view{0, 0, short(m_Widget->getViewHeight()), short(m_Widget->getViewWidth())};
  const Rect image = LevelSize(factor);
  // The choice has to match the way the picture was painted, or links would be looked for in the
  // wrong place.
  const Rect p = m_Level == kLevelFit ? CFlpUtil::PositionRectInAnother(view, image, true)
                                      : CFlpUtil::PositionRectFitAnother(view, image, true);
  const int pw = p.right - p.left, ph = p.bottom - p.top;
  if (pw <= 0 || ph <= 0 || view.right <= 0 || view.bottom <= 0) return false;
  // This undoes the painting's scale and offset: with the page at left 100 and 800 wide for a view
  // width of 400, a click at 500 gives (500 - 100) * 400 / 800 = 200. A point beside the page
  // gives a value outside it, so 50 gives -25.
  page.x = (scroll.x + content.x - p.left) * view.right / pw;
  page.y = (scroll.y + content.y - p.top) * view.bottom / ph;
  return true;
}

bool CZoomWindow::DoMouseDown(CGPoint content, CGPoint screen, int button) {
  const CGSize visible = GetVisibleSize();
  // A press outside the visible part of the picture, or with another button, is refused before any
  // drag state changes.
  if (button != 1 || content.x < 0 || content.y < 0 || content.x >= visible.width ||
      content.y >= visible.height)
    return false;
  m_DragDistance = 0;
  m_DragTicks = 0;
  // Drags are measured in screen coordinates, because content positions shift as the picture
  // scrolls under the pointer.
  m_LastMouse = m_MouseNow = screen;
  m_ButtonDown = true;
  // Links are those of the whole page; a zoomed picture has none.
  if (m_Mode == kModePage && m_Widget && m_Widget->HasLink()) {
    CGPoint page{};
    CFAString url;
    if (MapToPage(content, page) && m_Widget->PointOnLink(page, url)) {
      CPageWidget* widget = m_Widget;
      // The window closes before the link is followed, so the book window is enabled and in front
      // again by then. No timer has been started on this path.
      DoHide();
      widget->HandleClickOnLink(url);
      return true;
    }
  }
  StartTimer();
  return true;
}

void CZoomWindow::DoMouseMoved(CGPoint content, CGPoint screen) {
  // While the button is down this only records the position; DoTimer does the scrolling at its own
  // pace, however many motion events arrive.
  m_MouseNow = screen;
  if (m_ButtonDown || !m_Running) return;
  const CGSize visible = GetVisibleSize();
  const bool inside =
      content.x >= 0 && content.y >= 0 && content.x < visible.width && content.y < visible.height;
  if (!inside)
    SetCursor(kCursorArrow);
  else if (m_Tool == kToolMagnifier)
    ShowZoomingCursor();
  else
    ShowGrabCursor(false);
}

void CZoomWindow::StartTimer() {
  // At most one timer runs: m_Timer is 0 when there is none, and a second press keeps the existing
  // one.
  if (!m_Timer) m_Timer = g_timeout_add(kTimerMs, &CZoomWindow::OnTick, this);
}

void CZoomWindow::StopTimer() {
  if (m_Timer) g_source_remove(m_Timer);
  m_Timer = 0;
}

bool CZoomWindow::DoTimer() {
  if (m_ButtonDown) {
    const double dx = m_MouseNow.x - m_LastMouse.x, dy = m_MouseNow.y - m_LastMouse.y;
    if (dx != 0 || dy != 0) {
      ShowGrabCursor(true);
      const CGPoint scroll = GetScrollPosition();
      // The scroll position moves against the mouse so that the picture follows the hand: 12
      // pixels to the right lower scroll.x by 12.
      ScrollImage(CGPoint{scroll.x - dx, scroll.y - dy});
      m_LastMouse = m_MouseNow;
      ++m_DragTicks;
      // The larger of the two movements counts: a tick that moves 3 across and 5 up adds 5.
      m_DragDistance += static_cast<int>(std::max(std::fabs(dx), std::fabs(dy)));
    }
    return true;
  }
  StopTimer();
  // The release is noticed here, on the first tick that finds m_ButtonDown clear. Few moving ticks
  // over a short distance make it a click, so a slightly unsteady hand still zooms; anything
  // beyond either limit was a drag.
  const bool click = m_DragTicks <= kClickTicks && m_DragDistance <= kClickDistance;
  m_DragDistance = 0;
  m_DragTicks = 0;
  if (m_Tool == kToolMagnifier && click && m_Level >= 1) {
    // The levels go round: 1 to 2, 2 to 3 and 3 back to 1. The test for at least 1 keeps lower
    // values out of the cycle.
    DoZooming(m_Level % 3 + 1);
  } else if (m_Tool == kToolMagnifier) {
    ShowZoomingCursor();
  } else {
    ShowGrabCursor(false);
  }
  return false;
}

void CZoomWindow::DoControlClick(CGPoint point) {
  // The position is kept for SetZoomImage, which centres on it. OnButtonPress sends the click on
  // after DoMouseDown, so it is set by the time DoTimer zooms on release. At the fit level a click
  // closes the window instead.
  m_Click = point;
  if (m_Level == kLevelFit) DoHide();
}

void CZoomWindow::SetupPopupMenu(CGPoint point, const GdkEvent* trigger) {
  StopTimer();
  // Opening the menu ends a drag in progress, so the picture does not follow the mouse while the
  // menu is up. The click position is kept so that a zoom chosen from the menu centres where it
  // was opened.
  m_ButtonDown = false;
  m_Click = point;
  GtkMenu* menu = GetMenu(m_Mode);
  UpdateMenuStatus(menu);
  lt::gfx::PopupContextMenu(menu, trigger);
}

GtkMenu* CZoomWindow::GetMenu(int mode) {
  auto found = m_Menus.find(mode);
  if (found != m_Menus.end()) return found->second;
  GtkWidget* menu = gtk_menu_new();
  // A new menu has a floating reference; sinking it makes m_Menus an owner, and the destructor
  // gives it back. One menu is built for each mode and then reused.
  g_object_ref_sink(menu);
  for (const MenuEntry& entry : kMenuEntries) {
    GtkWidget* item = nullptr;
    if (!entry.command) {
      item = gtk_separator_menu_item_new();
    } else {
      const std::string label = GetStringFromResource(2345, entry.label, false).GetUtf8();
      item = entry.check ? gtk_check_menu_item_new_with_label(label.c_str())
                         : gtk_menu_item_new_with_label(label.c_str());
      g_object_set_data(G_OBJECT(item), kCommandKey, GUINT_TO_POINTER(entry.command));
      g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer self) {
                         auto* zoom = static_cast<CZoomWindow*>(self);
                         // A mark being set by the update handler is not a choice of the user and
                         // sends no command.
                         if (zoom->m_UpdatingMenu) return;
                         const auto command = static_cast<OSType>(
                             GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(item), kCommandKey)));
                         // The choice is sent to the window as a command event, so menu items take
                         // the same way as other commands, through the handler installed in the
                         // constructor to DoCommand.
                         PPx::SysCarbonEvent event(kEventClassCommand, kEventCommandProcess);
                         event.SetParameter(kEventParamCommandID, typeCommandID, command);
                         event.SetParameter(kEventParamMenuItem, typeMenuItem, GTK_WIDGET(item));
                         zoom->SendEvent(event);
                       }),
                       this);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
  }
  gtk_widget_show_all(menu);
  gtk_menu_attach_to_widget(GTK_MENU(menu), m_Area, nullptr);
  m_Menus[mode] = GTK_MENU(menu);
  return GTK_MENU(menu);
}

void CZoomWindow::UpdateMenuStatus(GtkMenu* menu) {
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    const auto command =
        static_cast<OSType>(GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(l->data), kCommandKey)));
    if (!command) continue;
    // Each item is offered to the window's own command handler, which sets whether it can be
    // chosen and its check mark. This runs before every opening, because a cached menu still shows
    // the state of its last use.
    PPx::SysCarbonEvent event(kEventClassCommand, kEventCommandUpdateStatus);
    event.SetParameter(kEventParamCommandID, typeCommandID, command);
    event.SetParameter(kEventParamMenuItem, typeMenuItem, GTK_WIDGET(l->data));
    SendEvent(event);
  }
  g_list_free(items);
}

// ---------------------------------------------------------------- commands and keys

bool CZoomWindow::IsCommandEnabled(OSType command) const {
  // Neither zoom step is offered at the fit level, which has no place in the order 1, 2, 3, nor at
  // the end of that order the step would pass. DoCommand tests the levels again, so a command from
  // elsewhere has no effect there either.
  if (command == kCmdZoomIn) return m_Level != kLevelFit && m_Level != 3;
  if (command == kCmdZoomOut) return m_Level != kLevelFit && m_Level != 1;
  return command == kCmdFitWidth || command == kCmdFitWindow || command == kCmdInformation ||
         command == kCmdPrint || command == kCmdClose;
}

bool CZoomWindow::IsCommandChecked(OSType command) const {
  if (command == kCmdFitWidth) return m_Level != kLevelFit;
  if (command == kCmdFitWindow) return m_Level == kLevelFit;
  return false;
}

bool CZoomWindow::DoCommand(OSType command) {
  if (command == kCmdZoomIn) {
    if (m_Level == 1 || m_Level == 2) DoZooming(m_Level + 1);
  } else if (command == kCmdZoomOut) {
    if (m_Level == 2 || m_Level == 3) DoZooming(m_Level - 1);
  } else if (command == kCmdFitWindow) {
    // Fitting again would forget the level to go back to.
    if (m_Level != kLevelFit) DoZooming(kLevelFit);
  } else if (command == kCmdFitWidth) {
    // From the fit level this returns to where the user was: fitting at level 2 leaves m_PrevLevel
    // at 2, and this command zooms to 2 again. At any other level it shows the same level once
    // more, centred on the last click.
    DoZooming(m_Level == kLevelFit ? m_PrevLevel : m_Level);
  } else if (command == kCmdInformation) {
    ShowInformation();
  } else if (command == kCmdPrint) {
    DoPrint();
  } else if (command == kCmdClose) {
    DoHide();
  } else {
    return false;
  }
  return true;
}

bool CZoomWindow::DoRawKeyUp(guint keyval) {
  // Keys act on release. OnKeyRelease passes them in lower case, so the i case also serves a
  // capital I.
  const CGPoint scroll = GetScrollPosition();
  switch (keyval) {
    case GDK_KEY_Left:
      ScrollImage(CGPoint{scroll.x - kArrowStep, scroll.y});
      return true;
    case GDK_KEY_Right:
      ScrollImage(CGPoint{scroll.x + kArrowStep, scroll.y});
      return true;
    case GDK_KEY_Up:
      ScrollImage(CGPoint{scroll.x, scroll.y - kArrowStep});
      return true;
    case GDK_KEY_Down:
      ScrollImage(CGPoint{scroll.x, scroll.y + kArrowStep});
      return true;
    case GDK_KEY_space:
      DoHide();
      return true;
    case GDK_KEY_i:
      ShowInformation();
      return true;
    default:
      return false;
  }
}

void CZoomWindow::ShowInformation() {
  // A window without a widget, such as one opened for a PDF, has no page to describe, and nothing
  // happens.
  CPage* page = m_Widget ? m_Widget->getPage() : nullptr;
  IContent* content = page ? page->getContent() : nullptr;
  if (!content) return;
  if (CApp* app = CApp::getApp()) app->ShowPageInformation(content);
  SetCursor(kCursorArrow);
}

// ---------------------------------------------------------------- toolbar

void CZoomWindow::SendToolbarEvent(const PPx::CFString& identifier, unsigned short kind) {
  WindowRef window = GetSysWindow();
  PPx::EventTarget* target = window ? lt::gfx::GetWindowEventTarget(window) : nullptr;
  if (!target) return;
  PPx::SysCarbonEvent event(kEventClassToolbar, kind);
  event.SetParameter(kEventParamToolbarItem, typeCFStringRef, identifier);
  target->SendEvent(event);
}

void CZoomWindow::UpdateToolbar() {
  // Printing prints the level-1 picture: only once there is one.
  SendToolbarEvent("com.quillmark.MacLT.toolbarItem.zoomprint",
                   Unpainted(m_Images[0]) ? kToolbarDisable : kToolbarEnable);
}

// ---------------------------------------------------------------- printing

void CZoomWindow::CalculatePrintRect(const CGRect& area, Rect& rect) {
  // rect comes in as the picture's size and goes out as its place on the paper. If the fit into an
  // area of 600 by 800 at the origin comes to 600 by 450, the picture is centred with left 0 and
  // top (800 - 450) / 2 = 175.
  const int w = rect.right - rect.left, h = rect.bottom - rect.top;
  int fitW = static_cast<int>(area.size.width), fitH = static_cast<int>(area.size.height);
  CFlpUtil::GeneralFitImageSize(w, h, fitW, fitH, true);
  const int left = static_cast<int>(area.origin.x) + (static_cast<int>(area.size.width) - fitW) / 2;
  const int top = static_cast<int>(area.origin.y) + (static_cast<int>(area.size.height) - fitH) / 2;
  rect = Rect{short(top), short(left), short(top + fitH), short(left + fitW)};
}

void CZoomWindow::PrintImage(cairo_t* cr, const CGRect& area) {
  // Level 1's picture is printed whatever level is on screen, which is why DoZooming does not
  // delete it when changing levels.
  CImage* image = m_Images[0];
  if (!cr || Unpainted(image)) return;
  cairo_surface_t* pixels = image->GetMacGWorld()->surface;
  if (!pixels) return;
  cairo_surface_flush(pixels);
  const int w = ImageWidth(image), h = ImageHeight(image);
  Rect rect{0, 0, short(h), short(w)};
  CalculatePrintRect(area, rect);
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  cairo_clip(cr);
  cairo_translate(cr, rect.left, rect.top);
  // The fitted rectangle is divided by the picture's size, so the whole picture fills it exactly;
  // both sizes are known to be above 0 here.
  cairo_scale(cr, double(rect.right - rect.left) / w, double(rect.bottom - rect.top) / h);
  cairo_set_source_surface(cr, pixels, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_restore(cr);
}

PPx::CFString CZoomWindow::PrintErrorText(long error) {
  std::string text = GetStringFromResource(2343, 39, true).GetUtf8();
  char number[32];
  // The code follows the text after a space and ends the sentence: -50 adds " -50.".
  std::snprintf(number, sizeof number, " %ld.", error);
  return PPx::CFString::FromUtf8(text + number);
}

OSStatus CZoomWindow::DoPrint() {
  // Without a level 1 picture there is nothing to print; this counts as success, so no error is
  // shown.
  if (Unpainted(m_Images[0])) return noErr;
  if (ExportFile() && ChoiceIsCancel()) return noErr;
  GtkPrintOperation* op = gtk_print_operation_new();
  gtk_print_operation_set_job_name(op, kJobName);
  gtk_print_operation_set_n_pages(op, 1);
  gtk_print_operation_set_unit(op, GTK_UNIT_POINTS);
  GtkPrintSettings* settings = gtk_print_settings_new();
  // Page ranges count from 0, so 0 to 0 is the job's single page.
  GtkPageRange range{0, 0};
  gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
  gtk_print_settings_set_page_ranges(settings, &range, 1);
  gtk_print_operation_set_print_settings(op, settings);
  g_object_unref(settings);
  // DrawPrintPage is called back with this window, so the window and its level 1 picture must last
  // until the operation has run.
  g_signal_connect(op, "draw-page", G_CALLBACK(DrawPrintPage), this);
  const OSStatus status =
      lt::print::RunPrintOperation(op, GTK_PRINT_OPERATION_ACTION_PRINT_DIALOG, GetSysWindow(),
                                   "printing the zoomed page", noErr);
  // The dialog went over the window: the window comes to the front again.
  Select();
  g_object_unref(op);
  if (status != noErr) MessageDlg(0, PrintErrorText(status), "", "", "", "");
  return status;
}

// ---------------------------------------------------------------- GTK signals

gboolean CZoomWindow::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* zoom = static_cast<CZoomWindow*>(self);
  cairo_surface_t* pixels = zoom->m_Shown ? zoom->m_Shown->GetMacGWorld()->surface : nullptr;
  if (!pixels) return FALSE;
  cairo_surface_flush(pixels);
  cairo_set_source_surface(cr, pixels, 0, 0);
  cairo_paint(cr);
  return TRUE;
}

gboolean CZoomWindow::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* zoom = static_cast<CZoomWindow*>(self);
  // GTK reports a double click as an extra event besides the two presses. Ignoring it makes a
  // double click count as two single ones.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  const CGPoint scroll = zoom->GetScrollPosition();
  // Event positions count from the corner of the whole picture, the rest of the code from the
  // visible corner: 700 with the view scrolled to 500 is 200.
  const CGPoint content{event->x - scroll.x, event->y - scroll.y};
  gtk_widget_grab_focus(zoom->m_Area);
  PPx::SysCarbonEvent click(kEventClassControl, event->button == 3
                                                    ? kEventControlContextualMenuClick
                                                    : kEventControlClick);
  click.SetParameter(kEventParamMouseLocation, typeHIPoint, content);
  if (event->button == 3) {
    zoom->SetupPopupMenu(content, reinterpret_cast<GdkEvent*>(event));
    return TRUE;
  }
  if (!zoom->DoMouseDown(content, CGPoint{event->x_root, event->y_root}, int(event->button)))
    return TRUE;
  // A link followed closed the window; else the press is the view's click.
  if (zoom->m_Running) zoom->m_ImageView.SendEvent(click);
  return TRUE;
}

gboolean CZoomWindow::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  if (event->button == 1) static_cast<CZoomWindow*>(self)->DoMouseUp();
  return TRUE;
}

gboolean CZoomWindow::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* zoom = static_cast<CZoomWindow*>(self);
  const CGPoint scroll = zoom->GetScrollPosition();
  zoom->DoMouseMoved(CGPoint{event->x - scroll.x, event->y - scroll.y},
                     CGPoint{event->x_root, event->y_root});
  return FALSE;
}

gboolean CZoomWindow::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  // A set holds each key once, however often it repeats while held down. Lower case makes press
  // and release match even if Shift changes between them.
  static_cast<CZoomWindow*>(self)->m_KeysDown.insert(gdk_keyval_to_lower(event->keyval));
  return FALSE;
}

gboolean CZoomWindow::OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* zoom = static_cast<CZoomWindow*>(self);
  const guint key = gdk_keyval_to_lower(event->keyval);
  // A release counts only if this window saw the press. A space bar already held when the window
  // opens therefore does not close it on release.
  if (!zoom->m_KeysDown.erase(key)) return TRUE;
  return zoom->DoRawKeyUp(key) ? TRUE : FALSE;
}

gboolean CZoomWindow::OnTick(gpointer self) {
  auto* zoom = static_cast<CZoomWindow*>(self);
  if (zoom->DoTimer()) return G_SOURCE_CONTINUE;
  // DoTimer removed the source: it must not be removed twice.
  return G_SOURCE_REMOVE;
}
