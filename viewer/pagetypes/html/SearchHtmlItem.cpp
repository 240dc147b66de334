#include "viewer/pagetypes/html/SearchHtmlItem.h"

#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/wHtml.h"

void CSearchHtmlItem::Empty() {
  EmptyHits();
  m_Text = CFAString();
  m_HasText = false;
  m_Occurrences.clear();
  m_HasOccurrences = false;
}

void CSearchHtmlItem::Highlight(int hit) {
  CPage* page = GetPage();
  if (!m_HasOccurrences || !page || hit < 0 || hit >= static_cast<int>(m_Occurrences.size()))
    return;
  if (auto* widget = dynamic_cast<CwHtml*>(page->getWidget())) {
    widget->HightLightText(m_Text, m_MatchCase, m_Occurrences[static_cast<size_t>(hit)]);
    SetHighlighted(true);
  }
}

void CSearchHtmlItem::Unhighlight() {
  CPage* page = GetPage();
  if (auto* widget = page ? dynamic_cast<CwHtml*>(page->getWidget()) : nullptr) {
    widget->UnHightAll();
    SetHighlighted(false);
  }
}
