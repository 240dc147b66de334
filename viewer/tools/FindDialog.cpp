/*
 * Turns the reader's choices in the find dialog into one search run. The window has to be set up
 * in the order InitState, FinishInit, InstallAttachments, because the later steps use controls
 * that the earlier ones have looked up. Find, or Return in a field, leads to SearchingCallBack,
 * which gets the page range from GetScope and hands it to the base class's RunSearch with the text
 * and the two options. While the dialog lives, the base's timer calls UpdateControls, which locks
 * the inputs during a run and frees them afterwards.
 */
#include "viewer/tools/FindDialog.h"

#include <cstdlib>
#include <string>

#include "viewer/core/TextMatch.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/pages/App.h"

CFindDialog* CFindDialog::m_FindDialog = nullptr;
CFindSubDialog* CFindSubDialog::m_FindSubDialog = nullptr;

namespace {

CCustomFlipview* FrontBookView() {
  CApp* app = CApp::getApp();
  return app ? app->GetFrontBookView() : nullptr;
}

// A control that was not found is skipped, so callers need no null test.
void Enable(PPx::Control* control, bool on) {
  if (control) gtk_widget_set_sensitive(control->GetSysView(), on);
}

bool Checked(PPx::Control* control) { return control && control->GetValue() != 0; }

// The number in a page field; empty is -2 (no number given).
int FieldNumber(PPx::Control* field) {
  // A missing field counts as empty. Text that does not start with a number gives 0 from strtol,
  // which keeps it apart from the -2 of an empty field.
  const std::string text = field ? field->GetText().GetUtf8() : std::string();
  if (text.empty()) return -2;
  return int(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

// The key filter of the three fields (raw keys, before the field sees
// them): Return runs Find; the page fields take digits and editing keys only.
class CFindKeyFilter : public PPx::TargetAttachment, public PPx::RawKeyDownDoer {
 public:
  CFindKeyFilter(CFindDialog* dialog, PPx::Control* field, bool pageField)
      : m_Dialog(dialog), m_PageField(pageField) {
    SetEventTarget(field);
    Remember(InstallRawKeyDown(field));
  }
  // The result decides where the key goes: noErr consumes it here, eventNotHandledErr lets it
  // travel on to the field.
  OSStatus DoRawKeyDown(PPx::SysCarbonEvent&, char character, unsigned long, unsigned long,
                        unsigned long) override {
    const auto c = static_cast<unsigned char>(character);
    if (c == 13 || c == 3) {
      // From a page field Return searches only when both ends of the range are filled in;
      // otherwise the key is consumed without effect.
      if (!m_PageField || (!m_Dialog->GetFromField()->GetText().IsEmpty() &&
                           !m_Dialog->GetToField()->GetText().IsEmpty()))
        m_Dialog->SearchingCallBack();
      return noErr;
    }
    if (!m_PageField) return eventNotHandledErr;
    // Backspace, tab, the arrows, delete, the digits and keys without a
    // character go on to the field.
    if (c == 0 || c == 8 || c == 9 || c == 127 || (c >= 28 && c <= 31) || (c >= '0' && c <= '9'))
      return eventNotHandledErr;
    return noErr;
  }

 private:
  CFindDialog* m_Dialog;
  bool m_PageField;
};

CFindDialog* CFindDialog::GetFindDialog() { return MakeSingleton(m_FindDialog, "CFindDialog"); }

void CFindDialog::ResetDialog() { DeleteSingleton(m_FindDialog); }

void CFindDialog::Show() {
  CParentWindow::Show();
  Select();
  if (m_Text) SetKeyboardFocus(m_Text);
}

void CFindDialog::InitState() {
  m_CaseBox = FindControl("CheckBox1");
  m_WordBox = FindControl("CheckBox2");
  m_Find = FindControl("PushButton4");
  m_To = FindControl("EditUnicodeText1");
  m_From = FindControl("EditUnicodeText2");
  m_Text = FindControl("EditUnicodeText3");
  m_Count = FindControl("StaticText6");
  m_Message = FindControl("StaticText11");
  m_Group = FindControl("RadioGroup1");
  // Radio buttons count from 1 but column boxes from 2: i = 0 finds RadioButton1 and
  // TextGroupBox2.
  for (int i = 0; i < 3; ++i) {
    m_Radios[i] = FindControl(("RadioButton" + std::to_string(i + 1)).c_str());
    m_Columns[i] = FindControl(("TextGroupBox" + std::to_string(i + 2)).c_str());
  }
}

void CFindDialog::FinishInit() {
  m_Cancelled = m_MatchCase = m_WholeWord = false;
  // The width requests of the column boxes become the column widths of the result list; a missing
  // box leaves 0.
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    int w = 0;
    if (m_Columns[i]) gtk_widget_get_size_request(m_Columns[i]->GetSysView(), &w, nullptr);
    widths[i] = w;
  }
  if (m_Radios[0]) m_Radios[0]->SetValue(1);
  SetUpCommon(CGRectMake(20, 164, 426, 166), widths);
  if (m_Message) gtk_label_set_xalign(GTK_LABEL(m_Message->GetSysView()), 0);
}

// Cancel, Stop and Go To are looked up by SetUpCommon, so this must come after FinishInit.
void CFindDialog::InstallAttachments() {
  Bind(this, m_Find, &CFindDialog::SearchingCallBack);
  if (m_Find) SetDefaultButton(m_Find);
  Bind<CFindDialogBase>(this, m_Cancel, &CFindDialogBase::CancelCallBack);
  Bind<CFindDialogBase>(this, m_Stop, &CFindDialogBase::StopSearchingCallBack);
  Bind<CFindDialogBase>(this, m_Goto, &CFindDialogBase::GotoCallBack);
  Bind(this, m_CaseBox, &CFindDialog::ToggleMatchCase);
  Bind(this, m_WordBox, &CFindDialog::ToggleWholeWord);
  for (PPx::Control* field : {m_Text, m_From, m_To})
    if (field) field->AddAttachment(new CFindKeyFilter(this, field, field != m_Text));
}

// Without a book view or a chosen radio button both ends stay -1, which SearchingCallBack takes as
// nothing to search. Pages count from 0: in a book of 120 pages the first choice gives 0 to 119,
// and a range with 5 in From and an empty To gives 5 to 119.
void CFindDialog::GetScope(int& from, int& to) const {
  from = to = -1;
  CCustomFlipview* view = FrontBookView();
  if (!view) return;
  if (Checked(m_Radios[0])) {
    from = 0;
    to = view->GetNumberOfPages() - 1;
  } else if (Checked(m_Radios[1])) {
    from = std::max(view->getLeftPageNo(), 0);
    to = view->getRightPageNo();
  } else if (Checked(m_Radios[2])) {
    const int f = FieldNumber(m_From), t = FieldNumber(m_To);
    from = f == -2 ? 0 : f;
    to = t == -2 ? view->GetNumberOfPages() - 1 : t;
  }
}

void CFindDialog::SearchingCallBack() {
  // One run at a time: a request during a run is dropped.
  if (!IsSearchCompleted()) return;
  ClearMessage();
  int from = -1, to = -1;
  GetScope(from, to);
  if (from == -1 || to == -1) return;
  const PPx::CFString text = m_Text ? m_Text->GetText() : PPx::CFString();
  if (lt::search::Matcher::IsBlank(text.GetUnits())) return;
  // Locked at once instead of at the next timer tick; UpdateControls frees them when the run has
  // ended.
  Enable(m_Find, false);
  Enable(m_CaseBox, false);
  Enable(m_WordBox, false);
  RunSearch(CFAString(text), m_MatchCase, m_WholeWord, from, to);
}

void CFindDialog::UpdateControls(bool running) {
  CFindDialogBase::UpdateControls(running);
  const bool idle = !m_Cancelled && !running;
  // The same blank test as in SearchingCallBack, so Find is not offered for text that would be
  // refused there.
  Enable(m_Find, idle && m_Text && !lt::search::Matcher::IsBlank(m_Text->GetText().GetUnits()));
  Enable(m_CaseBox, idle);
  Enable(m_WordBox, idle);
  Enable(m_Group, idle);
  Enable(m_Text, idle);
  // The page fields can be edited only while the range choice is set.
  const bool range = idle && Checked(m_Radios[2]);
  Enable(m_From, range);
  Enable(m_To, range);
}

CFindSubDialogBase* CFindDialog::Companion() { return CFindSubDialog::GetFindSubDialog(); }

CFindSubDialogBase* CFindDialog::PeekCompanion() const {
  return CFindSubDialog::PeekFindSubDialog();
}
