#include "viewer/app/MyDocument.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/FileWrite.h"
#include "platform/events/Commands.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/Paths.h"
#include "viewer/core/SaveDialog.h"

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
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& event) {
        // A print job of the window stops first; the close comes again then.
        if (m_Window && m_Window->HoldWhilePrinting(event)) return noErr;
        DoWindowClose();  // deletes this document: nothing of it may be used after
        return noErr;
      }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *m_Window, FourCC("svas"), [this](PPx::SysCarbonEvent&) { DoSaveAs(); },
      [] { return true; }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *m_Window, FourCC("save"), [this](PPx::SysCarbonEvent&) { DoSave(); },
      [this] { return IsModified(); }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *m_Window, FourCC("rvrt"), [this](PPx::SysCarbonEvent&) { DoRevert(); },
      [this] { return IsModified(); }));
  g_object_set_data(G_OBJECT(m_Window->GetSysWindow()), kDocumentKey, this);
}

std::string MyDocInfo::GetBytes() const {
  std::string bytes(sizeof m_Short + sizeof m_Long, '\0');
  std::memcpy(bytes.data(), &m_Short, sizeof m_Short);
  std::memcpy(bytes.data() + sizeof m_Short, &m_Long, sizeof m_Long);
  return bytes;
}

bool MyDocument::UsesFile(const std::string& path) const {
  if (m_File.empty() || path.empty()) return false;
  struct stat a, b;
  if (::stat(m_File.c_str(), &a) == 0 && ::stat(path.c_str(), &b) == 0)
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  return m_File == path;
}

void MyDocument::TryCloseDocument(int) {
  if (!IsModified()) CloseDocument();
}

void MyDocument::DoSaveAs() {
  if (!m_Window) return;
  PPx::CFString chosen;
  if (DoOpenSaveDialog(m_Info.m_Name, m_Window->GetSysWindow(), &chosen) != noErr) return;
  std::string path = chosen.GetUtf8();
  // Written beside the target under a temporary name and renamed into place,
  // so that a failed write never leaves half a file where the old one was.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    g_warning("cannot save %s: %s", path.c_str(), g_strerror(errno));
    return;
  }
  std::string bytes = m_Info.GetBytes();
  bool ok = lt::io::WriteAll(fd, bytes.data(), bytes.size());
  ok = ::fchmod(fd, 0644) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
    g_warning("cannot save %s: %s", path.c_str(), g_strerror(errno));
    ::unlink(temp.c_str());
    return;
  }
  m_File = path;
  gtk_window_set_title(m_Window->GetSysWindow(),
                       GetFileName(PPx::CFString::FromUtf8(path), true).GetUtf8().c_str());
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
  TryCloseDocument();  // this document is gone from here on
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
