#include "viewer/pagetypes/html/SearchHtmlItem.h"

#include "viewer/pages/Page.h"
#include "viewer/pagetypes/html/wHtml.h"

void CSearchHtmlItem::Empty() {
  EmptyHits();
  m_Text = CFAString();
  m_HasText = false;
  m_Occurrences.clear();
  m_Found.clear();
  m_HasOccurrences = false;
}

void CSearchHtmlItem::Highlight(int hit) {
  CPage* page = GetPage();
  if (!m_HasOccurrences || !page || hit < 0 || hit >= static_cast<int>(m_Occurrences.size()))
    return;
  if (auto* widget = dynamic_cast<CwHtml*>(page->getWidget())) {
    // The hit's own text, case and all: the web view's find then selects
    // the match of the search's rule, not one of its own.
    const size_t i = static_cast<size_t>(hit);
    widget->HightLightText(m_Found[i], true, m_Occurrences[i]);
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
