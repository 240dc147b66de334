// The login dialog: asks the user for a user name and password for a web
// server (naming its realm) or a proxy (naming its port), with a box to keep
// the login in the keyring. One dialog serves the whole run; it is modal and
// always runs on the main thread.
#pragma once
#include <optional>
#include <string>

#include "platform/CFString.h"
#include "viewer/core/ParentWindow.h"

class CAuthorizationDlg : public CParentWindow {
 public:
  const char* ClassName() const override { return "CAuthorizationDlg"; }

  // The single dialog, made on first use and centred on the screen.
  static CAuthorizationDlg* GetAuthorizationDlg();
  // Shows the dialog modally; true when the user pressed OK. realm may be
  // null; port is used only for a proxy.
  bool AuthorizationNeededForRealm(const PPx::CFString* realm, PPx::CFString host,
                                   PPx::CFString port, bool proxy);

  PPx::CFString GetUserName() const { return m_UserName; }
  PPx::CFString GetPassword() const { return m_Password; }
  bool GetPersistent() const;

  void BtnOKClicked() override;
  void BtnCancelClicked() override;
  // True (after an alert, with the focus on the field) when the field holds
  // nothing but blanks and tabs.
  bool CheckIsEmpty(PPx::Control* field);
  void PostCloseEvent();
  void InstallAttachments();

  // The prompt for a question: item 26 of table 2344 with (host, port) for a
  // proxy, item 27 with (realm, host) for a server, (host, realm) in Japanese.
  static PPx::CFString MakePrompt(const PPx::CFString* realm, const PPx::CFString& host,
                                  const PPx::CFString& port, bool proxy, bool japanese);

 protected:
  void InitState() override;

 private:
  PPx::Control* m_OK = nullptr;
  PPx::Control* m_Remember = nullptr;
  PPx::Control* m_Cancel = nullptr;
  PPx::Control* m_PasswordField = nullptr;
  PPx::Control* m_UserNameField = nullptr;
  PPx::Control* m_Texts[4] = {};
  bool m_Accepted = false;
  PPx::CFString m_UserName;
  PPx::CFString m_Password;
};
