#include "viewer/pagetypes/idx/IndexContent.h"

#include <vector>

#include "viewer/core/Font.h"
#include "viewer/core/Paths.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pagetypes/idx/IdxLayout.h"
#include "viewer/pagetypes/idx/PageItem.h"

namespace {

std::vector<lt::idx::IndexEntry> Entries(CObList* list, std::vector<IContent*>& contents) {
  std::vector<lt::idx::IndexEntry> entries;
  entries.reserve(size_t(list->GetCount()));
  contents.clear();
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* entry = static_cast<IContent*>(list->GetNext(pos));
    lt::idx::IndexEntry e;
    e.isPage = entry && entry->getType() == "ContentUrl";
    if (e.isPage) e.name = CIndexContent::EntryName(entry).GetUnits();
    entries.push_back(std::move(e));
    contents.push_back(entry);
  }
  return entries;
}

}  // namespace

CIndexContent::CIndexContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                             PPx::CFString mime, PPx::CFString extra, IPluginPageFactory* factory)
    : CIdxContent(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                  std::move(extra), factory),
      m_RowHeight(CFont::TextHeight()) {}

CIndexContent::~CIndexContent() { ClearPositions(); }

void CIndexContent::ClearPositions() {
  while (!m_Positions.IsEmpty()) delete m_Positions.RemoveHead();
}

PPx::CFString CIndexContent::EntryName(IContent* entry) {
  if (!entry || entry->getType() != "ContentUrl") return PPx::CFString();
  auto* url = dynamic_cast<IContentUrl*>(entry);
  return url ? GetFileName(url->getUrl(), false) : PPx::CFString();
}

int CIndexContent::GetNumPages(int width, int height) {
  if (width != m_PageWidth || height != m_PageHeight) {
    FlushPages();
    m_PageWidth = width;
    m_PageHeight = height;
  }
  m_ColumnWidth = m_PageWidth / 2;
  SortContent();
  GetContentPosition();
  return m_PageCount;
}

void CIndexContent::SortContent() {
  if (m_Sorted) return;
  m_Sorted = true;
  CObList* list = getContentList();
  std::vector<IContent*> contents;
  const std::vector<int> order = lt::idx::IndexSortOrder(Entries(list, contents));
  list->RemoveAll();
  for (int i : order) list->AddTail(contents[size_t(i)]);
}

void CIndexContent::GetContentPosition() {
  ClearPositions();
  std::vector<IContent*> contents;
  const std::vector<lt::idx::IndexEntry> entries = Entries(getContentList(), contents);
  const lt::idx::IndexLayout layout = lt::idx::LayoutIndex(entries, m_RowHeight, m_PageHeight);
  for (const lt::idx::IndexRecord& r : layout.records) {
    auto* item = new CPageItem;
    item->m_Letter = r.letter;
    item->m_Column = r.column;
    item->m_Top = r.top;
    item->m_Page = r.page;
    if (r.entry >= 0) {
      item->m_Content = contents[size_t(r.entry)];
      item->m_Text = PPx::CFString(entries[size_t(r.entry)].name);
    } else {
      item->m_Text = PPx::CFString(std::u16string(1, r.letter));
    }
    m_Positions.AddTail(item);
  }
  m_PageCount = layout.pageCount;
}
