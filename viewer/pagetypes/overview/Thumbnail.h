// CThumbnail: one cell of the thumbnail overview: a framed box with the
// entry's name in a title strip and a small picture of the entry's page
// below it, laid over the page's background so that the picture's key-colour
// pixels show that background. It loads its picture from the overview cache
// (making it when missing), draws and prints itself, and sets the cursor and
// tooltip while the pointer is over it.
#pragma once
#include "viewer/pagetypes/idx/IdxObject.h"

class CImage;

class CThumbnail : public CIdxObject {
 public:
  // The colour round a page's rendering in a thumbnail, shown transparent.
  static constexpr std::uint32_t kKeyColour = 0x666600;

  // flipdoc is the book document (not owned; may be null).
  CThumbnail(IContent* content, CObject* flipdoc);
  ~CThumbnail() override;

  // Region 1 above the title strip's lower edge, 2 below; true when it
  // changed between 1 and 2.
  bool setSelectedRgn(CGPoint point) override;
  // The cell with its top-left corner at (x, y): frame, name, picture and
  // the highlight of the region the pointer is in.
  void DrawToCanvas(int x, int y, CCanvas* canvas) override;
  void Initit() override {}
  // Cursor and tooltip for the pointer at point (widget coordinates).
  void MouseMove(CGPoint& point) override;
  // The cell scaled by scale, without highlight; the title strip keeps its
  // height.
  virtual void PrintToCanvas(int x, int y, CCanvas* canvas, double scale);

  void setTitleHeight(int height) { m_TitleHeight = height; }
  int getTitleHeight() const { return m_TitleHeight; }
  // The picture is loaded (or there will never be one).
  bool AlreadyLoaded() const;
  // The picture area of the cell, in its own coordinates.
  CGRect ImageRect() const;
  // Reads the picture from the overview cache, making it first when it is
  // missing, and paints the page's background at its size. Always true.
  bool LoadBmp();
  // Whether a click on the picture may show the entry's page enlarged.
  bool CanZoomPage();
  // The name in the title strip: the URL's file name without extension, else
  // the content's name.
  PPx::CFString Title();
  // The picture drawn, once made (null before).
  CImage* getComposed() const { return m_Composed; }

  // The tooltip's place and side, shared by all cells.
  static Point ClientOrigin;
  static int curSide;

 private:
  // Lays the thumbnail over the background once, into a picture of the
  // picture area's size; the two parts go.
  void Compose(const CGRect& area);
  // The name drawn centred in the title strip, cut to width w when longer.
  void DrawTitle(int x, int y, int w);

  CObject* m_Flipdoc;
  bool m_NoPicture = false;
  CImage* m_Thumbnail = nullptr;
  CImage* m_Background = nullptr;
  CImage* m_Composed = nullptr;
  int m_TitleHeight = 0;
};
