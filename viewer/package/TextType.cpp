/*
 * Manages the font that a text group owns, made on first request and freed with the group, and
 * copies one group's values to another, fonts by value so that two groups never share one.
 */
#include "viewer/package/TextType.h"

#include "viewer/core/Font.h"

CTextType::CTextType(_EYesNo fromContext) : CAttributeItem(fromContext) {}

// The font may never have been asked for; deleting null does nothing.
CTextType::~CTextType() { delete m_Font; }

CFont* CTextType::getFont() {
  if (!m_Font) m_Font = new CFont();
  return m_Font;
}

void CTextType::setAttribute(CAttributeItem* other) {
  auto* item = dynamic_cast<CTextType*>(other);
  if (!item || item == this) return;
  CAttributeItem::setAttribute(other);
  m_Option = item->m_Option;
  m_Shown = item->m_Shown;
  m_Extension = item->m_Extension;
  m_Transparent = item->m_Transparent;
  m_Border = item->m_Border;
  m_Position = item->m_Position;
  m_Alignment = item->m_Alignment;
  *getFont() = *item->getFont();
}
