// FindResultDialog: the hits of a search started from the toolbar's search
// field. The main window sets the text, the scope and the options of each
// request and starts it; a request during a run stops the run and starts in
// its place. The rest (live result list, Go To, Stop, Cancel, the companion
// FindResultSubDialog) is CFindDialogBase's.
#pragma once
#include "viewer/tools/FindDialogBase.h"

class FindResultDialog : public CFindDialogBase {
 public:
  const char* ClassName() const override { return "FindResultDialog"; }

  static FindResultDialog* GetFindDialog();
  static FindResultDialog* PeekFindDialog() { return m_FindDialog; }
  static void ResetDialog();

  void SetSearchStr(const CFAString& text) { m_SearchText = text; }
  void SetAllPage(bool on) { m_AllPage = on; }
  void SetCurrPage(bool on) { m_CurrPage = on; }
  void SetMatchCase(bool on) { m_MatchCase = on; }
  void SetWholeWord(bool on) { m_WholeWord = on; }
  bool GetAllPage() const { return m_AllPage; }
  bool GetCurrPage() const { return m_CurrPage; }
  bool GetMatchCase() const { return m_MatchCase; }
  bool GetWholeWord() const { return m_WholeWord; }
  const CFAString& GetSearchStr() const { return m_SearchText; }

  void StartSearch() { SearchingCallBack(); }
  void SearchingCallBack();
  // The scope as the search reads it: from .. to, -1 when it gives no page.
  void GetScope(int& from, int& to) const;
  // Shows text without its first backslash-n pair.
  void DisplayMessage(const PPx::CFString& text) override;
  void InstallAttachments();

 protected:
  void InitState() override;
  void FinishInit() override;
  void DoWindowClose() override { CancelCallBack(); }
  lt::find::Dialog Kind() const override { return lt::find::Dialog::FindResult; }
  bool KeepsLeadingBlanks() const override { return true; }
  CFindSubDialogBase* Companion() override;
  CFindSubDialogBase* PeekCompanion() const override;
  void ResetSelf() override { ResetDialog(); }

 private:
  static FindResultDialog* m_FindDialog;

  bool m_AllPage = false;
  bool m_CurrPage = false;
  CFAString m_SearchText;
  // A request came during the run: it starts once the run has returned.
  bool m_Restart = false;
  PPx::Control* m_Columns[3] = {};
};

class FindResultSubDialog : public CFindSubDialogBase {
 public:
  const char* ClassName() const override { return "FindResultSubDialog"; }
  static FindResultSubDialog* GetFindSubDialog() {
    return MakeSingleton(m_FindSubDialog, "FindResultSubDialog");
  }
  static FindResultSubDialog* PeekFindSubDialog() { return m_FindSubDialog; }
  static void ResetDialog() { DeleteSingleton(m_FindSubDialog); }

 protected:
  CFindDialogBase* Owner() const override { return FindResultDialog::PeekFindDialog(); }
  void ResetSelf() override { ResetDialog(); }

 private:
  static FindResultSubDialog* m_FindSubDialog;
};
