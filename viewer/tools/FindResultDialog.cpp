/*
 * Gives the shared find dialog its own controls, list frame, column widths and page range, and
 * starts a search again when a new request arrives during a run. InitState has to look up the
 * controls before FinishInit measures them. SearchingCallBack reads the stored text, scope and
 * options afresh for each run, so callers set them before they start it.
 */
#include "viewer/tools/FindResultDialog.h"

#include <string>

#include "viewer/core/TextMatch.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/App.h"

FindResultDialog* FindResultDialog::m_FindDialog = nullptr;
FindResultSubDialog* FindResultSubDialog::m_FindSubDialog = nullptr;

FindResultDialog* FindResultDialog::GetFindDialog() {
  return MakeSingleton(m_FindDialog, "FindResultDialog");
}

void FindResultDialog::ResetDialog() { DeleteSingleton(m_FindDialog); }

void FindResultDialog::InitState() {
  m_Count = FindControl("StaticText4");
  m_Message = FindControl("StaticText6");
  // Columns 1 to 3 take the widths of group boxes 3, 2 and 1.
  for (int i = 0; i < 3; ++i)
    m_Columns[i] = FindControl(("TextGroupBox" + std::to_string(3 - i)).c_str());
}

void FindResultDialog::FinishInit() {
  m_Cancelled = m_MatchCase = m_WholeWord = false;
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    // A column whose group box is missing gets 0; GTK reports -1 for a box that has no width
    // request.
    int w = 0;
    if (m_Columns[i]) gtk_widget_get_size_request(m_Columns[i]->GetSysView(), &w, nullptr);
    widths[i] = w;
  }
  SetUpCommon(CGRectMake(20, 61, 456, 161), widths);
  if (m_Message) gtk_label_set_xalign(GTK_LABEL(m_Message->GetSysView()), 0.5f);
}

void FindResultDialog::InstallAttachments() {
  Bind<CFindDialogBase>(this, m_Cancel, &CFindDialogBase::CancelCallBack);
  Bind<CFindDialogBase>(this, m_Stop, &CFindDialogBase::StopSearchingCallBack);
  Bind<CFindDialogBase>(this, m_Goto, &CFindDialogBase::GotoCallBack);
}

void FindResultDialog::GetScope(int& from, int& to) const {
  // Pages count from 0, so all pages of a 10-page book give 0 to 9, and all pages wins over the
  // current ones. A negative left page is raised to 0; a right page of -1 stays and keeps the
  // search from starting.
  from = to = -1;
  CApp* app = CApp::getApp();
  CCustomFlipview* view = app ? app->GetFrontBookView() : nullptr;
  if (!view) return;
  if (m_AllPage) {
    from = 0;
    to = view->GetNumberOfPages() - 1;
  } else if (m_CurrPage) {
    from = std::max(view->getLeftPageNo(), 0);
    to = view->getRightPageNo();
  }
}

void FindResultDialog::SearchingCallBack() {
  // A request during a run (it comes through the run's own turns of the
  // window) stops the run; the run's caller below then starts the request,
  // with the text and options it left here.
  if (!IsSearchCompleted()) {
    m_Restart = true;
    StopSearchingCallBack();
    return;
  }
  do {
    // Cleared before the run, so only a request made during this RunSearch repeats the loop. The
    // scope is read again because another book may be in front by then.
    m_Restart = false;
    int from = -1, to = -1;
    GetScope(from, to);
    if (m_Cancelled || from == -1 || to == -1 ||
        lt::search::Matcher::IsBlank(m_SearchText.GetUnits()))
      return;
    RunSearch(m_SearchText, m_MatchCase, m_WholeWord, from, to);
  } while (m_Restart);
}

void FindResultDialog::DisplayMessage(const PPx::CFString& text) {
  std::u16string units = text.GetUnits();
  const size_t at = units.find(u"\\n");
  if (at != std::u16string::npos) units.erase(at, 2);
  CFindDialogBase::DisplayMessage(PPx::CFString(units));
}

CFindSubDialogBase* FindResultDialog::Companion() {
  return FindResultSubDialog::GetFindSubDialog();
}

CFindSubDialogBase* FindResultDialog::PeekCompanion() const {
  return FindResultSubDialog::PeekFindSubDialog();
}
