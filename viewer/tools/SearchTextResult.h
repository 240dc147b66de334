// CSearchTextResult: the hits of one search, as the records the page types
// appended in page order, with an iterator over the single hits across the
// records for the find dialogs. The list owns its records.
#pragma once
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"

class CPage;
class CSearchItem;

class CSearchTextResult {
 public:
  CSearchTextResult() = default;
  ~CSearchTextResult();
  CSearchTextResult(const CSearchTextResult&) = delete;
  CSearchTextResult& operator=(const CSearchTextResult&) = delete;

  // Deletes every record; no current hit.
  void Empty();
  // Deletes the records whose page has gone (the book's contents were
  // replaced or refreshed); the iterator is reset when any went. The number
  // deleted.
  int DropGoneRecords();
  // The records, handed to the page searchers, which append to it.
  CObList& GetResultList() { return m_List; }
  // The number of hits over all records.
  int GetCount() const;

  // Puts the iterator on hit n (from 0, over all records); false, with the
  // iterator unchanged, when there is no such hit.
  bool SetStartingIndex(int n);
  // Moves to the next hit; false when there was none or no more is left.
  bool SetNextIndex();

  // Reads of the current hit: -1, null or empty without one.
  int GetPageNumIter() const;
  CPage* GetPageIter() const;
  CFAString GetTextIter() const;
  int GetStartHighlightIndexIter() const;
  int GetEndHighlightIndexIter() const;
  // The current hit is the first of its page: the first of its record, and
  // no record with hits before it, or the nearest one is of another page.
  bool IsIterAtNewPage() const;

  void HighlightCurrentItem();
  void UnhighlightCurrentItem();

 private:
  CSearchItem* Current() const;
  // The first record at or after pos that has hits; 0 when none.
  POSITION FirstWithHits(POSITION pos) const;

  CObList m_List{10};
  POSITION m_Position = 0;
  int m_Index = -1;
};
