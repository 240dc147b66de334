// One resource of a book: its id, href and media type.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

// There is no setter for a single string: setAttribute takes all three together from another
// CResourceItem.
class CResourceItem : public CAttributeItem {
 public:
  explicit CResourceItem(_EYesNo fromContext) : CAttributeItem(fromContext) {}
  ~CResourceItem() override = default;

  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CResourceItem*>(other);
    // Null or an item of another type leaves this one as it was; the test comes before the base
    // copy so that no half-copied item results.
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_Id = item->m_Id;
    m_Href = item->m_Href;
    m_MediaType = item->m_MediaType;
  }

  PPx::CFString getId() const { return m_Id; }
  PPx::CFString getHref() const { return m_Href; }
  PPx::CFString getMediaType() const { return m_MediaType; }

 private:
  PPx::CFString m_Id;
  PPx::CFString m_Href;
  PPx::CFString m_MediaType;
};
