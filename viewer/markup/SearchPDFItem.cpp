/*
 * Keeps the rectangles of hits in a PDF and passes the chosen one to whatever paints that PDF.
 * Highlight goes to the page's widget for a whole PDF page, or else searches the widget's items;
 * both ways end by releasing the widget.
 */
#include "viewer/markup/SearchPDFItem.h"

#include "viewer/markup/PDFItem.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"

void CSearchPDFItem::Empty() {
  EmptyHits();
  m_Positions.clear();
}

CGRect CSearchPDFItem::GetPosition(int i) const {
  return i >= 0 && i < GetPositionCount() ? m_Positions[static_cast<size_t>(i)] : CGRect{};
}

void CSearchPDFItem::Highlight(int hit) {
  if (hit < 0 || hit >= GetPositionCount()) return;
  CPage* page = GetPage();
  // The mark goes into the back buffer: over another page if this one is
  // not on the spread.
  if (!page || !IsShown(page)) return;
  CPageWidget* widget = page->HoldWidget();
  if (!widget) return;
  // A widget that cannot mark a whole PDF page leaves the record unhighlighted.
  if (m_PDFIndex < 0) {
    if (auto* whole = dynamic_cast<IPDFPageHighlight*>(widget)) {
      whole->HighLightText(m_Positions[static_cast<size_t>(hit)]);
      SetHighlighted(true);
    }
    page->ReleaseWidget();
    return;
  }
  CPDFItem* item = nullptr;
  if (CObList* items = widget->GetObjList()) {
    int n = 0;
    for (POSITION pos = items->GetHeadPosition(); pos && !item;) {
      auto* candidate = dynamic_cast<CItem*>(items->GetNext(pos));
      // The index counts PDF items only, from 0: with index 1 and the items PDF, image, PDF, the
      // third is taken.
      if (candidate && candidate->getType() == CItem::kPDF && n++ == m_PDFIndex)
        item = dynamic_cast<CPDFItem*>(candidate);
    }
  }
  if (item) {
    item->HighLightText(m_Positions[static_cast<size_t>(hit)]);
    SetHighlighted(true);
  }
  page->ReleaseWidget();
}
