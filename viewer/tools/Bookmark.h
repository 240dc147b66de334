// The reader's bookmarks as coloured tabs sticking out of the page stacks on
// the book's two outer edges. CBookmark keeps the tab list (copies of the
// contents' bookmarks, in page order), lays the tabs out for the shown spread,
// answers hit and hover tests and draws through its two edge controls
// (CBookmarkCtrl), one per side, into the renderer's back buffer.
#pragma once
#include <cairo.h>
#include <pango/pango.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/flip/BookEdges.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/tools/TabPicture.h"

class CBookmark;
class CBookmarkItem;
class CCustomFlipview;
class CFlipGL;
class CPageBookmark;

// The tab style, copied from the book's bookmark style record.
struct BookmarkRec {
  int shape = 0;  // 0 round, 1 slanted; anything else round with both effects
  int slope = 0;  // corner radius or slant inset, 0 .. 20
  int gap = 0;    // space after each tab, -20 .. 20
  bool gradient = false;
  bool threeD = false;
  bool autoSize = false;
};

// The numbers a tab layout depends on.
struct TabLayoutInput {
  int leftPage = -1, rightPage = 0, pageCount = 0;
  bool standard = true;  // left-to-right page order
  int maxThickness = 14;
  int spineX = 0, pageWidth = 0, pageBottom = 0, pageHeight = 0;
  int slope = 0, gap = 0;
  bool autoSize = false;
  bool operator==(const TabLayoutInput&) const = default;
};

struct TabPlace {
  Rect rect{};
  bool left = false;
  bool current = false;
};

struct TabLayout {
  int leftThickness = 0, rightThickness = 0;
  std::vector<TabPlace> tabs;  // one per tab, in list order
};

// Stack thickness of each side for the spread (sheets capped at the maximum,
// the thinner side scaled, then times the thickness factor).
void TabStackThickness(const TabLayoutInput& in, int& left, int& right);
// Lays the tabs out: pages are the tabs' page numbers in ascending order,
// textWidths the width of each tab's text (its first 26 characters).
TabLayout LayoutBookmarkTabs(const TabLayoutInput& in, const std::vector<int>& pages,
                             const std::vector<int>& textWidths);
// The text a tab shows: its first 23 characters and "..." past 26.
PPx::CFString TabDisplayText(const PPx::CFString& text);
// Black text on a tab colour whose luminance (0.299 R + 0.587 G + 0.114 B,
// truncated, shifted right by 8 bits) exceeds 134, else white.
bool TabTextIsBlack(const RGBColor& colour);

class CBookmarkCtrl {
 public:
  CBookmarkCtrl(CBookmark* owner, CCustomFlipview* view, bool left);

  // Recomputes the hit rectangle from the book's geometry (true); false
  // leaves it.
  void Activate(bool on);
  bool Contains(Point point) const;
  // The tab of this side under the point, walking from the nearest tab
  // towards the deepest one.
  bool IsPointOnBookmark(CGPoint point, int& page);
  // Hover: the tab under the point shows its whole text in the tooltip.
  void MouseMove(CGPoint& point);
  // One tab: body, rim and text, into cr (back-buffer coordinates).
  void Draw(cairo_t* cr, bool left, bool current, Rect rect, const PPx::CFString& text,
            RGBColor colour, const BookmarkRec& style);

  Rect GetRect() const { return m_Rect; }
  int GetThickness() const { return m_Thickness; }
  void SetThickness(int thickness) { m_Thickness = thickness; }
  int GetPageUnderMouse() const { return m_PageUnderMouse; }
  bool IsLeft() const { return m_Left; }

 private:
  void DrawRoundBookmark(cairo_t* cr, bool current, Rect body, RGBColor colour,
                         const BookmarkRec& style, bool threeD, bool gradient);
  void DrawTriangleBookmark(cairo_t* cr, bool current, Rect body, RGBColor colour,
                            const BookmarkRec& style, bool threeD, bool gradient);
  // Fills the body column by column from its inner edge outward; inset(i)
  // gives column i's inset at both ends.
  template <typename Inset>
  void DrawGradient(cairo_t* cr, const Rect& body, RGBColor colour, bool gradient, Inset inset);
  void DrawText(cairo_t* cr, bool left, Rect rect, const PPx::CFString& text, RGBColor colour);

  CBookmark* m_Owner;
  CCustomFlipview* m_View;
  bool m_Left;
  int m_PageUnderMouse = -1;
  Rect m_Rect{};
  int m_Thickness = 0;
  RGBColor m_GradientEnd{};
};

class CBookmark : public IBookmarkTabs {
 public:
  static constexpr double ThicknessFactor = 1.5;

  explicit CBookmark(CCustomFlipview* view);
  ~CBookmark() override;
  CBookmark(const CBookmark&) = delete;
  CBookmark& operator=(const CBookmark&) = delete;

  void SetRefreshFlag() override { m_Refresh = true; }
  void UpdateBookmark() override;
  void Draw(bool currentOnly) override;
  void ChangeSize(int viewWidth, CBookInset* inset) override;
  bool ContainLeft(Point point) override { return m_Left->Contains(point); }
  bool ContainRight(Point point) override { return m_Right->Contains(point); }
  bool IsInBooksmarkCtrl(CGPoint point, bool left, int& page) override;

  void Activate(bool left, bool right);
  bool Contain(Point point) { return ContainRight(point) || ContainLeft(point); }
  // Hover: true while a tab lies under the point, page its page (-1: none).
  bool DoMouseMove(Point point, int& page);
  // List position of the side's tab nearest to the shown spread; -1: none.
  int GetTopBookmark(bool left) const;
  // The tabs of a side from the nearest towards the deepest.
  std::vector<int> HitOrder(bool left) const;
  // Width and height of a text at 10 points; 0 x 0 when empty.
  static void GetTextExtent(const PPx::CFString& text, int& width, int& height);
  // A new layout of text in the tabs' face at 10 points (the caller unrefs it).
  static PangoLayout* TextLayout(const PPx::CFString& text);

  const BookmarkRec& GetStyle() const { return m_Style; }
  int GetCount() const { return int(m_List.size()); }
  CPageBookmark* GetTab(int index) const;
  CBookmarkCtrl* GetLeftCtrl() const { return m_Left.get(); }
  CBookmarkCtrl* GetRightCtrl() const { return m_Right.get(); }
  int GetMaxThickness() const { return m_MaxThickness; }
  int GetLeftThickness() const { return m_LeftThickness; }
  int GetRightThickness() const { return m_RightThickness; }
  bool IsHovering() const { return m_Hover; }
  bool IsTabOnLeft(int index) const;
  bool IsTabCurrent(int index) const;
  CCustomFlipview* GetView() const { return m_View; }

 private:
  friend class CBookmarkCtrl;
  void UpdateBookmarkStyle();
  void UpdateBookmarkList();
  void UpdateBookmarkPosition();
  void ClearBookmarkList() {
    m_List.clear();
    m_TextWidths.clear();
    m_Images.clear();
    m_LaidOut.reset();
  }
  // Each tab drawn once into a picture of its own (transparent around the
  // shape), copied into the back buffer on every redraw: the list and the
  // style change only at a rebuild, which drops the pictures.
  struct Picture {
    std::unique_ptr<TabPicture> picture;
    int width = -1, height = -1;
    bool left = false, current = false;
  };
  // The tab's picture for its place now, drawn anew when its size, side or
  // currency changed; null when none can be made.
  const TabPicture* TabImage(int index, const Rect& rect, bool left, bool current);
  TabLayoutInput LayoutInput() const;

  CCustomFlipview* m_View;
  int m_PageCount = 0;
  BookmarkRec m_Style;
  std::unique_ptr<CBookmarkCtrl> m_Left, m_Right;
  CBookmarkCtrl* m_CtrlUnderMouse = nullptr;
  bool m_Hover = false;
  bool m_Refresh = true;
  int m_MaxThickness = 14;
  int m_LeftThickness = 0, m_RightThickness = 0;
  std::vector<std::unique_ptr<CPageBookmark>> m_List;
  std::vector<int> m_TextWidths;  // of each tab's first 26 characters
  std::vector<Picture> m_Images;
  // Of each tab of the last layout: on the left edge, and current.
  std::vector<TabPlace> m_Places;
  // What the last layout of this list was made from; none after a rebuild.
  std::optional<TabLayoutInput> m_LaidOut;
};

// Registers the makers of the tabs and the sleeve with the book view.
void BookEdgesInitialization();
