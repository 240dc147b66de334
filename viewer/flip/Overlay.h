// COverlay and COverlayCtrl: the page-stack edges beside the open book. Each
// side knows its edge rectangle, how many sheets it draws and which pages it
// stands for; it draws through the renderer, answers hit and hold-region tests
// and shows the page number under the mouse in the shared tooltip.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/flip/FlipView.h"
#include "viewer/package/ContentAttribute.h"

class CBookInset;
class COverlay;
class CPage;

class COverlayCtrl {
 public:
  explicit COverlayCtrl(IFlipView* view);

  void UpdateValues(bool fromFront, int pages, int count);
  void Draw(ESide side, int leftThickness, int rightThickness, int coverOverhang,
            unsigned char closed);
  void DrawShadow(ESide side, int leftThickness, int rightThickness, int coverOverhang,
                  unsigned char closed);
  void Activate(unsigned char on);
  bool Contains(Point point);
  bool IsInHoldRegion(CGPoint point);
  double GetHorizontalPercentage(int x);
  void MouseMove(CGPoint& point);
  PPx::CFString GetDisplayText(int page, CPage*& pageObject);

  Rect GetEdgeRect() const { return m_EdgeRect; }
  Rect GetHotRect() const { return m_HotRect; }
  int GetThickness() const { return m_Thickness; }
  int GetPages() const { return m_Pages; }
  int GetPageUnderMouse() const { return m_PageUnderMouse; }

 private:
  friend class COverlay;

  IFlipView* m_View = nullptr;
  COverlay* m_Overlay = nullptr;
  Rect m_EdgeRect{};
  int m_Side = 0;
  int m_Thickness = 0;
  int m_Pages = 0;
  int m_PageUnderMouse = 0;
  Rect m_HotRect{};
  bool m_CountsFromFront = false;
};

class COverlay {
 public:
  explicit COverlay(IFlipView* view);
  virtual ~COverlay();
  COverlay(const COverlay&) = delete;
  COverlay& operator=(const COverlay&) = delete;

  void ChangeSize(Rect leftEdge, Rect rightEdge, int width, CBookInset* inset);
  void UpdateValues(unsigned char standardDirection, int leftPage, int rightPage, int totalPages);
  void Draw(unsigned char standardDirection, int leftPage, int rightPage, int totalPages,
            int coverOverhang);
  void DrawCoverOverhangShadow(bool standardDirection, int leftPage, int rightPage, int totalPages,
                               int coverOverhang);
  void Activate(unsigned char left, unsigned char right);
  bool Contain(Point point, bool& isLeft);
  bool IsInHoldRegion(CGPoint point);
  bool DoMouseMove(Point point, int& page);

  COverlayCtrl* GetLeftEdge() const { return m_LeftEdge; }
  COverlayCtrl* GetRightEdge() const { return m_RightEdge; }
  int GetMaxThickness() const { return m_MaxThickness; }
  int GetTotalPages() const { return m_TotalPages; }
  bool GetStandardDirection() const { return m_StandardDirection; }

 private:
  friend class COverlayCtrl;
  // Which edges draw the closed (wave) profile for these pages.
  void Closed(int leftPage, int rightPage, int totalPages, bool& leftClosed,
              bool& rightClosed) const;

  IFlipView* m_View = nullptr;
  int m_TotalPages = 0;
  bool m_StandardDirection = false;
  int m_MaxThickness = 0;
  COverlayCtrl* m_RightEdge = nullptr;
  COverlayCtrl* m_LeftEdge = nullptr;
  COverlayCtrl* m_EdgeUnderMouse = nullptr;
  bool m_OverEdge = false;
};
