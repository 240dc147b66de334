// MyDocument: the document behind each book window. It makes the window from
// its description, marks the window so that the document can be found from
// it, and, when the window is asked to close, closes the book, leaves the
// application's document list and destroys itself with the window.
#pragma once
#include <vector>

#include "platform/events/EventTarget.h"
#include "platform/ui/Window.h"

class CMainframe;
class DocumentApp;

// The window-close request ('wind', 72) with the window in its direct object.
constexpr OSType kEventClassWindow = FourCC("wind");
constexpr std::uint32_t kEventWindowClose = 72;
constexpr OSType typeWindowRef = FourCC("wind");

class MyDocument {
 public:
  MyDocument();
  ~MyDocument();
  MyDocument(const MyDocument&) = delete;
  MyDocument& operator=(const MyDocument&) = delete;

  // MakeDocWindow, then shows the window.
  void InitializeNew();
  // Makes the book window from "MyDocInfoWindow" and installs the handlers.
  void MakeDocWindow();
  void InstallHandlersOnWindow();
  void setDocumentApp(DocumentApp* app) { m_App = app; }
  DocumentApp* getDocumentApp() const { return m_App; }

  WindowRef GetDocumentWindow() const;
  CMainframe* GetMainframe() const { return m_Window; }
  // The document of a book window; null for any other window.
  static MyDocument* GetDocumentObject(WindowRef window);
  void BringToFront();

  bool IsModified() const { return false; }
  // Closes the book and then the document: removes it from the list, stops
  // the page loader and deletes it with its window.
  void DoWindowClose();
  void CloseDocument();

 private:
  CMainframe* m_Window = nullptr;  // owned
  DocumentApp* m_App = nullptr;
  std::vector<PPx::EventTarget::HandlerId> m_Handlers;
};
