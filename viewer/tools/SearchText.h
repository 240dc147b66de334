// CSearchText: one find dialog's search run. It walks a range of the book
// view's pages on the main thread with the load scheduler paused, giving the
// window its turn between pages whenever the search has held the thread for
// a slice (CTimeSlice), so that the window stays responsive
// and Stop reaches it, and asks each page's widget to append its hits to the
// result list.
#pragma once
#include "platform/GraphicsTypes.h"
#include "platform/events/EventTarget.h"
#include "viewer/core/FAString.h"

class CPage;
class CPageWidget;
class CSearchTextResult;
class CView;

class CSearchText {
 public:
  // The searched pages' type names that are searched on their first page
  // only in a run.
  static constexpr const char* kOverviewType = "OvContent";
  static constexpr const char* kTocType = "TocContent";
  static constexpr const char* kIndexType = "IndexContent";

  CSearchText() = default;
  CSearchText(const CSearchText&) = delete;
  CSearchText& operator=(const CSearchText&) = delete;

  // The book view (a CCustomFlipview) whose pages the next run searches.
  void SetFlipview(CView* view);
  // Searches pages from .. to (from 0, inclusive, clamped to the book) for
  // text and returns when the run has ended. A page searcher's nonzero
  // answer is posted to window as 'QLFD' kind 2 with 'EPDR'. Nothing
  // happens without a book view or with a text of only white space.
  void SearchText(WindowRef window, CSearchTextResult* result, const CFAString& text,
                  bool matchCase, bool wholeWord, int from, int to);
  // The running walk ends at its next poll.
  void Stop() { m_Stop = true; }
  bool IsSearchCompleted() const { return m_Completed; }

 private:
  // Searches one page; false when the run is to end.
  void SearchPage(WindowRef window, int pageNo, CPage* page);
  // Waits, pumping events, while the widget is loading; false when stopped.
  bool WaitForLoad(CPage* page, CPageWidget* widget);
  void PostSearchAnswer(WindowRef window, int answer);

  // The book view, known through its event target: the window may close,
  // deleting the view, while the run pumps events.
  PPx::TargetRef m_ViewRef;
  CSearchTextResult* m_Result = nullptr;
  CFAString m_Text;
  bool m_MatchCase = false;
  bool m_WholeWord = false;
  bool m_Stop = false;
  bool m_Completed = true;
  bool m_OverviewSeen = false, m_TocSeen = false, m_IndexSeen = false;
};
