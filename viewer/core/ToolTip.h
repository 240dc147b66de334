// CToolTip: the program's one help tag, shown while the mouse rests over
// something with a description (book edges, contents and overview entries,
// bookmark tabs).
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"

class CToolTip {
 public:
  // The shared tag, made on first use.
  static CToolTip* getToolTip();
  // Deletes the shared tag (hiding it); the next getToolTip makes a new one.
  static void ResetToolTip();

  CToolTip();
  ~CToolTip();
  CToolTip(const CToolTip&) = delete;
  CToolTip& operator=(const CToolTip&) = delete;

  // The text of the next tag.
  void setContent(PPx::CFString text) { m_content = text; }
  const PPx::CFString& getContent() const { return m_content; }
  // Shows the tag for a 40 x 40 hot rectangle centred on a screen point.
  // side 1 puts it below left-aligned, -1 below right-aligned, 0 inside at
  // the top, -2 inside at the bottom; other values keep the last side.
  void Show(Point globalPoint, int side);
  void Hide();

  short getSide() const { return m_side; }
  const Rect& getHotRect() const { return m_hotRect; }

  // The delay before a resting mouse shows a tag, in seconds.
  static double GetDelay();
  static void SetDelay(double seconds);

 private:
  PPx::CFString m_content;
  Rect m_hotRect{};
  short m_side = 18;
};
