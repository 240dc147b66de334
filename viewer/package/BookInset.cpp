/*
 * Passes constructor arguments and copied values alike through the limiting setters, so no path
 * stores a margin outside the range: 0.35 becomes 0.2 and -0.1 becomes 0.
 */
#include "viewer/package/BookInset.h"

#include "viewer/package/SettingLimits.h"

CBookInset::CBookInset(_EYesNo fromContext, double top, double bottom, double side)
    : CAttributeItem(fromContext) {
  setTop(top);
  setBot(bottom);
  setSide(side);
}

void CBookInset::setAttribute(CAttributeItem* other) {
  // Null or another item type leaves this object and its base part unchanged.
  auto* inset = dynamic_cast<CBookInset*>(other);
  if (!inset) return;
  CAttributeItem::setAttribute(other);
  setSide(inset->m_Side);
  setTop(inset->m_Top);
  setBot(inset->m_Bottom);
}

void CBookInset::setTop(double value) { m_Top = lt::settings::Limit(value, _MIN(), _MAX()); }
void CBookInset::setBot(double value) { m_Bottom = lt::settings::Limit(value, _MIN(), _MAX()); }
void CBookInset::setSide(double value) { m_Side = lt::settings::Limit(value, _MIN(), _MAX()); }
