// CIndexContent: the content of an index item. It sorts the book's indexed
// pages by file name (once), groups them under letter headings and lays them
// out in two columns per page; the layout is remade on every page count.
#pragma once
#include <cstdint>
#include <vector>

#include "viewer/pages/IdxContent.h"
#include "viewer/pagetypes/idx/IdxLayout.h"
#include "viewer/pagetypes/idx/PageItem.h"

class CIndexContent : public CIdxContent {
 public:
  CIndexContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url, PPx::CFString mime,
                PPx::CFString extra, IPluginPageFactory* factory);

  PPx::CFString getType() override { return "IndexContent"; }
  // Flushes the pages made so far when the size changed; sorts (the first
  // time) and lays out; the number of index pages, at least 1.
  int GetNumPages(int width, int height) override;

  // Sorts the entry list in place, once per content.
  void SortContent();
  // Lays the entries out into the position list.
  void GetContentPosition();

  // The laid-out headings and lines (CPageItem), in layout order.
  CObList* getPositionList() { return &m_Positions; }
  int getRowHeight() const { return m_RowHeight; }
  void setRowHeight(int height) { m_RowHeight = height; }
  int getColumnWidth() const { return m_ColumnWidth; }
  int getPageCount() const { return m_PageCount; }

  // An entry's name (its file name without extension) when it is a page
  // content; empty otherwise.
  static PPx::CFString EntryName(IContent* entry);

 protected:
  ~CIndexContent() override;

 private:
  void ClearPositions();
  // The sort, once, on entries read from the list (both reordered, and the
  // list with them).
  void Sort(std::vector<lt::idx::IndexEntry>& entries, std::vector<IContent*>& contents);
  // The layout of entries in their order; the names move into the items.
  void Layout(std::vector<lt::idx::IndexEntry>& entries, const std::vector<IContent*>& contents);

  std::int32_t m_PageWidth = 0, m_PageHeight = 0;
  std::int32_t m_RowHeight;  // text height, measured once
  std::int32_t m_ColumnWidth = 0;
  std::int32_t m_PageCount = 1;
  CObList m_Positions{256};  // CPageItem*, into m_Items
  // The items of one layout in one block: an index of thousands of lines
  // would otherwise cost an allocation per line.
  std::vector<CPageItem> m_Items;
  bool m_Sorted = false;
};
