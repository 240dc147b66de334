// The book view's view-size setting: whether the book is stretched to the view
// (else it keeps its proportions), minimum sizes and a copy-flip-document flag.
// A new setting keeps proportions, with no minimum size and the flag off.
#pragma once

#include "viewer/package/AttributeItem.h"

class CViewSize : public CAttributeItem {
 public:
  CViewSize() : CAttributeItem(eYes) {}
  ~CViewSize() override = default;

  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CViewSize*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_Stretch = item->m_Stretch;
    m_MinWidth = item->m_MinWidth;
    m_MinHeight = item->m_MinHeight;
    m_CopyFlipdoc = item->m_CopyFlipdoc;
  }

  unsigned char getStretch() const { return m_Stretch; }
  int getMinWidth() const { return m_MinWidth; }
  int getMinHeight() const { return m_MinHeight; }
  unsigned char getCopyFlipdoc() const { return m_CopyFlipdoc; }
  void setStretch(unsigned char value) { m_Stretch = value; }
  void setMinWidth(int value) { m_MinWidth = value; }
  void setMinHeight(int value) { m_MinHeight = value; }
  void setCopyFlipdoc(unsigned char value) { m_CopyFlipdoc = value; }

 private:
  unsigned char m_Stretch = 0;
  int m_MinWidth = 0;
  int m_MinHeight = 0;
  unsigned char m_CopyFlipdoc = 0;
};
