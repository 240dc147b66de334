// A setting of one content text with a list of item texts.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

class CItemAttr : public CAttributeItem {
 public:
  explicit CItemAttr(_EYesNo fromContext) : CAttributeItem(fromContext) {}
  ~CItemAttr() override = default;

  CItemAttr(const CItemAttr&) = delete;
  CItemAttr& operator=(const CItemAttr&) = delete;

  // Copies the content and replaces the own items by copies of the other's.
  void setAttribute(CAttributeItem* other) override;
  CItemAttr& operator=(CItemAttr* other) {
    setAttribute(other);
    return *this;
  }

  PPx::CFString getContent() const { return m_Content; }
  int getItemCount() const { return m_Items.GetCount(); }
  // A copy of the item at the position, or "" when there is none.
  PPx::CFString getItem(int index);
  // Replaces the item at the position, or appends the text when there is none.
  void setItem(int index, PPx::CFString text);

 private:
  PPx::CFString m_Content;
  CStringList m_Items;
};
