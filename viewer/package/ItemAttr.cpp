/*
 * Copies, reads and writes a list of texts by index; position 0 stands for no element.
 */
#include "viewer/package/ItemAttr.h"

void CItemAttr::setAttribute(CAttributeItem* other) {
  auto* item = dynamic_cast<CItemAttr*>(other);
  // Self-copy stops here, since RemoveAll would empty the very list being read.
  if (!item || item == this) return;
  CAttributeItem::setAttribute(other);
  m_Content = item->m_Content;
  m_Items.RemoveAll();
  unsigned long pos = item->m_Items.GetHeadPosition();
  while (pos) m_Items.AddTail(item->m_Items.GetNext(pos));
}

PPx::CFString CItemAttr::getItem(int index) {
  if (index < 0 || index >= m_Items.GetCount()) return PPx::CFString();
  return m_Items.GetAt(m_Items.FindIndex(index));
}

void CItemAttr::setItem(int index, PPx::CFString text) {
  // A negative index gives position 0 and so appends.
  unsigned long pos = index >= 0 ? m_Items.FindIndex(index) : 0;
  if (pos)
    m_Items.SetAt(pos, text);
  else
    m_Items.AddTail(text);
}
