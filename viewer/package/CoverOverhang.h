// Size of the cover's overhang over the pages, kept within 0 .. 10.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingLimits.h"

// Stores one overhang size and routes the constructor, the setter and the copy from another item
// through the same limit. A size of 14 is therefore held as 10 and -3 as 0.
class CCoverOverhang : public CAttributeItem {
 public:
  CCoverOverhang(_EYesNo fromContext, int size) : CAttributeItem(fromContext) { setSize(size); }
  ~CCoverOverhang() override = default;

  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CCoverOverhang*>(other);
    // Null or another item type changes nothing, base part included.
    if (!item) return;
    CAttributeItem::setAttribute(other);
    setSize(item->m_Size);
  }

  static int _MIN() { return 0; }
  static int _MAX() { return 10; }

  int getSize() const { return m_Size; }
  void setSize(int size) { m_Size = lt::settings::Limit(size, _MIN(), _MAX()); }

 private:
  int m_Size = 0;
};
