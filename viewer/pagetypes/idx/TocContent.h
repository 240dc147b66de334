// CTocContent: the content of a table-of-contents item. It lists the book's
// indexed pages (the entries, kept by CIdxContent), one per line, and counts
// the book pages the table needs at a page size; the first page keeps a band
// for the title.
#pragma once
#include <cstdint>

#include "viewer/pages/IdxContent.h"
#include "viewer/pagetypes/idx/IdxLayout.h"

class CTocContent : public CIdxContent {
 public:
  CTocContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url, PPx::CFString mime,
              PPx::CFString extra, IPluginPageFactory* factory);

  PPx::CFString getType() override { return "TocContent"; }
  void Initialize() override {}
  // Lays the table out again when the size changed (the pages made so far
  // are flushed); the number of book pages, at least 1.
  int GetNumPages(int width, int height) override;

  // Entries on relative page: the first holds what fits below the title.
  int GetItemsNumInPage(int page) const;
  void SetTocPerPg();
  void SetTocSize(int width, int height);
  const lt::idx::TocGeometry& Geometry() const { return m_Geometry; }
  int getRowHeight() const { return m_RowHeight; }

 protected:
  ~CTocContent() override = default;

 private:
  std::int32_t m_PageWidth = 0, m_PageHeight = 0;
  std::int32_t m_RowHeight;  // text height + 2, measured once
  lt::idx::TocGeometry m_Geometry;
};
