// The main window's part in a search from the toolbar's search field.
#include "viewer/app/Mainframe.h"
#include "viewer/core/Application.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/tools/FindResultDialog.h"

void CMainframe::HandleFindRequest(PPx::SysCarbonEvent& event) {
  if (m_CurrentBookUrl.IsEmpty()) return;
  auto text = [&event](OSType name) {
    PPx::CFString value;
    event.GetParameter(name, typeCFStringRef, value);
    return value.GetUtf8();
  };
  FindResultDialog* dialog = FindResultDialog::GetFindDialog();
  const std::string scope = text(kEventParamFindScope);
  // Exact words only; anything else leaves the scope as it was.
  if (scope == "All") {
    dialog->SetAllPage(true);
    dialog->SetCurrPage(false);
  } else if (scope == "Current") {
    dialog->SetCurrPage(true);
    dialog->SetAllPage(false);
  }
  // Each request carries both options, marked or not.
  dialog->SetWholeWord(text(kEventParamFindWhole) == "MatchWhole");
  dialog->SetMatchCase(text(kEventParamFindCase) == "MatchCase");
  if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(true);
  PPx::CFString keyword;
  event.GetParameter(kEventParamFindKeyword, typeCFStringRef, keyword);
  dialog->SetSearchStr(CFAString(keyword));
  dialog->Show();
  dialog->StartSearch();
}
