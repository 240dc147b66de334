// WebViewWindow: the hidden window that takes a new window an HTML page's
// script asks for. Its page is never shown: the first address it is sent to
// goes to the desktop (through the link opener's rules), and the window then
// asks its page to delete it.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "viewer/pagetypes/html/WebDelegate.h"

class WebViewWindow : public IWebEventTarget {
 public:
  // Called once the address was handed on; the owner deletes the window
  // later, outside the engine's callback.
  using DoneCallback = std::function<void()>;

  // A web view related to `related` (sharing its process and settings) in
  // an off-screen window; it navigates only within the book's scope.
  WebViewWindow(WebKitWebView* related, const lt::BookScope& scope);
  ~WebViewWindow() override;
  WebViewWindow(const WebViewWindow&) = delete;
  WebViewWindow& operator=(const WebViewWindow&) = delete;

  WebKitWebView* GetWebView() const { return m_WebView; }
  // The page's window the addresses open over, and what to call when done.
  void SetParentView(GtkWidget* parent, DoneCallback done);
  bool HandleWebEvent(CWebEvent& event) override;

 private:
  GtkWidget* m_Window = nullptr;
  WebKitWebView* m_WebView = nullptr;
  GtkWidget* m_Parent = nullptr;
  DoneCallback m_Done;
  bool m_HandedOn = false;
  std::unique_ptr<CWebDelegate> m_Delegate;
};
