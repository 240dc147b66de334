// The book view's over-shoot setting: whether it is on, and the minimum added
// to the page-curl renderer's overshoot (never negative through the setter).
#pragma once

#include "viewer/package/AttributeItem.h"

class COverShoot : public CAttributeItem {
 public:
  // Both values stored unchanged (the constructor does not limit the minimum).
  COverShoot(_EYesNo fromContext, int minimum, unsigned char enabled)
      : CAttributeItem(fromContext), m_Enabled(enabled), m_Minimum(minimum) {}
  ~COverShoot() override = default;

  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<COverShoot*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_Enabled = item->m_Enabled;
    setMinimum(item->m_Minimum);
  }

  unsigned char getEnabled() const { return m_Enabled; }
  int getMinimum() const { return m_Minimum; }
  void setEnabled(unsigned char value) { m_Enabled = value; }
  void setMinimum(int value) { m_Minimum = value < 0 ? 0 : value; }

 private:
  unsigned char m_Enabled;
  int m_Minimum;
};
