/*
 * Keeps the four margins in range by sending every value, from the constructor and from
 * setAttribute alike, through the setters, which apply the shared Limit. A new way of setting a
 * margin should do the same.
 */
#include "viewer/package/PageInset.h"

#include "viewer/package/SettingLimits.h"

CPageInset::CPageInset(_EYesNo fromContext, double top, double bottom, double inner, double outer,
                       bool centerfold)
    : CAttributeItem(fromContext) {
  setTop(top);
  setBot(bottom);
  setInner(inner);
  setOuter(outer);
  m_Centerfold = centerfold;
}

void CPageInset::setAttribute(CAttributeItem* other) {
  auto* inset = dynamic_cast<CPageInset*>(other);
  if (!inset) return;
  CAttributeItem::setAttribute(other);
  setInner(inset->m_Inner);
  setOuter(inset->m_Outer);
  setTop(inset->m_Top);
  setBot(inset->m_Bottom);
}

// 0.3 is stored as 0.25 and -0.1 as 0; a value that is no number becomes 0 as well.
void CPageInset::setTop(double value) { m_Top = lt::settings::Limit(value, _MIN(), _MAX()); }
void CPageInset::setBot(double value) { m_Bottom = lt::settings::Limit(value, _MIN(), _MAX()); }
void CPageInset::setInner(double value) { m_Inner = lt::settings::Limit(value, _MIN(), _MAX()); }
void CPageInset::setOuter(double value) { m_Outer = lt::settings::Limit(value, _MIN(), _MAX()); }
