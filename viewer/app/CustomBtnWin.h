// CCustomBtnWin: a book's own skinned button bar, a window without frame
// holding one row of picture buttons cut from the book's skin strips. It
// floats at one of nine places of the screen's work area, or sits docked on
// top of its book window, which then follows it. A press sends 'QLMF' to the
// book window; the window's 'QLCB' events switch the buttons.
#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <array>

#include "platform/CFString.h"
#include "platform/events/Timer.h"
#include "platform/ui/Window.h"

class CBookCustomization;

// The bar's event class: kinds 1 to 13, no parameters.
constexpr OSType kEventClassCustomBtn = FourCC("QLCB");

enum CustomBtnState { kCustomBtnOn = 0, kCustomBtnOff = 2 };

class CCustomBtnWin : public PPx::Window {
 public:
  static constexpr int kButtonCount = 30;
  static constexpr long kFirstButton = 101;
  static constexpr long kMoveButton = 126;

  // A new bar from its window description, hidden; null on failure.
  static CCustomBtnWin* GetANewWindow();
  ~CCustomBtnWin() override;
  const char* ClassName() const override { return "CCustomBtnWin"; }

  // Builds the bar's buttons for a book window from the customisation;
  // nothing without one. The caller shows the bar.
  void SetupButtons(CBookCustomization* customisation, WindowRef bookWindow);
  bool IsFloating() const { return m_Floating; }
  WindowRef GetBookWindow() const { return m_BookWindow; }

  // 'QLCB' kinds 1 to 13; always answers not handled.
  OSStatus HandleEvent(PPx::SysCarbonEvent& event);
  // A press at where (the bar's content coordinates): the move button starts
  // a drag, another enabled button sends 'QLMF' number - 94 to the book
  // window (only 103 and 104 while the bar is not the active window).
  OSStatus DoMouseDown(const CGPoint& where);
  // Every 0.02 s while installed: a drag in progress, or the docked book
  // window kept under the bar.
  void DoTimer();
  // A floating bar's timer runs while the move button is held; a docked
  // bar's from setup on, resting whenever neither window has moved since its
  // last tick.
  void InstallTimer();
  void RemoveTimer();
  // The idle pass's call while the viewer is active: the bar goes above its
  // book window each time that window becomes the active one.
  void FollowBookWindow(bool bookWindowActive);
  bool IsTimerInstalled() const { return m_Timer.IsInstalled(); }

  // The button of control number 101 to 130; null for others.
  GtkWidget* GetButtonByID(long number) const;
  void SetButtonStatus(long number, bool enabled);
  void SetupOneButton(long number, int index, const PPx::CFString& imagePath, CGRect frame);
  // Paints a button with a cell of its strip: the cached one, else the strip
  // read from imagePath. A strip that cannot be read leaves the button blank.
  void LoadButtonImage(GtkWidget* button, const PPx::CFString& imagePath, CustomBtnState state);
  // The book's own image unless it is missing or a picture of another size
  // than a strip's, else the default skin's.
  static PPx::CFString getImagePath(CBookCustomization* customisation, const PPx::CFString& name,
                                    const PPx::CFString& suffix);
  // The cell width of a strip of that height (17, 28 or 40; square otherwise).
  static int CellWidth(int stripHeight);
  // A strip the bar can show: 17, 30 or 42 high and at most
  // kMaxSkinStripCells cells wide. IsUsableStrip reads only the file's header.
  static bool IsStripSize(int width, int height);
  static bool IsUsableStrip(const PPx::CFString& path);

  bool CanZoomPage(bool left);
  bool CanPrintPage(bool left);
  bool CanAddBookmark(bool left);

  // The cell a button shows now (-1 blank), for callers that check looks.
  int GetButtonCell(long number) const;

 protected:
  void FinishInit() override;

 private:
  CCustomBtnWin() = default;
  friend class PPx::Window;
  static void OnPressed(GtkGestureMultiPress*, gint, gdouble x, gdouble y, gpointer self);

  struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
  };
  Rect BarBounds() const;
  Rect BookBounds() const;
  void MoveBar(int x, int y);
  void MoveBook(int x, int y);

  std::array<GdkPixbuf*, kButtonCount> m_Strips{};
  std::array<int, kButtonCount> m_Cells{};
  WindowRef m_BookWindow = nullptr;
  bool m_Floating = false;
  bool m_Dragging = false;
  short m_DragOffsets[4] = {0, 0, 0, 0};
  int m_ButtonHeight = 0;
  bool m_GlueDirty = false;
  bool m_RaisedOverBook = false;  // a window moved since the glue last looked
  gulong m_BookConfigure = 0, m_BarConfigure = 0;
  GtkGesture* m_Press = nullptr;
  PPx::FunctionTimer m_Timer{[this] { DoTimer(); }};
};
