// The sleeve: the strip along each outer edge of the open book that holds the
// page-stack edges and the bookmark tabs. CBooksleeve routes hit tests and
// cursors over the strip to the edges and the tabs; its two controls
// (CBooksleeveCtrl), input-only windows over the book view, take the clicks
// there and turn the book to the page under the mouse.
#pragma once
#include "viewer/core/View.h"
#include "viewer/flip/BookEdges.h"

class CBookmark;
class CBooksleeve;
class CCustomFlipview;
class COverlay;

class CBooksleeveCtrl : public CView {
 public:
  CBooksleeveCtrl(CCustomFlipview* view, CBooksleeve* sleeve, bool left);

  void Initialize(PPx::View* superView, const CGRect& frame, bool visible, bool enabled,
                  std::uint32_t features) override;
  // An input-only system view that asks for no size of its own, so that it
  // never widens the book view nor draws over it.
  GtkWidget* CreateSysView() override;
  void SetFrame(const CGRect& frame) override;
  void GetFrame(CGRect& frame) const override { frame = m_Frame; }
  // Places the control on its edge and shows it, or hides it.
  void Activate(bool on);
  void MouseMove(CGPoint&) override {}
  // Turns the book to the page under the mouse, or starts a held turn there.
  void MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) override;
  void DrawSelf(CGContextRef, Rect&) override {}
  // 304 over a bookmark tab of this side, 300 elsewhere on the strip.
  short getMenuID(CGPoint point) override;

  bool IsLeft() const { return m_Left; }
  // Width of the control for a number of sheets.
  static int WidthForSheets(int sheets);

 protected:
  // Moves the pointer to a global point (the held turn's start).
  virtual void WarpPointer(int x, int y);

 private:
  CCustomFlipview* m_View;
  CBooksleeve* m_Sleeve;
  bool m_Left;
  CGRect m_Frame{};
};

class CBooksleeve : public IBooksleeve {
 public:
  explicit CBooksleeve(CCustomFlipview* view);
  ~CBooksleeve() override;
  CBooksleeve(const CBooksleeve&) = delete;
  CBooksleeve& operator=(const CBooksleeve&) = delete;

  void SetBookmark(IBookmarkTabs* tabs) override;
  void SetOverlay(COverlay* overlay) override { m_Overlay = overlay; }
  void Init() override;
  void Activate(bool left, bool right) override;
  bool IsInBooksleeveCtrl(CGPoint point) override;
  bool IsInBooksmarkCtrl(CGPoint point, bool left);
  bool IsInHoldRegion(CGPoint point) override;
  void SetHoldCursor(CGPoint point) override;
  void SetWidgetCursor(CGPoint point) override;

  // The page of the tab or stack edge last found under the mouse (-1: none).
  int GetPageUnderMouse() const { return m_PageUnderMouse; }
  bool GetHoldFlag() const { return m_Hold; }
  bool IsHovering() const { return m_Hover; }
  CBooksleeveCtrl* GetLeftCtrl() const { return m_Left; }
  CBooksleeveCtrl* GetRightCtrl() const { return m_Right; }
  CBookmark* GetBookmark() const { return m_Bookmark; }

 private:
  // Hides the tooltip when the mouse has just left what showed it.
  void EndHover();

  CCustomFlipview* m_View;
  COverlay* m_Overlay = nullptr;
  CBookmark* m_Bookmark = nullptr;
  CBooksleeveCtrl* m_Left = nullptr;
  CBooksleeveCtrl* m_Right = nullptr;
  int m_PageUnderMouse = -1;
  bool m_Hover = false, m_LastHover = false;
  bool m_Hold = false;
};
