// DocumentApp: the running application object of the viewer. So far it
// offers what the foundation relies on: its idle work with a skip flag, the
// application-wide menu lock and the language found at start-up.
#pragma once
#include <memory>

#include "viewer/core/Authentication.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/pages/App.h"

class DocumentApp : public CApp {
 public:
  DocumentApp();
  ~DocumentApp() override;

  static DocumentApp* getApp() { return static_cast<DocumentApp*>(CApp::getApp()); }

  // Its own idle work, then CApp's; nothing at all while the skip flag is set
  // or while an earlier call is still running (a modal loop inside it).
  void OnIdle() override;
  void SetSkipOnIdle(bool skip) { m_SkipOnIdle = skip; }
  bool GetSkipOnIdle() const { return m_SkipOnIdle; }

  // While set, application commands are ignored and menu items disabled.
  void DisableMenuCmds(bool lock) { m_MenuLocked = lock; }
  bool MenuCmdsDisabled() const { return m_MenuLocked; }

  CurrentOSLanguage GetCurrentLanguage() const { return m_Language; }

  // The application's single HTTP login service, made with the application.
  CAuthentication* GetAuthentication() { return m_Authentication.get(); }

 protected:
  // The document application's own idle checks of its windows.
  virtual void DocumentIdle() {}

 private:
  bool m_SkipOnIdle = false;
  bool m_InOnIdle = false;
  bool m_MenuLocked = false;
  CurrentOSLanguage m_Language;
  std::unique_ptr<CAuthentication> m_Authentication = std::make_unique<CAuthentication>();
};
