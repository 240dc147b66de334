#include "viewer/tools/SearchText.h"

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "viewer/core/TextMatch.h"
#include "viewer/core/TimeSlice.h"
#include "viewer/core/events/FindDialogEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/LoadScheduler.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/tools/SearchTextResult.h"

namespace {

CLoadScheduler* Scheduler() {
  CApp* app = CApp::getApp();
  return app ? app->getLoadScheduler() : nullptr;
}

// Waiting for a page's load: turns of the loop for about a tick.
void PumpEvents() {
  if (CApplication* app = CApplication::getApp()) app->ProcessEvents();
}

}  // namespace

void CSearchText::SetFlipview(CView* view) {
  auto* flipview = dynamic_cast<CCustomFlipview*>(view);
  m_ViewRef = flipview ? flipview->GetRef() : PPx::TargetRef();
}

void CSearchText::SearchText(WindowRef window, CSearchTextResult* result, const CFAString& text,
                             bool matchCase, bool wholeWord, int from, int to) {
  auto* view = dynamic_cast<CCustomFlipview*>(m_ViewRef.Get());
  if (!view || !result || lt::search::Matcher::IsBlank(text.GetUnits())) return;
  m_Result = result;
  m_Text = text;
  m_MatchCase = matchCase;
  m_WholeWord = wholeWord;
  const int pages = view->GetNumberOfPages();
  if (from < 0) from = 0;
  if (to > pages - 1) to = pages - 1;
  m_Stop = false;
  m_Completed = false;

  CLoadScheduler* scheduler = Scheduler();
  if (scheduler) scheduler->Pause();
  m_OverviewSeen = m_TocSeen = m_IndexSeen = false;
  // The run pumps events like a modal loop: a quit (the session ending, a
  // term signal) stops it, so that the quit goes on once the run has returned.
  lt::event::ModalLoop modal([this] { m_Stop = true; });
  for (int p = from; p <= to; ++p) {
    // The run starts with the window's turn, then gives it one whenever it
    // has held the thread for a slice.
    if (p == from)
      CTimeSlice::GiveWindowTurn();
    else
      CTimeSlice::YieldWhenDue();
    if (m_Stop) break;
    // The pump may have closed the window or the book: ask for both each
    // time.
    view = dynamic_cast<CCustomFlipview*>(m_ViewRef.Get());
    if (!view) break;
    CFlipdoc* doc = view->GetFlipdoc();
    CPage* page = doc ? doc->GetPage(p) : nullptr;
    if (page) SearchPage(window, p, page);
  }
  if (scheduler) scheduler->Resume();
  m_Completed = true;
}

void CSearchText::SearchPage(WindowRef window, int pageNo, CPage* page) {
  if (IContent* content = page->getContent()) {
    // The generated pages of a kind share their items: only the first page
    // met of each kind is searched in a run.
    const std::string type = content->getType().GetUtf8();
    bool* seen = type == kOverviewType ? &m_OverviewSeen
                 : type == kTocType    ? &m_TocSeen
                 : type == kIndexType  ? &m_IndexSeen
                                       : nullptr;
    if (seen) {
      if (*seen) return;
      *seen = true;
    }
    // Both pages of a centerfold are one unit, searched on the odd page.
    IContentAttribute* attribute = content->Attribute();
    if (attribute && attribute->getCenterfold() && pageNo % 2 == 0) return;
  }
  CPageWidget* widget = page->HoldWidget();
  if (!widget) return;
  if (WaitForLoad(page, widget)) {
    const bool answer =
        widget->SearchText(&m_Stop, m_Text, m_MatchCase, m_WholeWord, m_Result->GetResultList());
    if (answer) PostSearchAnswer(window, kSearchAnswerNoPDFSearch);
  }
  page->ReleaseWidget();
}

bool CSearchText::WaitForLoad(CPage* page, CPageWidget* widget) {
  auto loading = [widget] {
    const ELoadStatus status = widget->getLoadStatus();
    return status != eLoadNotLoaded && status != eLoadLoaded;
  };
  if (!loading()) return !m_Stop;
  // The scheduler is paused, but the page waited for is still loaded: a page
  // left partly loaded would otherwise never finish.
  CLoadScheduler* scheduler = Scheduler();
  if (scheduler) {
    scheduler->ServeWhilePaused(page);
    if (widget->getLoadStatus() == eLoadPartial && !(page->getFlags() & CPage::kQueued))
      page->LoadWhenPossible();
  }
  while (loading() && !m_Stop) PumpEvents();
  if (scheduler) scheduler->ServeWhilePaused(nullptr);
  return !m_Stop;
}

void CSearchText::PostSearchAnswer(WindowRef window, int answer) {
  PPx::EventTarget* target = window ? lt::gfx::GetWindowEventTarget(window) : nullptr;
  if (!target) return;
  PPx::SysCarbonEvent event(kEventClassFindDialog, kFindDialogSearchAnswer);
  event.SetParameter(kEventParamPostTarget, typeEventTargetRef, target->GetRef());
  event.SetParameter(kEventParamSearchAnswer, typeUInt32, static_cast<std::uint32_t>(answer));
  lt::event::PostEvent(event, kEventPriorityStandard);
}
