// CIdxWidget: base of the generated pages' widgets (table of contents,
// index, thumbnail overview): the page's items, the hit test, the hover
// highlight with its cursor and tooltip, and a click that turns the book to
// an item's page, shows it enlarged (an overview picture), or goes on to the
// book view when it misses every item.
#pragma once
#include "viewer/core/ObList.h"
#include "viewer/pages/PluginPageWidget.h"

class CIdxObject;
class CFlipdoc;
class IContent;

// Cursors of the generated pages: the arrow, a line or title (128), a picture
// that opens enlarged (129), the empty area of the left (139) and right (140)
// page.
enum : int {
  kIdxArrowCursor = 0,
  kIdxLineCursor = 128,
  kIdxZoomCursor = 129,
  kIdxLeftCursor = 139,
  kIdxRightCursor = 140
};
// Sets the pointer's cursor over the book view the generated pages are in.
void SetIdxCursor(int id);
// The last cursor SetIdxCursor set, -1 before any.
int LastIdxCursor();

class CIdxWidget : public CPluginPageWidget {
 public:
  // page is the widget's CPage (may be none); style is not passed on.
  CIdxWidget(CObject* page, unsigned char style);
  ~CIdxWidget() override;

  // The page-widget set-up, then the control activate and deactivate
  // handlers, which take those events and do nothing.
  void Initialize(PPx::View* parent, const CGRect& frame, bool visible, bool enabled,
                  std::uint32_t features) override;
  // Hover: highlight the item under point and let it set cursor and
  // tooltip; outside every item the page's cursor.
  void SetWidgetCursor(CGPoint point) override;
  // The pointer left the page: the hovered item loses its frame and tooltip.
  void MouseLeave() override;
  // A line or title turns the book to its content, a zoomable picture shows
  // its page enlarged; elsewhere the click goes to the book view.
  void MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) override;

  CFlipdoc* getFlipdoc() const { return m_Flipdoc; }
  // The first item with a content whose frame strictly holds point.
  CIdxObject* GetMouseIn(CGPoint point);
  CIdxObject* getHovered() const { return m_Hovered; }
  CObList* getItems() { return &m_Items; }

 protected:
  // Turns the book view to the content's first page.
  virtual void TurnToContent(IContent* content);
  // Whether a click in the item's zoom region (2) may show its page
  // enlarged; no item of this base can.
  virtual bool CanZoomItem(CIdxObject*) { return false; }
  // Shows the content's first page enlarged: the page is loaded at once on
  // this thread, and the book's audio pauses while the modal window is up.
  void ZoomContent(IContent* content);
  // Redraws the page with its items' current highlight: the page image is
  // drawn again and the book view repaints it.
  virtual void RedrawPage();
  // Whether the menu bar or a contextual menu is open now.
  virtual bool MenuOpen();
  // Whether this widget shows the book view's left page.
  virtual bool IsLeftPage();

 private:
  // Ends the hover of the hovered item (tooltip hidden, highlight off).
  void Unhover();

  CFlipdoc* m_Flipdoc;
  CIdxObject* m_Hovered = nullptr;
  CObList m_Items{10};  // CIdxObject*, owned
};
