// CFindDialog: the reader's find dialog. The search text, match case, whole
// words and the scope (all pages, the pages on screen, or a range of page
// numbers), Find, and the shared live result list, Go To, Stop and Cancel of
// CFindDialogBase. One dialog lives until it is cancelled; the menus stay
// locked meanwhile. CFindSubDialog is its companion while a hit is shown.
#pragma once
#include "viewer/tools/FindDialogBase.h"

class CFindSubDialog;

class CFindDialog : public CFindDialogBase {
 public:
  const char* ClassName() const override { return "CFindDialog"; }

  // Made on first use, centred on the screen.
  static CFindDialog* GetFindDialog();
  static CFindDialog* PeekFindDialog() { return m_FindDialog; }
  // Deletes the dialog and unlocks the menus.
  static void ResetDialog();

  // Shows the window with the keyboard in the search field.
  void Show() override;
  void InstallAttachments();

  // Searches the scope for the search field's text.
  void SearchingCallBack();
  void ToggleMatchCase() { m_MatchCase = !m_MatchCase; }
  void ToggleWholeWord() { m_WholeWord = !m_WholeWord; }
  bool GetMatchCase() const { return m_MatchCase; }
  bool GetWholeWord() const { return m_WholeWord; }
  // The scope as Find reads it: from .. to, -1 when it gives no page.
  void GetScope(int& from, int& to) const;

  PPx::Control* GetSearchField() const { return m_Text; }
  PPx::Control* GetFromField() const { return m_From; }
  PPx::Control* GetToField() const { return m_To; }
  PPx::Control* GetFindButton() const { return m_Find; }
  PPx::Control* GetRadio(int n) const { return n >= 1 && n <= 3 ? m_Radios[n - 1] : nullptr; }

 protected:
  void InitState() override;
  void FinishInit() override;
  void DoWindowClose() override { CancelCallBack(); }
  lt::find::Dialog Kind() const override { return lt::find::Dialog::Find; }
  bool KeepsLeadingBlanks() const override { return false; }
  CFindSubDialogBase* Companion() override;
  CFindSubDialogBase* PeekCompanion() const override;
  void ResetSelf() override { ResetDialog(); }
  void UpdateControls(bool running) override;

 private:
  static CFindDialog* m_FindDialog;

  PPx::Control* m_CaseBox = nullptr;
  PPx::Control* m_WordBox = nullptr;
  PPx::Control* m_Find = nullptr;
  PPx::Control* m_To = nullptr;
  PPx::Control* m_From = nullptr;
  PPx::Control* m_Text = nullptr;
  PPx::Control* m_Group = nullptr;
  PPx::Control* m_Radios[3] = {};
  PPx::Control* m_Columns[3] = {};
};

class CFindSubDialog : public CFindSubDialogBase {
 public:
  const char* ClassName() const override { return "CFindSubDialog"; }
  // Made on first use, 50 pixels from the screen's left and bottom edges.
  static CFindSubDialog* GetFindSubDialog() {
    return MakeSingleton(m_FindSubDialog, "CFindSubDialog");
  }
  static CFindSubDialog* PeekFindSubDialog() { return m_FindSubDialog; }
  static void ResetDialog() { DeleteSingleton(m_FindSubDialog); }

 protected:
  CFindDialogBase* Owner() const override { return CFindDialog::PeekFindDialog(); }
  void ResetSelf() override { ResetDialog(); }

 private:
  static CFindSubDialog* m_FindSubDialog;
};
