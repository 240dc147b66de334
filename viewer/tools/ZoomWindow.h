// CZoomWindow: one thing of the open book enlarged over the whole screen (a
// page, the picture under a point of a page, or the first page of a PDF file
// a link names), run modally over the book window until it closes. Three
// magnifications and a fit-to-window view, a hand and a magnifier tool,
// links of the page, printing and the page information. One window per use:
// GetZoomWindow makes it, ResetZoomWindow destroys it afterwards.
#pragma once
#include <cairo.h>
#include <gtk/gtk.h>

#include <map>
#include <memory>
#include <set>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/threads/OffThread.h"
#include "platform/ui/Window.h"
#include "viewer/core/ZoomWindowHost.h"

class CImage;
class CPageWidget;
class PDFPreviewDrawer;

class CZoomWindow : public PPx::Window, public IZoomWindowHost {
 public:
  // What is shown: the whole page, the picture under a point, a linked PDF.
  enum : int { kModePage = 303, kModeObject = 304, kModePDF = 305 };
  enum : int { kToolHand = 0, kToolMagnifier = 1 };
  static constexpr int kLevelFit = -1;
  // Cursors: the magnifier (at levels 1 and 2; at level 3, where a click
  // steps back to 1), the open and the closed hand; 0 the arrow.
  enum : int { kCursorArrow = 0, kCursorZoomIn = 132, kCursorZoomOut = 133 };
  enum : int { kCursorOpenHand = 142, kCursorClosedHand = 143 };
  // The drag timer's period, and how much a press may move and still be a
  // click: at most 10 ticks with movement and 3 pixels in all.
  static constexpr int kTimerMs = 50;
  static constexpr int kClickTicks = 10;
  static constexpr int kClickDistance = 3;
  // Arrow keys scroll by this many pixels.
  static constexpr int kArrowStep = 100;

  // How the window gets its toolbar of kind 'Zoom' (the program's toolbar
  // code, which lives above this layer).
  using ToolbarInstaller = OSStatus (*)(WindowRef, OSType);
  static void SetToolbarInstaller(ToolbarInstaller installer);

  static CZoomWindow* GetZoomWindow();
  static void ResetZoomWindow();
  static CZoomWindow* PeekZoomWindow() { return s_ZoomWindow; }

  ~CZoomWindow() override;
  const char* ClassName() const override { return "CZoomWindow"; }

  void SetWindowRef(WindowRef book) { m_BookWindow = book; }
  WindowRef GetBookWindow() const { return m_BookWindow; }
  // The target of the toolbar's 'ZOMW' events.
  PPx::EventTarget* GetImageView() { return &m_ImageView; }
  PPx::EventTarget* GetImageViewTarget() override { return GetImageView(); }

  // Shows the whole page of widget, or (wholePage false) the picture under
  // point in the widget's coordinates, at level 1; returns when the window
  // is hidden.
  void ShowWidget(CPageWidget* widget, bool wholePage, CGPoint* point);
  // Shows the first page of the PDF file at path (loaded unless the drawer
  // holds one already); the window stays empty when it cannot be loaded.
  // Returns when the window is hidden.
  void PreviewPDFLink(PPx::CFString path, PPx::CFString bookUrl, bool);
  // ShowWidget and PreviewPDFLink without the modal run: the window is up
  // when they return (RunModal then waits for its end).
  void OpenWidget(CPageWidget* widget, bool wholePage, CGPoint* point);
  void OpenPDFLink(PPx::CFString path);
  void RunModal();
  bool IsRunning() const { return m_Running; }
  // Discards the level images, ends the modal run and hides the window; the
  // book window can be used again.
  void DoHide();
  void DoWindowClose() override { DoHide(); }

  void DoZooming(int level);
  bool PaintPageImg();
  void SetZoomImage();
  // Scrolls to (x, y), each kept between 0 and its bar's maximum.
  void ScrollImage(CGPoint origin);
  void ChangeTool();
  void ShowGrabCursor(bool closed);
  void ShowZoomingCursor();
  // Contextual click at point (content coordinates): stops the drag timer,
  // keeps the point and pops up the mode's menu (trigger may be null).
  void SetupPopupMenu(CGPoint point, const GdkEvent* trigger = nullptr);
  // A click at point (content coordinates): kept for re-centring; at the fit
  // level it closes the window.
  void DoControlClick(CGPoint point);
  void StartTimer();
  void StopTimer();
  // Prints the level-1 picture on one page; nothing when there is none. 0,
  // or the error that was reported (a cancel is no error).
  OSStatus DoPrint();
  // Draws the level-1 picture fitted into area (keeping its proportions,
  // enlarged when smaller) and centred there.
  void PrintImage(cairo_t* cr, const CGRect& area);
  static void CalculatePrintRect(const CGRect& area, Rect& rect);
  // The alert text of a printing error.
  static PPx::CFString PrintErrorText(long error);
  void ShowInformation();
  // Enables (kind 2) or disables (kind 1) an item of the window's toolbar.
  void SendToolbarEvent(const PPx::CFString& identifier, unsigned short kind);

  // The pointer and keys as the window gets them. Points in content
  // coordinates are relative to the visible part's top-left corner; screen
  // points give the pointer's travel. A press is ignored (false) unless it
  // is the primary button inside the visible part (not on the scroll bars).
  bool DoMouseDown(CGPoint content, CGPoint screen, int button);
  void DoMouseUp() { m_ButtonDown = false; }
  void DoMouseMoved(CGPoint content, CGPoint screen);
  // One drag-timer tick; false once the timer stopped.
  bool DoTimer();
  // Arrows, space and "i"; false for other keys.
  bool DoRawKeyUp(guint keyval);

  // The zoom commands: 'Zpzi', 'Zpzo', 'Zpfw', 'Zpfs', 'Zpim', 'Zppn', 'Zprt'.
  bool IsCommandEnabled(OSType command) const;
  bool IsCommandChecked(OSType command) const;
  bool DoCommand(OSType command);

  int GetZoomLevel() const { return m_Level; }
  int GetPreviousLevel() const { return m_PrevLevel; }
  int GetTool() const { return m_Tool; }
  int GetMode() const { return m_Mode; }
  int GetCursorId() const { return m_CursorId; }
  // The image shown now; null when nothing is.
  CImage* GetShownImage() const { return m_Shown; }
  CImage* GetLevelImage(int level) const;
  CGPoint GetScrollPosition() const;
  // The largest scroll position at the shown image.
  CGPoint GetScrollMaximum() const;
  // The scroll view's size and the part of it the image shows in.
  CGSize GetScrollViewSize() const { return m_ScrollSize; }
  CGSize GetVisibleSize() const;
  CGPoint GetClickPosition() const { return m_Click; }
  GtkWidget* GetImageArea() const { return m_Area; }
  GtkScrolledWindow* GetScrollView() const { return m_Scroll; }
  // The contextual menu of a mode, made on first use.
  GtkMenu* GetMenu(int mode);
  PDFPreviewDrawer* GetPDFDrawer() const { return m_Drawer.get(); }

 private:
  CZoomWindow();
  void SetupViews();
  void ShowOverBook();
  void UpdateToolbar();
  void SetCursor(int id);
  void ClearImages();
  // The size of a level's picture: the scroll view's times factor, within
  // kMaxZoomPicturePixels.
  Rect LevelSize(double factor) const;
  // When the picture shown at this level was decoded smaller than it is
  // shown, decodes its file at the shown size on an OS thread and draws it
  // in when done. A level change or the window's hiding cancels it.
  void SharpenPicture();
  // The sharper decode awaited is not wanted any more: dropped when it
  // still waits its turn, stopped at its next row when it runs.
  void CancelSharpening();
  // A point of the shown page image in the widget's coordinates.
  bool MapToPage(CGPoint content, CGPoint& page) const;
  OSStatus PopupMenuEventsHandler(PPx::SysCarbonEvent& event);
  void UpdateMenuStatus(GtkMenu* menu);

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnKeyRelease(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnTick(gpointer self);

  static CZoomWindow* s_ZoomWindow;
  static ToolbarInstaller s_ToolbarInstaller;

  int m_Level = 1;
  int m_PrevLevel = kLevelFit;
  int m_Tool = kToolHand;
  int m_Mode = kModePage;
  int m_DragDistance = 0;
  int m_DragTicks = 0;
  bool m_ButtonDown = false;
  bool m_Running = false;
  bool m_UpdatingMenu = false;
  int m_CursorId = kCursorArrow;
  // The screen rectangle the window covers, and the scroll view's size.
  Rect m_Content{};
  CGSize m_ScrollSize{};
  // Level 1's picture (printing uses it) and the current level's; the
  // others are dropped.
  CImage* m_Images[4] = {};
  // The picture's place in object mode's level picture.
  Rect m_PicturePlace{};
  // The sharper decode awaited, 0 for none, and what cancels it.
  unsigned m_Sharpening = 0;
  lt::threads::CancelToken m_SharpenCancel;
  CImage* m_Current = nullptr;
  CImage* m_Shown = nullptr;
  CPageWidget* m_Widget = nullptr;
  CGPoint m_Point{};
  CGPoint m_Click{};
  CGPoint m_LastMouse{};
  CGPoint m_MouseNow{};
  WindowRef m_BookWindow = nullptr;
  bool m_BookWasSensitive = true;
  guint m_Timer = 0;
  PPx::EventTarget m_ImageView;
  GtkWidget* m_Box = nullptr;
  GtkScrolledWindow* m_Scroll = nullptr;
  GtkWidget* m_Area = nullptr;
  std::map<int, GtkMenu*> m_Menus;
  // Keys pressed while the window had them: the release of a key pressed
  // in the book window (the space that opened this window) does nothing.
  std::set<guint> m_KeysDown;
  std::unique_ptr<PDFPreviewDrawer> m_Drawer;
  // The PDF shown (or waiting for its file's check) and how many were
  // asked for: a check that ends for an earlier one changes nothing.
  PPx::CFString m_PDFPath;
  unsigned m_PDFRequest = 0;
  // Loads the PDF of m_PDFPath; while its file is checked the window stays
  // empty, and it is loaded and shown again when the check ends.
  void LoadPDF();
};

// Registers the zoom window as the book view's zoom and preview service and
// gives it the program's toolbar installer. Once at program start.
void ZoomWindowInitialization(CZoomWindow::ToolbarInstaller installer);
