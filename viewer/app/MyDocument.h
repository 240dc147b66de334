// MyDocument: the document behind each book window. It makes the window from
// its description, marks the window so that the document can be found from
// it, and, when the window is asked to close, closes the book, leaves the
// application's document list and destroys itself with the window.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/events/EventTarget.h"
#include "platform/events/WindowEvents.h"
#include "platform/ui/Window.h"

class CMainframe;
class DocumentApp;

// The document template's record: a name and two numbers, which Save As
// writes to its file. Taking it from a window or putting it into one does
// nothing.
class MyDocInfo {
 public:
  PPx::CFString m_Name{"Unnamed"};
  std::int16_t m_Short = 1;
  std::int32_t m_Long = 0;

  static const char* GetWindowResourceName() { return "MyDocInfoWindow"; }
  static OSType GetDocFileType() { return FourCC("PPdc"); }
  void TakeFromWindow(WindowRef) {}
  void PutIntoWindow(WindowRef) const {}
  bool EqualsWindow(WindowRef) const { return false; }
  // The record's file form: the two numbers in the machine's byte order.
  std::string GetBytes() const;
};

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
  // Whether Save As has given the document a file, and whether it is this one.
  bool IsSpecified() const { return !m_File.empty(); }
  bool UsesFile(const std::string& path) const;
  const std::string& GetFilePath() const { return m_File; }
  const MyDocInfo& GetDocInfo() const { return m_Info; }
  // Closes at once, the document never being modified; a modified one would
  // be asked about first. options is not used.
  void TryCloseDocument(int options = 0);
  // Save As: asks for a file with the save dialog and writes the record to
  // it; the window takes the file's name as its title. Cancelling changes nothing.
  void DoSaveAs();
  // Save and Revert: the document is never modified, so they do nothing and
  // their items stay disabled.
  void DoSave() {}
  void DoRevert() {}
  // Closes the book and then the document: removes it from the list, stops
  // the page loader and deletes it with its window.
  void DoWindowClose();
  void CloseDocument();

 private:
  CMainframe* m_Window = nullptr;  // owned
  std::string m_File;              // the file Save As wrote, "" before
  MyDocInfo m_Info;
  DocumentApp* m_App = nullptr;
  std::vector<PPx::EventTarget::HandlerId> m_Handlers;
};
