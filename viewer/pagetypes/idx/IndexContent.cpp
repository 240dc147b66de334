#include "viewer/pagetypes/idx/IndexContent.h"

#include <typeinfo>
#include <vector>

#include "viewer/core/Font.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pagetypes/idx/IdxLayout.h"
#include "viewer/pagetypes/idx/PageItem.h"

namespace {

const PPx::CFString& ContentUrlType() {
  static const PPx::CFString type("ContentUrl");
  return type;
}

bool IsPage(IContent* entry) { return entry && entry->getType() == ContentUrlType(); }

// An entry that is a plain URL content, whose type and address are known
// without asking for them as new strings (an index reads thousands); null
// for any other kind, which answers for itself.
CContentUrl* PlainUrlContent(IContent* entry) {
  return entry && typeid(*entry) == typeid(CContentUrl) ? static_cast<CContentUrl*>(entry)
                                                        : nullptr;
}

// GetFileName(url, false) taken straight from the units: an index names
// thousands of entries, and each path step would copy the text.
std::u16string FileNameUnits(const PPx::CFString& url) {
  const std::u16string& p = url.GetUnits();
  const size_t slash = p.rfind(u'/');
  const size_t start = slash == std::u16string::npos ? 0 : slash + 1;
  const size_t dot = p.rfind(u'.');
  const size_t end = dot != std::u16string::npos && dot >= start ? dot : p.size();
  return end > start ? p.substr(start, end - start) : std::u16string();
}

// What sort and layout need of the entry list, and the entries themselves.
std::vector<lt::idx::IndexEntry> Entries(CObList* list, std::vector<IContent*>& contents) {
  std::vector<lt::idx::IndexEntry> entries;
  entries.reserve(size_t(list->GetCount()));
  contents.clear();
  contents.reserve(size_t(list->GetCount()));
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* entry = static_cast<IContent*>(list->GetNext(pos));
    lt::idx::IndexEntry& e = entries.emplace_back();
    if (CContentUrl* plain = PlainUrlContent(entry)) {
      e.isPage = true;
      e.name = FileNameUnits(plain->UrlText());
    } else {
      e.isPage = IsPage(entry);
      if (e.isPage) {
        if (auto* url = dynamic_cast<IContentUrl*>(entry)) e.name = FileNameUnits(url->getUrl());
      }
    }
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
  m_Positions.RemoveAll();
  m_Items.clear();
}

PPx::CFString CIndexContent::EntryName(IContent* entry) {
  if (!IsPage(entry)) return PPx::CFString();
  auto* url = dynamic_cast<IContentUrl*>(entry);
  return url ? PPx::CFString(FileNameUnits(url->getUrl())) : PPx::CFString();
}

int CIndexContent::GetNumPages(int width, int height) {
  if (width != m_PageWidth || height != m_PageHeight) {
    FlushPages();
    m_PageWidth = width;
    m_PageHeight = height;
  }
  m_ColumnWidth = m_PageWidth / 2;
  // Sort and layout share one reading of the entries' names.
  std::vector<IContent*> contents;
  std::vector<lt::idx::IndexEntry> entries = Entries(getContentList(), contents);
  Sort(entries, contents);
  Layout(entries, contents);
  return m_PageCount;
}

void CIndexContent::SortContent() {
  std::vector<IContent*> contents;
  std::vector<lt::idx::IndexEntry> entries = Entries(getContentList(), contents);
  Sort(entries, contents);
}

void CIndexContent::GetContentPosition() {
  std::vector<IContent*> contents;
  std::vector<lt::idx::IndexEntry> entries = Entries(getContentList(), contents);
  Layout(entries, contents);
}

void CIndexContent::Sort(std::vector<lt::idx::IndexEntry>& entries,
                         std::vector<IContent*>& contents) {
  if (m_Sorted) return;
  m_Sorted = true;
  const std::vector<int> order = lt::idx::IndexSortOrder(entries);
  std::vector<lt::idx::IndexEntry> sortedEntries;
  std::vector<IContent*> sortedContents;
  sortedEntries.reserve(entries.size());
  sortedContents.reserve(contents.size());
  for (int i : order) {
    sortedEntries.push_back(std::move(entries[size_t(i)]));
    sortedContents.push_back(contents[size_t(i)]);
  }
  entries.swap(sortedEntries);
  contents.swap(sortedContents);
  CObList* list = getContentList();
  list->RemoveAll();
  for (IContent* c : contents) list->AddTail(c);
}

void CIndexContent::Layout(std::vector<lt::idx::IndexEntry>& entries,
                           const std::vector<IContent*>& contents) {
  ClearPositions();
  const lt::idx::IndexLayout layout = lt::idx::LayoutIndex(entries, m_RowHeight, m_PageHeight);
  // Reserved in full first: the list points into the block.
  m_Items.reserve(layout.records.size());
  for (const lt::idx::IndexRecord& r : layout.records) {
    CPageItem& item = m_Items.emplace_back();
    item.m_Letter = r.letter;
    item.m_Column = r.column;
    item.m_Top = r.top;
    item.m_Page = r.page;
    if (r.entry >= 0) {
      item.m_Content = contents[size_t(r.entry)];
      // A line stands once in a layout: its entry's name moves into it.
      item.m_Text = PPx::CFString(std::move(entries[size_t(r.entry)].name));
    } else {
      item.m_Text = PPx::CFString(std::u16string(1, r.letter));
    }
    m_Positions.AddTail(&item);
  }
  m_PageCount = layout.pageCount;
}
