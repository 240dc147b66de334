// Front and back cover images of a book, each drawn tiled or not.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

// Holds a book's front and back cover image strings with a tiled byte for each. The constructor
// and setters store what they are given, and setAttribute copies all four values from another
// cover item after the base class part.
class CBookCover : public CAttributeItem {
 public:
  CBookCover(_EYesNo fromContext, PPx::CFString front, PPx::CFString back, unsigned char frontTiled,
             unsigned char backTiled)
      : CAttributeItem(fromContext),
        m_FrontCover(front),
        m_BackCover(back),
        m_FrontTiled(frontTiled),
        m_BackTiled(backTiled) {}
  ~CBookCover() override = default;

  void setAttribute(CAttributeItem* other) override {
    // A null or differently typed argument ends the call before the base copy, so no half-copied
    // state arises.
    auto* item = dynamic_cast<CBookCover*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_FrontCover = item->m_FrontCover;
    m_BackCover = item->m_BackCover;
    m_FrontTiled = item->m_FrontTiled;
    m_BackTiled = item->m_BackTiled;
  }

  PPx::CFString getFrontCover() const { return m_FrontCover; }
  PPx::CFString getBackCover() const { return m_BackCover; }
  // The byte is kept as given and tested here, so 1 and 255 both read as tiled.
  bool getFrontTiled() const { return m_FrontTiled != 0; }
  bool getBackTiled() const { return m_BackTiled != 0; }
  void setFrontCover(PPx::CFString value) { m_FrontCover = value; }
  void setBackCover(PPx::CFString value) { m_BackCover = value; }
  void setFrontTiled(unsigned char value) { m_FrontTiled = value; }
  void setBackTiled(unsigned char value) { m_BackTiled = value; }

 private:
  PPx::CFString m_FrontCover;
  PPx::CFString m_BackCover;
  unsigned char m_FrontTiled;
  unsigned char m_BackTiled;
};
