// CPDFItem: one page of a PDF document on a markup page (kind 2). It keeps
// its source and page number (counted from 1) and fits itself like every
// item; the document is not opened or drawn yet.
#pragma once
#include "viewer/markup/Item.h"

class CPDFItem : public CPlainItem {
 public:
  CPDFItem(CFAString path, int pageNumber, Rect& bound, CView* parent)
      : CPlainItem(bound, false, false, CFAString(), parent),
        m_Path(path),
        m_PageNumber(pageNumber) {
    m_Type = kPDF;
  }
  void Load() {}
  CFAString getPath() const { return m_Path; }
  int getPageNumber() const { return m_PageNumber; }

 private:
  CFAString m_Path;
  int m_PageNumber;
};
