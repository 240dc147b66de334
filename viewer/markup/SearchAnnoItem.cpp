/*
 * Keeps the offsets of hits in one paragraph of a text box and has them marked by finding that box
 * among the page's items. Highlight needs the page on the spread, holds its widget during the
 * walk, and sets the flag without which Unhighlight does nothing.
 */
#include "viewer/markup/SearchAnnoItem.h"

#include <algorithm>

#include "viewer/markup/AnnoItem.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"

void CSearchAnnoItem::Empty() {
  EmptyHits();
  m_Starts.clear();
  m_Ends.clear();
}

int CSearchAnnoItem::GetStartIndex(int i) const {
  return i >= 0 && static_cast<size_t>(i) < m_Starts.size() ? m_Starts[static_cast<size_t>(i)] : -1;
}

int CSearchAnnoItem::GetEndIndex(int i) const {
  return i >= 0 && static_cast<size_t>(i) < m_Ends.size() ? m_Ends[static_cast<size_t>(i)] : -1;
}

void CSearchAnnoItem::Highlight(int hit) {
  // The two lists are filled by separate calls, so only indexes present in both count as hits.
  const int count = static_cast<int>(std::min(m_Starts.size(), m_Ends.size()));
  if (hit != kAllHits && (hit < 0 || hit >= count)) return;
  CPage* page = GetPage();
  // The mark goes into the back buffer: over another page if this one is
  // not on the spread.
  if (!page || !IsShown(page)) return;
  CPageWidget* widget = page->HoldWidget();
  if (!widget) return;
  CAnnoItem* box = nullptr;
  if (CObList* items = widget->GetObjList()) {
    int boxes = 0;
    // Only annotation items advance the count: with m_AnnoIndex 2 and the items image, text, PDF,
    // text, the fourth is taken. An index of 0 ends the loop at once.
    for (POSITION pos = items->GetHeadPosition(); pos && !box && boxes < m_AnnoIndex;) {
      auto* item = dynamic_cast<CItem*>(items->GetNext(pos));
      if (item && item->getType() == CItem::kAnnotation && ++boxes == m_AnnoIndex)
        box = dynamic_cast<CAnnoItem*>(item);
    }
  }
  if (box) {
    const int first = hit == kAllHits ? 0 : hit, last = hit == kAllHits ? count - 1 : hit;
    for (int i = first; i <= last; ++i)
      box->Highlight(m_ParserIndex, m_Starts[static_cast<size_t>(i)],
                     m_Ends[static_cast<size_t>(i)]);
    SetHighlighted(true);
  }
  page->ReleaseWidget();
}
