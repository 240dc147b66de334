// CSearchAnnoItem: the hits of one paragraph of one text box of a markup
// page: which box (its number among the page's text boxes, from 1), which
// paragraph, and per hit its first and last UTF-16 offset in the paragraph.
#pragma once
#include <vector>

#include "viewer/markup/SearchItem.h"

class CSearchAnnoItem : public CSearchItem {
 public:
  // Stands for every hit of the record in Highlight.
  static constexpr int kAllHits = 65535;

  CSearchAnnoItem() { SetType(kAnnoTypeText); }

  void Empty() override;
  // Hit i (0 to count - 1), or every hit for kAllHits, is highlighted by
  // the record's text box on its page.
  void Highlight(int hit) override;

  void AddStartIndex(int index) { m_Starts.push_back(index); }
  void AddEndIndex(int index) { m_Ends.push_back(index); }
  // -1 when i is out of range.
  int GetStartIndex(int i) const;
  int GetEndIndex(int i) const;
  void SetAnnoIndex(int index) { m_AnnoIndex = index; }
  int GetAnnoIndex() const { return m_AnnoIndex; }
  void SetParserIndex(int index) { m_ParserIndex = index; }
  int GetParserIndex() const { return m_ParserIndex; }

 private:
  std::vector<int> m_Starts, m_Ends;
  int m_AnnoIndex = 0;
  int m_ParserIndex = 0;
};
