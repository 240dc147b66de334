// CToc: a line of a generated page. Kind 1 is a contents line (the entry's
// file name, a dot leader and its page number at the right edge); any other
// kind an index line (name, ", ", number). Without a content it is an index
// letter heading, drawn in bold.
#pragma once
#include "viewer/pagetypes/idx/IdxObject.h"

class CToc : public CIdxObject {
 public:
  // A heading showing title.
  CToc(PPx::CFString title, int kind);
  // A line for content.
  CToc(IContent* content, int kind);
  ~CToc() override = default;

  void DrawToCanvas(int x, int y, CCanvas* canvas) override;
  // Cursor 128, and the entry's full address as tooltip, shown at once.
  void MouseMove(CGPoint& point) override;
  // As DrawToCanvas at scale: font 12 x scale (at most 12), frame times
  // scale, no highlight frame.
  virtual void PrintToCanvas(int x, int y, CCanvas* canvas, double scale);

  const PPx::CFString& getUrl() const { return m_Url; }
  const PPx::CFString& getTitle() const { return m_Title; }
  int getKind() const { return m_Kind; }

  // Shared by every line: where the tooltip of the hovered line was first
  // shown, and on which side.
  static Point ClientOrigin;
  static int curSide;

 private:
  // Draws heading or line text into (x, y, w, h) at font size size; reserve
  // is the index kind's extra margin.
  void DrawText(int x, int y, int w, int h, CCanvas* canvas, short size, int reserve);

  PPx::CFString m_Url;
  PPx::CFString m_Title;
  int m_Kind;
};
