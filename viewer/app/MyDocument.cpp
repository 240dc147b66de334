#include "viewer/app/MyDocument.h"

#include "platform/events/Commands.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"

namespace {
const char* kDocumentKey = "lt-document";  // the window's 'MyDc' property
}

MyDocument::MyDocument() = default;

MyDocument::~MyDocument() {
  if (m_Window) {
    for (auto id : m_Handlers) m_Window->RemoveHandler(id);
    if (WindowRef w = m_Window->GetSysWindow())
      g_object_set_data(G_OBJECT(w), kDocumentKey, nullptr);
    delete m_Window;
  }
}

void MyDocument::InitializeNew() {
  MakeDocWindow();
  m_Window->Show();
}

void MyDocument::MakeDocWindow() {
  if (m_Window) return;
  m_Window = PPx::Window::CreateFromDescription<CMainframe>("MyDocInfoWindow");
  InstallHandlersOnWindow();
}

void MyDocument::InstallHandlersOnWindow() {
  if (!m_Window) return;
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *m_Window, FourCC("clos"),
      // As the close box: the request is posted, so the window is not
      // destroyed inside the menu's own signal.
      [this](PPx::SysCarbonEvent&) { m_Window->DoWindowClose(); }, [] { return true; }));
  m_Handlers.push_back(m_Window->InstallHandler(
      {{kEventClassWindow, kEventWindowClose}},
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) {
        DoWindowClose();  // deletes this document: nothing of it may be used after
        return noErr;
      }));
  g_object_set_data(G_OBJECT(m_Window->GetSysWindow()), kDocumentKey, this);
}

WindowRef MyDocument::GetDocumentWindow() const {
  return m_Window ? m_Window->GetSysWindow() : nullptr;
}

MyDocument* MyDocument::GetDocumentObject(WindowRef window) {
  return window ? static_cast<MyDocument*>(g_object_get_data(G_OBJECT(window), kDocumentKey))
                : nullptr;
}

void MyDocument::BringToFront() {
  if (m_Window) m_Window->Select();
}

void MyDocument::DoWindowClose() {
  DocumentApp* app = m_App;
  if (m_Window) m_Window->CloseBook(true);
  CloseDocument();  // this document is gone from here on
  if (!app) return;
  if (WindowRef front = app->GetFrontDocumentWindow())
    if (CMainframe* main = CMainframe::FromWindow(front)) main->RestartLoading();
  // Without a global menu bar a viewer without windows could not be reached:
  // closing the last book window ends the program.
  if (app->GetDocumentCount() == 0 && !app->IsQuitting()) app->DoQuit();
}

void MyDocument::CloseDocument() {
  if (m_App) {
    m_App->RemoveDocumentFromList(this);
    m_App->StopLoading();
  }
  delete this;
}
