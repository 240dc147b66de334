// Book binder rings: their count and type. Stored values only.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

class CBookBinder : public CAttributeItem {
 public:
  // A ring count of -1 is taken as one ring.
  CBookBinder(_EYesNo fromContext, int rings, PPx::CFString ringType)
      : CAttributeItem(fromContext), m_NumRings(rings == -1 ? 1 : rings), m_RingType(ringType) {}
  ~CBookBinder() override = default;

  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CBookBinder*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_NumRings = item->m_NumRings;
    m_RingType = item->m_RingType;
  }

  int getNumRings() const { return m_NumRings; }
  PPx::CFString getRingType() const { return m_RingType; }
  void setNumRings(int rings) { m_NumRings = rings; }
  void setRingType(PPx::CFString type) { m_RingType = type; }

 private:
  int m_NumRings;
  PPx::CFString m_RingType;
};
