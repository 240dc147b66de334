// UpdateDlg: the online update dialog. Its box sets whether the viewer looks
// for a newer version at start ("CheckForUpdates"), its button runs the
// check; the start timer runs the same check silently. The update file is
// downloaded off the main thread and the result is shown when it arrives:
// an offer to open the download page, or (unless silent) "no newer version",
// or that the check failed when no readable update file came.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/CFString.h"
#include "viewer/core/ParentWindow.h"

class UpdateDlg : public CParentWindow {
 public:
  ~UpdateDlg() override;
  const char* ClassName() const override { return "UpdateDlg"; }

  // The single dialog, made hidden on first use.
  static UpdateDlg* GetUpdateDialog();
  // Deletes the dialog, if any, and forgets it.
  static void ResetDialog();
  // The dialog when it exists, without making it.
  static UpdateDlg* PeekUpdateDialog() { return m_UpdateDialog; }

  void InstallAttachments();
  void SetSilent(bool silent) { m_Silent = silent; }
  bool IsSilent() const { return m_Silent; }
  // The preference "CheckForUpdates"; "" when missing.
  static PPx::CFString GetAutoCheckSetting();
  // Hides the dialog, unlocks the menus, stores the box's state and starts
  // the check; its result is shown when the update file has arrived.
  void BtnOKClicked() override;
  void BtnCancelClicked() override {}
  // Closed from its title bar, its Close button or Escape: the dialog goes
  // and the menus are unlocked.
  void DoWindowClose() override;
  // Shown: the menus are locked and the next check is not silent.
  void DoWindowShown();

  // The running program's version, "short.build".
  static PPx::CFString GetCurrentVersionString();
  // True while a check waits for the update file.
  bool IsChecking() const { return m_Checking; }
  PPx::Control* GetCheckBox() const { return m_CheckBox; }
  PPx::Control* GetCheckButton() const { return m_CheckButton; }

  // How the offered download page is opened (by default in the web
  // browser); tests put a recorder in its place. Only http and https
  // addresses ever reach it.
  using UrlOpener = std::function<void(const std::string& url)>;
  static void SetUrlOpener(UrlOpener opener);

 protected:
  void InitState() override;
  void FinishInit() override;

 private:
  // The rest of the check once the update file has arrived (ok) or not.
  void FinishCheck(bool ok, const std::string& body);
  static void OnShow(GtkWidget*, gpointer self);

  static UpdateDlg* m_UpdateDialog;

  PPx::Control* m_CheckBox = nullptr;
  PPx::Control* m_CheckButton = nullptr;
  PPx::Control* m_CloseButton = nullptr;
  bool m_Silent = false;
  bool m_Checking = false;
  // Whether the running check says so when there is no newer version: some
  // request for it was not silent.
  bool m_ReportNone = false;
  PPx::CFString m_CurrentVersion;
  int m_Language = -1;
  // Lets an answer that arrives after the dialog went know it.
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};
