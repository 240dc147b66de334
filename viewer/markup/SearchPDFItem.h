// CSearchPDFItem: the hits of one PDF page or one PDF item of a markup
// page: which PDF item of the page (-1 for a whole PDF page) and per hit its
// rectangle, relative to the item's lower-left corner with y upward.
#pragma once
#include <vector>

#include "viewer/markup/SearchItem.h"

// A page widget showing a whole PDF page, which paints its page's hits.
class IPDFPageHighlight {
 public:
  virtual ~IPDFPageHighlight() = default;
  virtual void HighLightText(CGRect hit) = 0;
};

class CSearchPDFItem : public CSearchItem {
 public:
  CSearchPDFItem() { SetType(kAnnoTypePDF); }

  void Empty() override;
  // Hit i (0 to count - 1) is painted by the record's PDF item on its page,
  // or with PDF index -1 by the page's widget.
  void Highlight(int hit) override;

  void AddPosition(CGRect rect) { m_Positions.push_back(rect); }
  int GetPositionCount() const { return static_cast<int>(m_Positions.size()); }
  // A zero rectangle when i is out of range.
  CGRect GetPosition(int i) const;
  void SetPDFIndex(int index) { m_PDFIndex = index; }
  int GetPDFIndex() const { return m_PDFIndex; }

 private:
  std::vector<CGRect> m_Positions;
  int m_PDFIndex = -1;
};
