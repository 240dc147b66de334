// A magnifying-glass setting: on or off and the glass's width and height,
// with the view it belongs to.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

class CView;

class CMagnifyingGlass : public CAttributeItem {
 public:
  CMagnifyingGlass(_EYesNo fromContext, CView* view) : CAttributeItem(fromContext), m_View(view) {}
  ~CMagnifyingGlass() override = default;

  // Copies enabled, width and height.
  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CMagnifyingGlass*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_Enabled = item->m_Enabled;
    m_Width = item->m_Width;
    m_Height = item->m_Height;
  }

  bool getEnabled() const { return m_Enabled; }
  int getWidth() const { return m_Width; }
  int getHeight() const { return m_Height; }
  void setEnabled(bool value) { m_Enabled = value; }
  void setWidth(int value) { m_Width = value; }
  void setHeight(int value) { m_Height = value; }

 private:
  int m_Width = 400;
  int m_Height = 200;
  bool m_Enabled = false;
  CView* m_View;
  bool m_Flag = false;
  PPx::CFString m_Text;
};
