// Style of the bookmark tabs on the book edges: shape (0 round rectangle,
// 1 triangle), auto size, 3-D and gradient effects, slope and gap, and the
// book's whole "bookmark" setting text as its pattern.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

class CBookmarkItem : public CAttributeItem {
 public:
  explicit CBookmarkItem(_EYesNo fromContext) : CAttributeItem(fromContext) {}
  ~CBookmarkItem() override = default;

  // Copies the pattern only.
  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CBookmarkItem*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_Pattern = item->m_Pattern;
  }

  PPx::CFString getPattern() const { return m_Pattern; }
  PPx::CFString getType() const { return m_Type; }
  bool getAutoSize() const { return m_AutoSize; }
  int getShape() const { return m_Shape; }
  bool get3dEffect() const { return m_3dEffect; }
  bool getGradEffect() const { return m_GradEffect; }
  int getSlope() const { return m_Slope; }
  int getGap() const { return m_Gap; }

  void setPattern(PPx::CFString pattern) { m_Pattern = pattern; }
  void setType(PPx::CFString type) { m_Type = type; }
  void setAutoSize(bool value) { m_AutoSize = value; }
  void setShape(int value) { m_Shape = value; }
  void set3dEffect(bool value) { m_3dEffect = value; }
  void setGradEffect(bool value) { m_GradEffect = value; }
  void setSlope(int value) { m_Slope = value; }
  void setGap(int value) { m_Gap = value; }

 private:
  PPx::CFString m_Pattern{"1"};
  PPx::CFString m_Type;
  bool m_AutoSize = false;
  int m_Shape = 0;
  bool m_3dEffect = true;
  bool m_GradEffect = true;
  int m_Slope = 10;
  int m_Gap = -8;
};
