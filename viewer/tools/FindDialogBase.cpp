/*
 * Shows the hits of a running search in a list and takes the reader to a chosen one. A repeating
 * timer drives the list: each tick updates the controls, drops hits whose pages are gone and adds
 * rows for new hits. Going to a hit runs through events: GotoCallBack hides the dialog, PostGoto
 * asks the view for the page, and PageShown, called when the page is up, highlights the hit and
 * shows the companion window. The position in m_Result is shared by these steps, and DropStaleHits
 * has to come before it is used. Cancelling only sets a flag; the timer deletes the dialog once
 * the run has ended.
 */
#include "viewer/tools/FindDialogBase.h"

#include <algorithm>
#include <string>

#include "platform/WindowSupport.h"
#include "platform/events/EventQueue.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/tools/SearchText.h"
#include "viewer/tools/SearchTextResult.h"
#include "viewer/tools/TextManager.h"

namespace {

CCustomFlipview* FrontBookView() {
  CApp* app = CApp::getApp();
  return app ? app->GetFrontBookView() : nullptr;
}

void Enable(PPx::Control* control, bool on) {
  if (control) gtk_widget_set_sensitive(control->GetSysView(), on);
}

}  // namespace

CFindDialogBase::CFindDialogBase() : m_Timer([this] { DoTimer(); }) {}

// The timer and the three GLib sources call back with a plain pointer to this object, so they must
// be removed before it goes.
CFindDialogBase::~CFindDialogBase() {
  m_Destroying = true;
  m_Timer.Remove();
  if (m_RecheckSource) g_source_remove(m_RecheckSource);
  if (m_FillSource) g_source_remove(m_FillSource);
  if (m_GotoSource) g_source_remove(m_GotoSource);
  // The registration is cleared only if it still names this dialog; one that has registered since
  // for the same kind keeps its place.
  if (m_Registered && lt::find::GetDialogTarget(m_Kind) == GetRef())
    lt::find::SetDialogTarget(m_Kind, PPx::TargetRef());
  if (WindowRef window = GetSysWindow()) lt::gfx::SetWindowEventTarget(window, nullptr);
  // The list's views go before the window that holds them.
  m_List.reset();
}

// m_Message must have been looked up before this call, or its text stays unstyled. The widths
// array counts from 0 and the list's columns from 1, so widths[0] belongs to column 1.
void CFindDialogBase::SetUpCommon(CGRect listFrame, const int widths[3]) {
  m_Goto = FindControl("PushButton1");
  m_Cancel = FindControl("PushButton2");
  m_Stop = FindControl("PushButton3");
  m_Arrows = FindControl("ChasingArrows1");
  m_Search = std::make_unique<CSearchText>();
  m_Result = std::make_unique<CSearchTextResult>();
  m_Timer.Install(kTimerDelay, kTimerInterval);
  // The list goes into the dialog's result area when it has one, else
  // into the window's content at the frame's place.
  PPx::Control* area = FindControl("ResultArea");
  GtkWidget* content = area ? area->GetSysView() : gtk_bin_get_child(GTK_BIN(GetSysWindow()));
  m_List = std::make_unique<CScrollList>(content, listFrame, 3, this);
  m_List->SetMaxLinePerEntry(3);
  for (int c = 1; c <= 3; ++c) m_List->SetColumnWidth(c, widths[c - 1]);
  m_List->SetColumnAlignment(3, kAlignLeft);
  InstallHandler(
      {{kEventClassFindDialog, kFindDialogPageShown},
       {kEventClassFindDialog, kFindDialogSearchAnswer}},
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) { return HandleFindEvent(e); });
  // The run's 'QLFD' events go to the window's target: this dialog.
  lt::gfx::SetWindowEventTarget(GetSysWindow(), this);
  // Kept in a field for the destructor, where a virtual call to Kind() would no longer reach the
  // derived class.
  m_Kind = Kind();
  m_Registered = true;
  lt::find::SetDialogTarget(m_Kind, GetRef());
  if (m_Message) {
    // Italic and a little smaller.
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_style_new(PANGO_STYLE_ITALIC));
    pango_attr_list_insert(attributes, pango_attr_scale_new(PANGO_SCALE_SMALL));
    pango_attr_list_insert(attributes, pango_attr_foreground_new(0, 0, 0));
    gtk_label_set_attributes(GTK_LABEL(m_Message->GetSysView()), attributes);
    pango_attr_list_unref(attributes);
  }
}

bool CFindDialogBase::IsSearchCompleted() const {
  return !m_Search || m_Search->IsSearchCompleted();
}

void CFindDialogBase::Highlight() {
  if (DropStaleHits()) return;
  if (m_Result && m_Result->GetPageIter()) m_Result->HighlightCurrentItem();
}

void CFindDialogBase::Unhighlight() {
  if (DropStaleHits()) return;
  if (m_Result) m_Result->UnhighlightCurrentItem();
}

void CFindDialogBase::DisplayCount(int n) {
  if (m_Count) m_Count->SetText(PPx::CFString(std::to_string(n).c_str()));
}

void CFindDialogBase::DisplayMessage(const PPx::CFString& text) {
  if (m_Message) m_Message->SetText(text);
}

// Facing pages pair an odd number with the next even one: page 5 gives 6 and page 6 gives 5. A
// centerfold is its own partner.
CPage* CFindDialogBase::GetAnotherPageOnScreen(CPage* page) {
  if (!page) return nullptr;
  if (page->IsCenterfold()) return page;
  const int n = page->getPageNo();
  CFlipdoc* doc = dynamic_cast<CFlipdoc*>(page->getFlipdoc());
  if (!doc) return nullptr;
  return doc->GetPage(n % 2 ? n + 1 : n - 1);
}

void CFindDialogBase::RunSearch(const CFAString& text, bool matchCase, bool wholeWord, int from,
                                int to) {
  // Has to precede Empty(), since the highlight is taken off through the current item of the old
  // result.
  Unhighlight();
  Enable(m_Goto, false);
  Enable(m_Stop, true);
  m_Result->Empty();
  m_List->ClearList();
  CCustomFlipview* view = FrontBookView();
  // The reference yields null once the view is gone. The flag beside it tells that case from a
  // search that had no view at all, and DropStaleHits depends on the difference.
  m_SearchedView = view ? view->GetRef() : PPx::TargetRef();
  m_HasSearchedView = view != nullptr;
  m_Search->SetFlipview(view);
  m_Search->SearchText(GetSysWindow(), m_Result.get(), text, matchCase, wholeWord, from, to);
}

// True means that hits were dropped and the list was cleared, so row numbers and the current item
// held by the caller no longer count and it should stop. Once the searched view is gone, this
// stays true at each call until RunSearch sets a new view.
bool CFindDialogBase::DropStaleHits() {
  if (m_HasSearchedView && !m_SearchedView) {
    // A run that is still going may append more: they go at the next call.
    if (m_Result) m_Result->Empty();
  } else if (!m_Result || m_Result->DropGoneRecords() == 0) {
    return false;
  }
  // The rows renumber: the timer lists the hits left anew. A hit being gone
  // to may be among those dropped: the dialog comes back.
  if (m_List) m_List->ClearList();
  AbandonGoto();
  return true;
}

CCustomFlipview* CFindDialogBase::SearchedView() const {
  return dynamic_cast<CCustomFlipview*>(m_SearchedView.Get());
}

// After a cancel everything stays disabled, even while the run is still winding down.
void CFindDialogBase::UpdateControls(bool running) {
  const bool on = !m_Cancelled;
  Enable(m_Stop, on && running);
  Enable(m_Goto, on && !running);
  if (m_Arrows) {
    GtkWidget* spinner = m_Arrows->GetSysView();
    gtk_widget_set_visible(spinner, on && running);
    if (on && running)
      gtk_spinner_start(GTK_SPINNER(spinner));
    else
      gtk_spinner_stop(GTK_SPINNER(spinner));
  }
}

// The state of the run is read once at the top, so the controls and the deletion below go by the
// same answer.
void CFindDialogBase::DoTimer() {
  const bool running = !IsSearchCompleted();
  UpdateControls(running);
  DropStaleHits();
  // Counted after the stale hits are dropped. A cleared list has fewer rows than the hits that
  // remain, so the test below fills it again.
  const int count = m_Result->GetCount();
  DisplayCount(count);
  if (count > m_List->GetCount()) FillList();
  // A cancelled dialog waits for the run to end, because the run was given a pointer to m_Result,
  // which this object owns.
  if (m_Cancelled && !running) {
    Unhighlight();
    Hide();
    ResetSelf();  // deletes this
  }
}

// Adds rows for at most about kFillMs milliseconds, then leaves the rest to an idle callback so
// that the window stays responsive. The clock counts microseconds, hence the factor 1000. With 150
// hits and an empty list the blocks are rows 1 to 64, 65 to 128 and 129 to 150, as far as the time
// allows.
void CFindDialogBase::FillList() {
  constexpr int kRowsPerStep = 64;
  const gint64 until = g_get_monotonic_time() + gint64(kFillMs) * 1000;
  int listed = m_List->GetCount();
  const int count = m_Result->GetCount();
  while (listed < count && g_get_monotonic_time() < until) {
    PopulateList(listed + 1, std::min(count, listed + kRowsPerStep));
    // Stale hits empty the list instead: nothing more to add.
    if (m_List->GetCount() <= listed) break;
    listed = m_List->GetCount();
  }
  // No callback is needed when the list is complete, when it was cleared meanwhile, or when one is
  // already waiting.
  if (listed >= count || m_List->GetCount() < listed || m_FillSource) return;
  m_FillSource = g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      +[](gpointer data) {
        auto* self = static_cast<CFindDialogBase*>(data);
        // Cleared before the call so that FillList can schedule the next step, and so that the
        // destructor does not remove a source that has ended.
        self->m_FillSource = 0;
        self->FillList();
        return gboolean(G_SOURCE_REMOVE);
      },
      this, nullptr);
}

// Rows count from 1 and hits from 0, so row first shows hit first - 1. This moves the position in
// m_Result along with the rows.
void CFindDialogBase::PopulateList(int first, int last) {
  if (last < first || DropStaleHits()) return;
  m_List->AddRow(last - first + 1);
  if (!m_Result->SetStartingIndex(first - 1)) return;
  TextManager measure;
  measure.SetFontSize(CScrollList::GetFontSize());
  for (int row = first; row <= last; ++row) {
    m_List->SetData(row, 1, CFAString(std::to_string(row).c_str()), -1, -1);
    // The page number is written only where a new page begins, so several hits on one page show it
    // once.
    if (m_Result->IsIterAtNewPage())
      m_List->SetData(row, 2, CFAString(std::to_string(m_Result->GetPageNumIter()).c_str()), -1,
                      -1);
    std::u16string text = m_Result->GetTextIter().GetUnits();
    int s = m_Result->GetStartHighlightIndexIter();
    int e = m_Result->GetEndHighlightIndexIter();
    if (!KeepsLeadingBlanks()) {
      // The highlight has to move with the text: in "  the cat" a hit at 6 to 8 becomes 4 to 6
      // once the two blanks are gone. A start that falls below 0 this way rules out the cut
      // further down.
      size_t blanks = 0;
      while (blanks < text.size() && (text[blanks] == u' ' || text[blanks] == u'\t')) ++blanks;
      text.erase(0, blanks);
      if (s >= 0) s -= int(blanks);
      if (e >= 0) e -= int(blanks);
    }
    const bool cut = KeepsLeadingBlanks() ? (s != -1 && e != -1) : (s >= 0 && e >= 0);
    if (cut && s >= 0 && e >= s && e < int(text.size())) {
      // The hit about the middle of the column: what precedes it is cut to
      // fit 1.5 column widths less half the hit's width.
      const CFAString whole{PPx::CFString(text)};
      const float w = m_List->GetActualColumnWidth(3);
      const float limit = 1.5f * w;
      // The end index is inclusive, so the hit has e - s + 1 characters.
      const float x = float(measure.GetTextExtent(whole, s, e - s + 1).width);
      // The number of characters before the hit that still fit. With a column of 200 and a hit 40
      // wide the limit is 300 - 20 = 280; if 45 of 90 preceding characters fit, 45 are dropped and
      // the hit starts at 45.
      const int keep = s > 0 ? measure.GetMaxLengthRev(whole, limit - x / 2, s - 1, s) : 0;
      const int drop = s - keep;
      if (drop > 0) {
        text.erase(0, size_t(drop));
        s -= drop;
        e -= drop;
      }
    }
    m_List->SetData(row, 3, CFAString(PPx::CFString(text)), s, e);
    if (!m_Result->SetNextIndex()) break;
  }
  m_List->Update();
}

void CFindDialogBase::GotoCallBack() {
  if (DropStaleHits()) return;
  const int row = m_List->GetSelectedRow();
  if (row < 1 || row > m_Result->GetCount()) return;
  // Must happen before the position moves to the new hit, or the old highlight would stay on its
  // page.
  Unhighlight();
  // The position stays on this hit; PageShown later reads the page and the highlight from it.
  if (!m_Result->SetStartingIndex(row - 1)) return;
  const int page = m_Result->GetPageNumIter();
  CCustomFlipview* view = SearchedView();
  if (page == -1 || !view) return;
  Hide();
  // The companion stays up when the hit is on the pages already open; otherwise it hides until the
  // turn has ended.
  if (page != view->getLeftPageNo() && page != view->getRightPageNo())
    if (CFindSubDialogBase* companion = PeekCompanion()) companion->Hide();
  // Clicks in the book stay off until PageShown succeeds or AbandonGoto gives up.
  view->SetMouseClickEnabled(false);
  m_GoingTo = true;
  PostGoto(page);
}

// Undoes what GotoCallBack set up, when the hit under way may no longer exist. Without it the
// dialog would stay hidden and the book would go on ignoring clicks.
void CFindDialogBase::AbandonGoto() {
  if (!m_GoingTo) return;
  m_GoingTo = false;
  if (m_GotoSource) g_source_remove(m_GotoSource);
  if (m_RecheckSource) g_source_remove(m_RecheckSource);
  m_GotoSource = m_RecheckSource = 0;
  if (CCustomFlipview* view = SearchedView()) view->SetMouseClickEnabled(true);
  if (CFindSubDialogBase* companion = PeekCompanion()) companion->Hide();
  Show();
}

void CFindDialogBase::PostGoto(int page) {
  CCustomFlipview* view = SearchedView();
  if (!view) return;
  if (view->IsFlipping() || view->AnimatorRunning()) {
    // The view drops a turn asked for during a turn: ask again once it has
    // ended.
    m_GotoPage = page;
    // One retry timer is enough: a later request only replaces m_GotoPage, and the timer reads
    // that when it fires.
    if (!m_GotoSource)
      m_GotoSource = g_timeout_add(
          kRecheckMs,
          [](gpointer self) -> gboolean {
            auto* d = static_cast<CFindDialogBase*>(self);
            d->m_GotoSource = 0;
            d->PostGoto(d->m_GotoPage);
            return G_SOURCE_REMOVE;
          },
          this);
    return;
  }
  // Armed only now: the end of a running turn would spend it.
  if (Kind() == lt::find::Dialog::Find)
    view->SetNotifyFindDialogAfterFlip();
  else
    view->SetNotifyFindResultDialogAfterFlip();
  // The turn is queued as an event addressed to the searched view, not made from within this call.
  PPx::SysCarbonEvent event(kEventClassFlipview, kFlipviewGoToPage);
  event.SetParameter(kEventParamPostTarget, typeEventTargetRef, view->GetRef());
  event.SetParameter(kEventParamPageNumber, typeSInt32, std::int32_t(page));
  lt::event::PostEvent(event, kEventPriorityStandard);
}

// Tells whether a row is left before the new one: from row 3 it goes to 2 and returns true, from
// row 2 to 1 and returns false. The selection is read again because GotoCallBack may have cleared
// the list.
bool CFindDialogBase::FindPrev() {
  const int row = m_List->GetSelectedRow() - 1;
  m_List->SetSelectedRow(row);
  GotoCallBack();
  return m_List->GetSelectedRow() > 1;
}

bool CFindDialogBase::FindNext() {
  const int row = m_List->GetSelectedRow() + 1;
  m_List->SetSelectedRow(row);
  GotoCallBack();
  return m_List->GetSelectedRow() < m_List->GetCount();
}

// Does not close the window itself; DoTimer does so at the first tick that finds the run ended.
void CFindDialogBase::CancelCallBack() {
  m_Cancelled = true;
  if (m_Search) m_Search->Stop();
}

void CFindDialogBase::StopSearchingCallBack() {
  if (m_Search) m_Search->Stop();
}

// Follows the same condition as the Go To button, which is off during a run and after a cancel.
void CFindDialogBase::DoubleClick(unsigned long) {
  if (!m_Cancelled && IsSearchCompleted()) GotoCallBack();
}

OSStatus CFindDialogBase::HandleFindEvent(PPx::SysCarbonEvent& event) {
  if (event.GetKind() == kFindDialogSearchAnswer) {
    std::uint32_t answer = 0;
    event.GetParameter(kEventParamSearchAnswer, typeUInt32, answer);
    if (answer & kSearchAnswerNoPDFSearch) DisplayMessage(GetStringFromResource(2343, 62, false));
    return noErr;
  }
  // The other event is the page-shown one; it counts as handled only when the hit has been
  // highlighted.
  if (PageShown()) return noErr;
  return eventNotHandledErr;
}

bool CFindDialogBase::PageShown() {
  if (DropStaleHits()) return false;
  CCustomFlipview* view = SearchedView();
  if (!view || view->IsFlipping()) return false;
  const int hit = m_Result->GetPageNumIter();
  // Compares spreads, not pages: a left page of 5 and a hit on 6 both give 3. A left page of -1
  // and a hit on page 0 both give 0.
  if (hit < 0 || (view->getLeftPageNo() + 1) / 2 != (hit + 1) / 2) return false;
  CFindSubDialogBase* companion = Companion();
  companion->Show();
  // Return stays off until both pages have loaded and the highlight is in place.
  companion->SetReturnEnable(false);
  CPage* page = m_Result->GetPageIter();
  CPage* other = GetAnotherPageOnScreen(page);
  if (!other) other = page;
  if (!page || !page->getImage() || !page->getWidget() || !other->getImage() || !other->getWidget())
    return false;
  auto loaded = [](CPage* p) {
    return p->getWidget()->getLoadStatus() == eLoadLoaded &&
           p->getImage()->getLoadStatus() == eLoadLoaded;
  };
  // Both the image and the widget of both pages must be loaded before the highlight goes on; until
  // then Recheck asks again.
  if (loaded(page) && loaded(other)) {
    m_GoingTo = false;
    Highlight();
    companion->SetReturnEnable(true);
    view->SetMouseClickEnabled(true);
    return true;
  }
  Recheck();
  return false;
}

void CFindDialogBase::Recheck() {
  // Asks again in a moment, not at once: the pages load meanwhile.
  if (m_RecheckSource) return;
  m_RecheckSource = g_timeout_add(
      kRecheckMs,
      [](gpointer self) -> gboolean {
        auto* d = static_cast<CFindDialogBase*>(self);
        d->m_RecheckSource = 0;
        // The event comes back through HandleFindEvent to PageShown, which calls Recheck again if
        // the pages are still loading.
        lt::find::PostPageShown(d->Kind());
        return G_SOURCE_REMOVE;
      },
      this);
}

// ---- the companion window ----

void CFindSubDialogBase::InstallAttachments() {
  Bind(this, m_Return, &CFindSubDialogBase::ReturnCallBack);
  Bind(this, m_Prev, &CFindSubDialogBase::FindPrevCallBack);
  Bind(this, m_Next, &CFindSubDialogBase::FindNextCallBack);
}

// The owner may be gone already; the companion still hides and deletes itself.
void CFindSubDialogBase::ReturnCallBack() {
  Hide();
  if (CFindDialogBase* owner = Owner()) owner->Show();
  // Deleting the window from inside its own button's click waits for the
  // click to end; by then the companion may have gone already.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer ref) -> gboolean {
        if (auto* self =
                dynamic_cast<CFindSubDialogBase*>(static_cast<PPx::TargetRef*>(ref)->Get()))
          self->ResetSelf();
        return G_SOURCE_REMOVE;
      },
      new PPx::TargetRef(GetRef()), [](gpointer ref) { delete static_cast<PPx::TargetRef*>(ref); });
}

void CFindSubDialogBase::InitState() {
  m_Return = FindControl("PushButton1");
  m_Prev = FindControl("PushButton2");
  m_Next = FindControl("PushButton3");
}

// Sets the first state of the two buttons from the owner's selection: no Previous on row 1, no
// Next on the last row.
void CFindSubDialogBase::FinishInit() {
  CFindDialogBase* owner = Owner();
  CScrollList* list = owner ? owner->GetList() : nullptr;
  if (!list) return;
  const int row = list->GetSelectedRow();
  SetPrevEnable(row != 1);
  SetNextEnable(row != list->GetCount());
}

// Uses the primary monitor, else the first one, else an assumed 1280 by 1024 screen. On a monitor
// at 0, 0 that is 1080 high, a window 120 high is placed at y = 1080 - 120 - 50 = 910.
void CFindSubDialogBase::PlaceOnScreen() {
  GdkRectangle screen{0, 0, 1280, 1024};
  GdkDisplay* display = gdk_display_get_default();
  if (GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr)
    gdk_monitor_get_geometry(monitor, &screen);
  else if (display && gdk_display_get_n_monitors(display) > 0)
    gdk_monitor_get_geometry(gdk_display_get_monitor(display, 0), &screen);
  const CGRect bounds = GetStructureBounds();
  gtk_window_move(GetSysWindow(), screen.x + 50,
                  screen.y + screen.height - int(bounds.size.height) - 50);
}

void CFindSubDialogBase::SetReturnEnable(bool on) { Enable(m_Return, on); }
void CFindSubDialogBase::SetPrevEnable(bool on) { Enable(m_Prev, on); }
void CFindSubDialogBase::SetNextEnable(bool on) { Enable(m_Next, on); }

bool CFindSubDialogBase::IsReturnEnabled() const {
  return m_Return && gtk_widget_get_sensitive(m_Return->GetSysView());
}
bool CFindSubDialogBase::IsPrevEnabled() const {
  return m_Prev && gtk_widget_get_sensitive(m_Prev->GetSysView());
}
bool CFindSubDialogBase::IsNextEnabled() const {
  return m_Next && gtk_widget_get_sensitive(m_Next->GetSysView());
}

void CFindSubDialogBase::FindPrevCallBack() {
  CFindDialogBase* owner = Owner();
  if (!owner) return;
  SetPrevEnable(owner->FindPrev());
  // Having stepped back, the row just left lies ahead, so Next is on without a test.
  // FindNextCallBack mirrors this for Previous.
  SetNextEnable(true);
}

void CFindSubDialogBase::FindNextCallBack() {
  CFindDialogBase* owner = Owner();
  if (!owner) return;
  SetNextEnable(owner->FindNext());
  SetPrevEnable(true);
}

void CFindDialogBase::UnlockMenus() {
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(false);
}
