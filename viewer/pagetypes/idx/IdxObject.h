// CIdxObject: one rectangular item of a generated page (a contents or index
// line, an index letter heading): the content it stands for, its frame in
// page coordinates, its highlight and tooltip state, the region of it the
// pointer was last in, and the drawing and mouse hooks concrete items fill in.
#pragma once
#include <cstdint>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/core/ObList.h"

class CCanvas;
class CToolTip;
class IContent;
namespace PPx {
class View;
class SysCarbonEvent;
}  // namespace PPx

class CIdxObject : public CObject {
 public:
  // content may be none (a heading); it is not owned.
  explicit CIdxObject(IContent* content);
  ~CIdxObject() override = default;
  CIdxObject(const CIdxObject&) = delete;
  CIdxObject& operator=(const CIdxObject&) = delete;

  // Records the region at point (region 1, the whole item, here); true when
  // the change needs a redraw.
  virtual bool setSelectedRgn(CGPoint point);
  // Draws the item with its frame's top-left corner at (x, y): here the blue
  // highlight frame when the item is highlighted.
  virtual void DrawToCanvas(int x, int y, CCanvas* canvas);
  virtual void Initit() {}
  // Stores frame as the item's frame; the other arguments are not used.
  virtual void Initialize(PPx::View* view, const CGRect& frame, bool visible, bool enabled,
                          unsigned long features);
  virtual void MouseMove(CGPoint&) {}
  virtual void MouseClick(PPx::SysCarbonEvent&, CGPoint&) {}
  virtual void MouseEnter(CGPoint&) {}
  virtual void MouseLeave() {}
  virtual void DrawSelf(CGContextRef, Rect&) {}

  void GetFrame(CGRect& frame) const { frame = m_Frame; }
  IContent* getContent() const { return m_Content; }
  int getSelectedRgn() const { return m_SelectedRgn; }
  bool getHiLight() const { return m_HiLight; }
  double getHiLightTime() const { return m_HiLightTime; }
  // Switching on also records the time.
  void setHiLight(bool on);
  bool getToolTipShown() const { return m_ToolTipShown; }
  void setToolTipShown(bool shown) { m_ToolTipShown = shown; }
  CToolTip* getToolTip() const { return m_ToolTip; }
  // For a content of type "ContentUrl": url = its URL as the package names
  // it, true. Otherwise url = "", false.
  bool IsContentUrl(PPx::CFString& url);

 protected:
  IContent* m_Content;
  bool m_HiLight = false;
  double m_HiLightTime = 0;  // seconds since 2001-01-01
  CToolTip* m_ToolTip;
  bool m_ToolTipShown = false;
  CGRect m_Frame{};
  std::int32_t m_SelectedRgn = 0;
};

// Seconds since 2001-01-01, the clock of the highlight time.
double AbsoluteTimeNow();
// The pointer's place on the screen; (0, 0) without a display.
Point GlobalMousePoint();

// The highlight frame: one pixel of blue around (x, y, width, height) in the
// canvas, then black as the drawing colour.
void DrawHighlightFrame(int x, int y, int width, int height, CCanvas* canvas);

// Makes the canvas's port (or a port over its cairo target) current while
// it lives; the previous port comes back after.
class CanvasPortScope {
 public:
  explicit CanvasPortScope(CCanvas* canvas);
  ~CanvasPortScope();
  CanvasPortScope(const CanvasPortScope&) = delete;
  CanvasPortScope& operator=(const CanvasPortScope&) = delete;

 private:
  struct GrafPort* m_Saved;
  struct GrafPort* m_Own = nullptr;
};
