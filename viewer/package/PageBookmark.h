// One reader's bookmark on one content: the tab's label and colour, the page
// it shows on, where its tab was last laid out, and the URL of its content.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/package/AttributeItem.h"

class CPageBookmark : public CAttributeItem {
 public:
  CPageBookmark() : CAttributeItem(eYes) {}
  // Copies page, text, colour and id; the tab rectangle starts at zero.
  explicit CPageBookmark(const CPageBookmark* other) : CAttributeItem(eYes) {
    if (!other) return;
    m_PageNumber = other->m_PageNumber;
    m_Text = other->m_Text;
    m_Color = other->m_Color;
    m_Id = other->m_Id;
  }
  ~CPageBookmark() override = default;

  int getPageNumber() const { return m_PageNumber; }
  void setPageNumber(int page) { m_PageNumber = page; }
  const PPx::CFString& getText() const { return m_Text; }
  void setText(const PPx::CFString& text) { m_Text = text; }
  const RGBColor& getColor() const { return m_Color; }
  void setColor(const RGBColor& color) { m_Color = color; }
  const Rect& getRect() const { return m_Rect; }
  void setRect(const Rect& rect) { m_Rect = rect; }
  const PPx::CFString& getId() const { return m_Id; }
  void setId(const PPx::CFString& id) { m_Id = id; }

 private:
  int m_PageNumber = -1;
  PPx::CFString m_Text;
  RGBColor m_Color;
  Rect m_Rect;
  PPx::CFString m_Id;
};
