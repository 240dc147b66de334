/*
 * Keeps search hits as a list of records, each with zero or more hits, and walks them hit by hit.
 * The list owns its records, so removing one also deletes it. The cursor pairs a record's position
 * with a hit index inside it: SetStartingIndex places it, SetNextIndex advances it, and the Iter
 * getters and highlight calls reach the record through Current. With no cursor, those getters
 * return -1, null or an empty string.
 */
#include "viewer/tools/SearchTextResult.h"

#include "viewer/markup/SearchItem.h"

namespace {
// The cast is unchecked, so the list must hold nothing but CSearchItem objects.
CSearchItem* Item(CObject* object) { return static_cast<CSearchItem*>(object); }
}  // namespace

CSearchTextResult::~CSearchTextResult() { Empty(); }

void CSearchTextResult::Empty() {
  while (!m_List.IsEmpty()) delete m_List.RemoveHead();
  m_Position = 0;
  m_Index = -1;
}

int CSearchTextResult::DropGoneRecords() {
  int dropped = 0;
  for (POSITION pos = m_List.GetHeadPosition(); pos;) {
    // GetNext moves pos on before the removal, so the walk never continues from a removed node.
    POSITION at = pos;
    CSearchItem* item = Item(m_List.GetNext(pos));
    if (!item->IsPageGone()) continue;
    m_List.RemoveAt(at);
    delete item;
    ++dropped;
  }
  // Any drop clears the cursor, even one standing on a kept record; it must be placed again before
  // reading on.
  if (dropped) {
    m_Position = 0;
    m_Index = -1;
  }
  return dropped;
}

int CSearchTextResult::GetCount() const {
  int count = 0;
  for (POSITION pos = m_List.GetHeadPosition(); pos;)
    count += Item(m_List.GetNext(pos))->GetCount();
  return count;
}

CSearchItem* CSearchTextResult::Current() const {
  return m_Position && m_Index >= 0 ? Item(m_List.GetAt(m_Position)) : nullptr;
}

POSITION CSearchTextResult::FirstWithHits(POSITION pos) const {
  while (pos) {
    POSITION at = pos;
    if (Item(m_List.GetNext(pos))->GetCount() > 0) return at;
  }
  return 0;
}

// Takes a hit number counted from 0 across all records. With counts 2, 0, 3 and n = 3, before
// reaches 2 and the third record gets index 1. Past the last hit it returns false and leaves the
// cursor unchanged.
bool CSearchTextResult::SetStartingIndex(int n) {
  if (n < 0) return false;
  int before = 0;
  for (POSITION pos = m_List.GetHeadPosition(); pos;) {
    POSITION at = pos;
    const int count = Item(m_List.GetNext(pos))->GetCount();
    if (n < before + count) {
      m_Position = at;
      m_Index = n - before;
      return true;
    }
    before += count;
  }
  return false;
}

bool CSearchTextResult::SetNextIndex() {
  CSearchItem* item = Current();
  if (!item) return false;
  if (m_Index < item->GetCount() - 1) {
    ++m_Index;
    return true;
  }
  // Records without hits are passed over: they have nothing to show.
  POSITION next = m_Position;
  m_List.GetNext(next);
  // After the last hit this clears the cursor, so further calls return false until
  // SetStartingIndex.
  m_Position = FirstWithHits(next);
  m_Index = m_Position ? 0 : -1;
  return m_Position != 0;
}

int CSearchTextResult::GetPageNumIter() const {
  CSearchItem* item = Current();
  return item ? item->GetPageNumber() : -1;
}

CPage* CSearchTextResult::GetPageIter() const {
  CSearchItem* item = Current();
  return item ? item->GetPage() : nullptr;
}

CFAString CSearchTextResult::GetTextIter() const {
  CSearchItem* item = Current();
  return item ? item->GetStringContained(m_Index) : CFAString();
}

int CSearchTextResult::GetStartHighlightIndexIter() const {
  CSearchItem* item = Current();
  return item ? item->GetStartHighlightIndex(m_Index) : -1;
}

int CSearchTextResult::GetEndHighlightIndexIter() const {
  CSearchItem* item = Current();
  return item ? item->GetEndHighlightIndex(m_Index) : -1;
}

bool CSearchTextResult::IsIterAtNewPage() const {
  CSearchItem* item = Current();
  if (!item || m_Index != 0) return false;
  // Compared with the record of the row before: records without hits show
  // no row, and one of them may share the page of the first one that does.
  POSITION prev = m_Position;
  m_List.GetPrev(prev);
  while (prev && Item(m_List.GetAt(prev))->GetCount() == 0) m_List.GetPrev(prev);
  // The first record with hits has no predecessor and counts as a new page.
  return !prev || Item(m_List.GetAt(prev))->GetPageNumber() != item->GetPageNumber();
}

void CSearchTextResult::HighlightCurrentItem() {
  if (CSearchItem* item = Current()) item->Highlight(m_Index);
}

void CSearchTextResult::UnhighlightCurrentItem() {
  if (CSearchItem* item = Current()) item->Unhighlight();
}
