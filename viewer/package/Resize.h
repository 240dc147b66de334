// Whether the main window may be resized by the user; the aspect and the
// resize type are stored values only.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

class CResize : public CAttributeItem {
 public:
  explicit CResize(_EYesNo fromContext) : CAttributeItem(fromContext) {}
  ~CResize() override = default;

  // Copies can-resize, the aspect width and height; not the resize type.
  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CResize*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_CanResize = item->getCanResize() ? 1 : 0;
    m_AspectWidth = item->m_AspectWidth;
    m_AspectHeight = item->m_AspectHeight;
  }

  bool getCanResize() const { return m_CanResize != 0; }
  int getAspectWidth() const { return m_AspectWidth; }
  int getAspectHeight() const { return m_AspectHeight; }
  PPx::CFString getResizeType() const { return m_ResizeType; }

  void setCanResize(unsigned char value) { m_CanResize = value; }
  void setAspectWidth(int value) { m_AspectWidth = value; }
  void setAspectHeight(int value) { m_AspectHeight = value; }
  void setResizeType(PPx::CFString type) { m_ResizeType = type; }

  unsigned char CanResize(int& aspectWidth, int& aspectHeight) const {
    aspectWidth = m_AspectWidth;
    aspectHeight = m_AspectHeight;
    return m_CanResize;
  }
  void GetAspectRatio(int& aspectWidth, int& aspectHeight) const {
    aspectWidth = m_AspectWidth;
    aspectHeight = m_AspectHeight;
  }

 private:
  int m_AspectWidth = 1;
  int m_AspectHeight = 1;
  unsigned char m_CanResize = 1;
  PPx::CFString m_ResizeType;
};
