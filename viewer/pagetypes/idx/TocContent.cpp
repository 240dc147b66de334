/*
 * Works out how many pages a table of contents needs; GetNumPages has to run before the geometry
 * is read, since it fills it for the page size.
 */
#include "viewer/pagetypes/idx/TocContent.h"

#include "viewer/core/Font.h"

CTocContent::CTocContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                         PPx::CFString mime, PPx::CFString extra, IPluginPageFactory* factory)
    : CIdxContent(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                  std::move(extra), factory),
      m_RowHeight(CFont::TextHeight() + 2) {
  Initialize();
}

int CTocContent::GetNumPages(int width, int height) {
  if (width != m_PageWidth || height != m_PageHeight) {
    FlushPages();
    m_PageWidth = width;
    m_PageHeight = height;
    SetTocPerPg();
  }
  // Counted anew on each call, so a changed number of entries shows without a new geometry.
  return lt::idx::TocPageCount(m_Geometry, getContentList()->GetCount());
}

int CTocContent::GetItemsNumInPage(int page) const {
  return page == 0 ? m_Geometry.firstPageRows : m_Geometry.rowsPerPage;
}

void CTocContent::SetTocPerPg() {
  m_Geometry = lt::idx::MakeTocGeometry(m_PageWidth, m_PageHeight, m_RowHeight);
}

// Leaves the row counts alone; the next SetTocPerPg replaces both values.
void CTocContent::SetTocSize(int width, int height) {
  m_Geometry.entryWidth = width;
  m_Geometry.rowHeight = height;
}
