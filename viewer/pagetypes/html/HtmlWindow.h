// CHtmlWindow: the web page window. One web page (a link of an HTML page that
// is not a page of the book, or a page's preview) over the whole screen,
// modal, until the reader closes it; made for each showing and destroyed
// after it. It offers no context menu, opens no window of its own, hands
// links with the target "_blank" to the desktop and reaches nothing its
// book may not (BookScope).
#pragma once
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/CFString.h"
#include "platform/events/EventTarget.h"
#include "viewer/pagetypes/html/WebDelegate.h"

class CHtmlWindow : public IWebEventTarget {
 public:
  // The instance, made on first use.
  static CHtmlWindow* GetHtmlWindow();
  // The instance, or null when none is up (for tests and shutdown).
  static CHtmlWindow* Current() { return m_HtmlWindow; }
  // Deletes the instance, if any.
  static void ResetHtmlWindow();
  // Shows url until the window is closed, then destroys it. bookUrl (the
  // open book's address) and the flag are not needed here. docbase is the
  // document base of the book the link came from: local files load only from
  // its folder (none when it is empty or not local).
  static void PreviewWebPage(const PPx::CFString& url, const PPx::CFString& bookUrl, bool,
                             const PPx::CFString& docbase = PPx::CFString());

  CHtmlWindow();
  ~CHtmlWindow() override;
  CHtmlWindow(const CHtmlWindow&) = delete;
  CHtmlWindow& operator=(const CHtmlWindow&) = delete;

  // Shows the window over the whole screen, loads url and runs a modal loop
  // until DoHide (the close box, a quit of the program).
  void DoShow(const std::string& url);
  void LoadUrl();
  // Stops loading, ends the modal loop and hides the window.
  void DoHide();
  void DoWindowClose() { DoHide(); }
  // Where the page may reach: that of the book the link came from.
  void SetScope(const lt::BookScope& scope);

  bool HandleWebEvent(CWebEvent& event) override;
  bool IsRunning() const { return m_Running; }
  GtkWindow* GetWindow() const { return m_Window; }
  WebKitWebView* GetWebView() const { return m_WebView; }

 private:
  bool HandleWebPolicy(CWebEvent& event);

  static inline CHtmlWindow* m_HtmlWindow = nullptr;
  GtkWindow* m_Window = nullptr;
  WebKitWebView* m_WebView = nullptr;
  std::string m_Url;
  lt::BookScope m_Scope;
  std::unique_ptr<CWebDelegate> m_Delegate;
  bool m_Running = false;
  PPx::EventTarget::HandlerId m_QuitHandler = 0;
  // Cleared when the window goes, for callbacks that outlive it.
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};
