// CSearchHtmlItem: the hits of one HTML page. Per hit it keeps the context
// text, the page's text it matched and which occurrence of that exact text
// in the page it is (from 1), so that the page's web view can select it.
#pragma once
#include <vector>

#include "viewer/markup/SearchItem.h"

class CSearchHtmlItem : public CSearchItem {
 public:
  CSearchHtmlItem() { SetType(kAnnoTypeHtml); }

  // Forgets the hits, the searched text and the occurrence numbers.
  void Empty() override;
  // Selects hit i's occurrence in the page's web view.
  void Highlight(int hit) override;
  // Clears the web view's selection.
  void Unhighlight() override;

  void SetSearchOption(const CFAString& text, bool matchCase) {
    m_Text = text;
    m_HasText = true;
    m_MatchCase = matchCase;
  }
  // The occurrence number and the matched text of every hit, in hit order.
  void SetActualIndexList(std::vector<int> occurrences, std::vector<CFAString> found) {
    m_Occurrences = std::move(occurrences);
    m_Found = std::move(found);
    m_Found.resize(m_Occurrences.size());
    m_HasOccurrences = true;
  }
  const std::vector<int>& GetActualIndexList() const { return m_Occurrences; }
  const CFAString& GetSearchText() const { return m_Text; }
  bool GetMatchCase() const { return m_MatchCase; }

 private:
  CFAString m_Text;
  bool m_HasText = false;
  bool m_MatchCase = false;
  std::vector<int> m_Occurrences;
  std::vector<CFAString> m_Found;
  bool m_HasOccurrences = false;
};
