#include "viewer/app/DocumentApp.h"

#include <gtk/gtk.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/PathBytes.h"
#include "platform/Port.h"
#include "platform/Preferences.h"
#include "platform/app/AppInstance.h"
#include "platform/app/LauncherEntry.h"
#include "platform/app/UriOpener.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/events/ModalLoop.h"
#include "platform/ui/Window.h"
#include "viewer/app/AboutWindow.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/FullScreen.h"
#include "viewer/app/InfoDialog.h"
#include "viewer/app/Leafmeter.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Menubar.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/ORAttachment.h"
#include "viewer/app/PDFWin.h"
#include "viewer/app/PrefDialog.h"
#include "viewer/app/PreferenceMgr.h"
#include "viewer/app/UpdateDlg.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FolderNotice.h"
#include "viewer/core/Font.h"
#include "viewer/core/Image.h"
#include "viewer/core/LaunchText.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/package/LocalPropertyIO.h"

namespace {

// The viewer's settings domain, which holds the maker's web addresses.
constexpr const char* kSettingsDomain = "com.quillmark.macleafturner";

// The real path of path, empty when it does not exist.
std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  std::string out = real ? real : "";
  free(real);
  return out;
}

// Whether two local paths name one file however they are spelled ("./",
// "//", "..", a link to it or to a folder above it). Another name of the
// file (a copy, a hard link) is another book, with bookmarks of its own.
bool SameLocalFile(const PPx::CFString& a, const PPx::CFString& b) {
  const std::string pa = lt::fs::PathBytes(a), pb = lt::fs::PathBytes(b);
  if (pa.empty() || pb.empty() || pa[0] != '/' || pb[0] != '/') return false;
  const std::string real = RealPath(pa);
  return !real.empty() && real == RealPath(pb);
}

}  // namespace

DocumentApp::DocumentApp()
    : m_Language(GetCurrentOSLanguage()), m_PreferenceMgr(std::make_unique<CPreferenceMgr>()) {
  PPx::EventTarget& target = SysEventTarget();
  auto unlocked = [this] { return !m_MenuLocked; };
  m_Handlers.push_back(PPx::InstallCommandHandler(
      target, FourCC("new "), [this](PPx::SysCarbonEvent&) { DoNewCommand(); }, unlocked));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      target, FourCC("open"), [this](PPx::SysCarbonEvent&) { DoOpenCommand(); }, unlocked));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      target, FourCC("quit"), [this](PPx::SysCarbonEvent&) { DoAEQuitApplication(); },
      [] { return true; }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      target, FourCC("abou"), [this](PPx::SysCarbonEvent&) { DoAboutCommand(); },
      [] { return true; }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      target, FourCC("HpUd"), [this](PPx::SysCarbonEvent&) { ShowUpdateDialog(); }, unlocked));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      target, FourCC("HpMI"), [this](PPx::SysCarbonEvent&) { OpenMakerHomePage(); },
      [] { return true; }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      target, FourCC("HpFm"), [this](PPx::SysCarbonEvent&) { OpenMakerForum(); },
      [] { return true; }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      target, FourCC("Help"), [this](PPx::SysCarbonEvent&) { OpenHelp(); }, [] { return true; }));
  // 'ClMu' clears the Open Recent list; its status request rebuilds the
  // submenu it ends.
  m_Handlers.push_back(target.InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) {
        if (PPx::GetCommandID(event) != FourCC("ClMu")) return next.CallNext(event);
        if (event.GetKind() == kEventCommandProcess)
          m_PreferenceMgr->clearOpenRecentList();
        else
          RebuildOpenRecentMenu(PPx::GetCommandMenuItem(event));
        return noErr;
      }));
  // 'BFTB' turns the front book to the chosen bookmark; its status request
  // rebuilds the bookmark submenu (the enabled state is left alone).
  m_Handlers.push_back(target.InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) {
        if (PPx::GetCommandID(event) != FourCC("BFTB")) return next.CallNext(event);
        if (event.GetKind() == kEventCommandProcess)
          OnBookmarkSelected(MenuItemPosition(event) - 1);
        else
          RebuildBookmarkMenu(PPx::GetCommandMenuItem(event));
        return noErr;
      }));
  // The menu lock: swallows every command, Quit too, and disables items
  // while set. Installed last, so it is asked first. Quitting from the
  // session or the bus is not a menu command and still works.
  m_Handlers.push_back(target.InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) {
        if (!m_MenuLocked) return next.CallNext(event);
        if (event.GetKind() == kEventCommandUpdateStatus)
          if (GtkWidget* item = PPx::GetCommandMenuItem(event))
            gtk_widget_set_sensitive(item, FALSE);
        return noErr;
      }));
  m_Handlers.push_back(target.InstallHandler(
      {{kCoreEventClass, kAEOpenDocuments}, {kCoreEventClass, kAEQuitApplication}},
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& event) {
        return HandleAppleEvent(event);
      }));
  // Every dialog belongs to the book window it was called up over: it stays
  // above that window and is never left hidden behind it.
  PPx::SetDialogOwner([this] { return GetFrontDocumentWindow(); });
  // A folder of the viewer's own that cannot be used is told from the main
  // loop, never from the middle of the work that needed it.
  lt::core::SetFolderNotice([](const PPx::CFString& message, const PPx::CFString& detail) {
    auto* alert = new std::pair<PPx::CFString, PPx::CFString>(message, detail);
    g_idle_add(
        [](gpointer data) -> gboolean {
          std::unique_ptr<std::pair<PPx::CFString, PPx::CFString>> a(
              static_cast<std::pair<PPx::CFString, PPx::CFString>*>(data));
          MessageDlg(2, a->first, a->second, "", "", "");
          return G_SOURCE_REMOVE;
        },
        alert);
  });
  StartTimer();
}

DocumentApp::~DocumentApp() {
  lt::core::SetFolderNotice(nullptr);
  PPx::SetDialogOwner(nullptr);
  StopTimer();
  if (m_QuitWait) g_source_remove(m_QuitWait);
  if (m_HoldEndCheck) g_source_remove(m_HoldEndCheck);
  // The documents belong to the application: windows still open close with
  // it (their books first), rather than living on with their views, page
  // images and flip buffers and a pointer to an application that is gone.
  while (GetDocumentCount() > 0) {
    MyDocument* d = GetDocumentAt(0);
    if (CMainframe* main = d->GetMainframe()) main->CloseBook(true);
    d->CloseDocument();
  }
  UpdateDlg::ResetDialog();
  CInfoDialog::ResetCInfoDialog();
  CAboutWindow::ResetCAboutWindow();
  CFullScreen::ResetFullScreenW();
  PrefDialog::ResetPrefDialog();
  CPDFWin::ResetCPDFWin();
  m_ORAttachment.reset();
  for (auto id : m_Handlers) SysEventTarget().RemoveHandler(id);
}

// ---- idle pass ----

void DocumentApp::OnIdle() {
  if (m_SkipOnIdle || m_InOnIdle) return;
  m_InOnIdle = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{m_InOnIdle};
  DocumentIdle();
  m_InOnIdle = false;
  CApp::OnIdle();
}

// A book's button bar follows the viewer's active state: shown while it is
// active, hidden behind other programs and while its window is minimised,
// and kept just above its book window.
void DocumentApp::KeepBarWithWindow(CCustomBtnWin* bar, CMainframe* main, bool active) {
  WindowRef window = main->GetSysWindow();
  GdkWindow* gdk = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  const bool collapsed = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
  if (active != m_PreviousActive && !collapsed) {
    if (active)
      bar->Show();
    else
      bar->Hide();
  }
  if (!active) {
    bar->FollowBookWindow(false);
    return;
  }
  if (collapsed) {
    if (bar->IsVisible()) bar->Hide();
  } else if (gtk_window_is_active(window)) {
    // The book window in front: the bar shows and goes above it.
    if (!bar->IsVisible()) bar->Show();
    bar->FollowBookWindow(true);
    return;
  } else if (gtk_window_is_active(bar->GetSysWindow())) {
    // The bar in front: its book window comes up right behind it.
    if (gdk) gdk_window_restack(gdk, gtk_widget_get_window(GTK_WIDGET(bar->GetSysWindow())), FALSE);
  }
  bar->FollowBookWindow(false);
}

namespace {
// The viewer counts as active while one of its windows has the focus.
bool AnyWindowActive() {
  bool active = false;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next)
    if (gtk_window_is_active(GTK_WINDOW(l->data))) active = true;
  g_list_free(tops);
  return active;
}
}  // namespace

bool DocumentApp::HasIdleWork() const {
  // A change of the active state is also seen by a pass woken by the focus
  // event; this catches one that came without an event of ours.
  return CApp::HasIdleWork() || AnyWindowActive() != m_PreviousActive;
}

void DocumentApp::DocumentIdle() {
  const bool active = AnyWindowActive();
  CPtrList* list = m_Documents.Lock();
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* document = static_cast<MyDocument*>(list->GetNext(pos));
    CMainframe* main = document->GetMainframe();
    if (!main) continue;
    if (CCustomBtnWin* bar = main->GetFloatingToolbar()) KeepBarWithWindow(bar, main, active);
    main->NotifyApplicationActiveStatus(active);
  }
  m_Documents.Unlock();
  m_PreviousActive = active;
}

// ---- the document list ----

bool DocumentApp::IsWindowInWindowList(WindowRef window) {
  if (!window) return false;
  bool found = false;
  CPtrList* list = m_Documents.Lock();
  for (POSITION pos = list->GetHeadPosition(); pos && !found;)
    found = static_cast<MyDocument*>(list->GetNext(pos))->GetDocumentWindow() == window;
  m_Documents.Unlock();
  return found;
}

void DocumentApp::AddDocumentIntoList(MyDocument* document) {
  if (!document) return;
  m_Documents.Lock()->AddTail(document);
  m_Documents.Unlock();
  // Every path that makes a book window comes here, so the launcher's count
  // follows them all ('new ', 'open', Open Recent, books handed over).
  UpdateApplicationBadge();
}

void DocumentApp::RemoveDocumentFromList(MyDocument* document) {
  if (!document) return;
  CPtrList* list = m_Documents.Lock();
  POSITION pos = list->Find(document);
  if (pos) list->RemoveAt(pos);
  m_Documents.Unlock();
  if (pos) UpdateApplicationBadge();
}

int DocumentApp::GetDocumentCount() {
  int n = m_Documents.Lock()->GetCount();
  m_Documents.Unlock();
  return n;
}

MyDocument* DocumentApp::GetDocumentAt(int index) {
  CPtrList* list = m_Documents.Lock();
  POSITION pos = list->FindIndex(index);
  auto* document = pos ? static_cast<MyDocument*>(list->GetAt(pos)) : nullptr;
  m_Documents.Unlock();
  return document;
}

void DocumentApp::UpdateApplicationBadge() {
  const int n = GetDocumentCount();
  if (n > 1) {
    cairo_surface_t* picture = ComposeBadge(n);
    if (!picture) return;  // the launcher keeps what it shows
    m_BadgeImage.reset(picture);
    m_BadgeCount = n;
    lt::app::SendLauncherCount(kLauncherAppUri, n, true);
  } else {
    m_BadgeImage.reset();
    m_BadgeCount = 0;
    lt::app::SendLauncherCount(kLauncherAppUri, n, false);
  }
}

cairo_surface_t* DocumentApp::ComposeBadge(int count) {
  const std::string folder = StringFunc::GetCurrentBundleResourcePath().GetUtf8();
  if (folder.empty()) return nullptr;
  PPx::CFString badgePath = PPx::CFString::FromUtf8(folder + "Badge.tiff");
  PPx::CFString maskPath = PPx::CFString::FromUtf8(folder + "Badge_mask.tiff");
  CImage badge, mask;
  if (!badge.Load(badgePath, nullptr) || !mask.Load(maskPath, nullptr)) return nullptr;
  {
    lt::gfx::PortSaver saved;
    lt::gfx::SetPort(badge.GetMacGWorld());
    CFont font;
    font.setFontFamily(PPx::CFString("Arial"));
    font.setSize(20);
    font.setBold(true);
    font.setFontColor(RGBColor{0xFF00, 0xFF00, 0xFF00});
    CFont::SetFont(&font);
    CFont::DrawText(PPx::CFString::FromUtf8(std::to_string(count)), CGRectMake(77, 0, 51, 52),
                    true);
  }
  // The mask's brightness is the picture's opacity: white shows the badge,
  // black leaves the launcher icon as it is.
  Rect b, m;
  badge.GetBounds(b);
  mask.GetBounds(m);
  const int w = b.right - b.left, h = b.bottom - b.top;
  const int mw = m.right - m.left, mh = m.bottom - m.top;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_surface_flush(out);
  unsigned char* data = cairo_image_surface_get_data(out);
  const int stride = cairo_image_surface_get_stride(out);
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const std::uint32_t*>(badge.ScanLine(std::uint32_t(y)));
    const auto* key =
        y < mh ? reinterpret_cast<const std::uint32_t*>(mask.ScanLine(std::uint32_t(y))) : nullptr;
    auto* dst = reinterpret_cast<std::uint32_t*>(data + std::size_t(stride) * std::size_t(y));
    for (int x = 0; x < w; ++x) {
      std::uint32_t a = 0;
      if (key && x < mw) {
        const std::uint32_t k = key[x];
        a = (((k >> 16) & 0xFF) + ((k >> 8) & 0xFF) + (k & 0xFF)) / 3;
      }
      const std::uint32_t p = src ? src[x] : 0;
      auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
      dst[x] =
          (a << 24) | (pre((p >> 16) & 0xFF) << 16) | (pre((p >> 8) & 0xFF) << 8) | pre(p & 0xFF);
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// A book view reports to its own window's reporter, not to the front one's:
// the turns of a book in a window behind (automatic flipping, a window closed
// at quit) never reach another book's server.
IReadingTracker* DocumentApp::GetReadingTracker(WindowRef window) {
  CMainframe* main = window ? CMainframe::FromWindow(window) : nullptr;
  return main ? main->GetLeafmeter() : nullptr;
}

WindowRef DocumentApp::GetFrontDocumentWindow() {
  // GTK lists top-level windows in no particular order; the focused book
  // window is the front one, else the last one shown.
  WindowRef front = nullptr;
  CPtrList* list = m_Documents.Lock();
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    WindowRef w = static_cast<MyDocument*>(list->GetNext(pos))->GetDocumentWindow();
    if (!w || !gtk_widget_get_visible(GTK_WIDGET(w))) continue;
    if (gtk_window_is_active(w)) {
      front = w;
      break;
    }
    front = w;
  }
  m_Documents.Unlock();
  return front;
}

WindowRef DocumentApp::GetFrontWindowOfDocumentClass() {
  WindowRef front = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l && !front; l = l->next) {
    GtkWindow* w = GTK_WINDOW(l->data);
    if (gtk_window_is_active(w) && gtk_widget_get_visible(GTK_WIDGET(w)) &&
        gtk_window_get_window_type(w) == GTK_WINDOW_TOPLEVEL && gtk_window_get_decorated(w) &&
        !gtk_window_get_transient_for(w) &&
        gtk_window_get_type_hint(w) == GDK_WINDOW_TYPE_HINT_NORMAL)
      front = w;
  }
  g_list_free(tops);
  return front ? front : GetFrontDocumentWindow();
}

CMainframe* DocumentApp::GetMainframe(WindowRef window) { return CMainframe::FromWindow(window); }

CCustomFlipview* DocumentApp::GetFrontBookView() {
  CMainframe* main = GetMainframe(GetFrontDocumentWindow());
  return main ? main->GetFlipView() : nullptr;
}

// ---- commands ----

MyDocument* DocumentApp::DoNewCommand() {
  auto* document = new MyDocument();
  try {
    document->InitializeNew();
  } catch (...) {
    delete document;
    throw;
  }
  document->setDocumentApp(this);
  AddDocumentIntoList(document);
  return document;
}

void DocumentApp::DoOpenCommand() {
  WindowRef front = GetFrontDocumentWindow();
  if (!front) {
    DoNewCommand();
    front = GetFrontDocumentWindow();
  }
  if (CMainframe* main = GetMainframe(front)) main->OpenFile();
}

void DocumentApp::DoAboutCommand() {
  CAboutWindow* about = nullptr;
  try {
    about = CAboutWindow::GetCAboutWindow();
  } catch (const std::exception& e) {
    g_warning("the about window cannot be made: %s", e.what());
    return;
  }
  WindowRef front = GetFrontWindowOfDocumentClass();
  if (front && !IsWindowInWindowList(front)) return;
  about->SetFileName(GetCurrentOpenBookUrl(front));
  about->Show();
  about->Select();
}

// ---- books handed over ----

bool DocumentApp::HoldDuringBookOpen(const PPx::SysCarbonEvent& event) {
  if (m_BookOpens <= 0) return false;
  m_HeldRequests.push_back(event);
  return true;
}

void DocumentApp::EndBookOpen() {
  if (--m_BookOpens > 0 || m_HeldRequests.empty()) return;
  std::vector<PPx::SysCarbonEvent> held;
  held.swap(m_HeldRequests);
  for (const auto& event : held) lt::event::PostEvent(event, kEventPriorityStandard);
}

bool DocumentApp::ABookComes() {
  if (!m_HeldRequests.empty()) return true;
  for (int i = 0, n = GetDocumentCount(); i < n; ++i) {
    MyDocument* d = GetDocumentAt(i);
    CMainframe* main = d ? d->GetMainframe() : nullptr;
    if (main && !main->GetRoutedBookUrl().IsEmpty()) return true;
  }
  return false;
}

void DocumentApp::EndStartupHoldUnlessABookComes() {
  if (!InStartupHold() || m_BookOpens > 1 || ABookComes()) return;
  // Below the posted events: a request posted before the failure is routed
  // to a window first, and its book then ends the hold.
  if (!m_HoldEndCheck) m_HoldEndCheck = g_idle_add(&DocumentApp::OnHoldEndCheck, this);
}

gboolean DocumentApp::OnHoldEndCheck(gpointer self) {
  auto* me = static_cast<DocumentApp*>(self);
  me->m_HoldEndCheck = 0;
  if (me->InStartupHold() && !me->ABookComes()) me->EndStartupHold();
  return G_SOURCE_REMOVE;
}

OSStatus DocumentApp::HandleAppleEvent(PPx::SysCarbonEvent& event) {
  if (event.GetKind() == kAEQuitApplication) {
    DoAEQuitApplication();
    return noErr;
  }
  if (HoldDuringBookOpen(event)) return noErr;
  std::string text;
  event.GetParameter(keyLaunchParameters, typeLaunchText, text);
  lt::launch::ViewerParams params = lt::launch::ReadOpenDocumentsParams(text);
  std::vector<std::string> paths;
  if (event.GetParameter(keyDirectObject, typeFileList, paths) != noErr) return paramErr;
  OpenListOfDocuments(
      paths, PPx::CFString::FromUtf8(params.subID), PPx::CFString::FromUtf8(params.libraryID),
      PPx::CFString::FromUtf8(params.uid), PPx::CFString::FromUtf8(params.displayURL));
  return noErr;
}

void DocumentApp::OpenListOfDocuments(const std::vector<std::string>& paths, PPx::CFString subID,
                                      PPx::CFString libraryID, PPx::CFString uid,
                                      PPx::CFString displayURL) {
  for (const auto& path : paths) {
    try {
      OpenOneDocument(path, subID, libraryID, uid, displayURL);
    } catch (const std::exception& e) {
      g_warning("%s: %s", path.c_str(), e.what());
    }
  }
}

MyDocument* DocumentApp::FindBookWindow(const PPx::CFString& location, bool& same) {
  same = false;
  // Front to back: the focused window first, then creation order.
  std::vector<MyDocument*> order;
  WindowRef front = GetFrontDocumentWindow();
  if (MyDocument* d = MyDocument::GetDocumentObject(front)) order.push_back(d);
  CPtrList* list = m_Documents.Lock();
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* d = static_cast<MyDocument*>(list->GetNext(pos));
    if (d->GetDocumentWindow() != front && d->GetDocumentWindow() &&
        gtk_widget_get_visible(GTK_WIDGET(d->GetDocumentWindow())))
      order.push_back(d);
  }
  m_Documents.Unlock();
  MyDocument* empty = nullptr;
  for (MyDocument* d : order) {
    CMainframe* main = d->GetMainframe();
    if (!main) continue;
    // A window whose open is posted counts as showing that book already.
    const PPx::CFString shown = main->GetRoutedBookUrl();
    if (shown == location) {
      same = true;
      return d;
    }
    if (!empty && shown.IsEmpty()) empty = d;
  }
  return empty;
}

void DocumentApp::BookmarksWritten(bool ok, const std::string& why, bool ending) {
  if (ok) {
    m_BookmarkFailureTold = false;  // a later failure is news again
    return;
  }
  // Quitting: DoQuit tries once more and tells what is lost.
  if (m_BookmarkFailureTold || m_Quitting || ending) return;
  m_BookmarkFailureTold = true;
  // Told from the main loop, not from the middle of a book's close.
  auto* detail = new std::string(why + ".\n\n" + GetStringFromResource(2343, 84, false).GetUtf8());
  g_idle_add(
      [](gpointer data) -> gboolean {
        std::unique_ptr<std::string> text(static_cast<std::string*>(data));
        MessageDlg(2, GetStringFromResource(2343, 83, true), PPx::CFString::FromUtf8(*text), "", "",
                   "");
        return G_SOURCE_REMOVE;
      },
      detail);
}

MyDocument* DocumentApp::FindWindowHoldingBook(const PPx::CFString& location,
                                               const CMainframe* except) {
  if (location.IsEmpty()) return nullptr;
  MyDocument* found = nullptr;
  CPtrList* list = m_Documents.Lock();
  for (POSITION pos = list->GetHeadPosition(); pos && !found;) {
    auto* d = static_cast<MyDocument*>(list->GetNext(pos));
    CMainframe* main = d->GetMainframe();
    if (!main || main == except) continue;
    const PPx::CFString held = main->GetRoutedBookUrl();
    if (held == location || SameLocalFile(held, location)) found = d;
  }
  m_Documents.Unlock();
  return found;
}

void DocumentApp::OpenOneDocument(const std::string& path, PPx::CFString subID,
                                  PPx::CFString libraryID, PPx::CFString uid,
                                  PPx::CFString displayURL) {
  PPx::CFString location = lt::fs::PathString(path);  // the name's bytes, UTF-8 or not
  CFAString ext = CFileInfo(CFAString(location)).GetExtension().Lower();
  bool isBook = ext == "opf" || ext == "opz";

  bool same = false;
  MyDocument* target = FindBookWindow(location, same);
  if (same) {
    target->BringToFront();
    AddOpenRecent(displayURL.IsEmpty() ? location : displayURL);
    if (CMainframe* main = target->GetMainframe())
      main->NotifyLTLibrabryAfterOpeningBook(location, subID, libraryID, uid, "yes");
    return;
  }
  if (target) {
    target->BringToFront();
  } else {
    target = DoNewCommand();
  }
  if (isBook && target->GetMainframe())
    target->GetMainframe()->OpenExistingFile(location, subID, libraryID, uid, displayURL);
}

OSStatus DocumentApp::DoAEGetURL(PPx::SysCarbonEvent& event) {
  if (HoldDuringBookOpen(event)) return noErr;
  std::string text;
  event.GetParameter(keyLaunchParameters, typeLaunchText, text);
  lt::launch::ViewerParams params = lt::launch::ReadGetURLParams(text);
  std::string url;
  bool succeeded = false;
  if (event.GetParameter(keyDirectObject, typeChar, url) == noErr && !url.empty()) {
    PPx::CFString location(lt::text::DecodeSystem(url));
    PPx::CFString subID = PPx::CFString::FromUtf8(params.subID);
    PPx::CFString libraryID = PPx::CFString::FromUtf8(params.libraryID);
    PPx::CFString uid = PPx::CFString::FromUtf8(params.uid);
    PPx::CFString displayURL = PPx::CFString::FromUtf8(params.displayURL);
    PPx::SysCarbonEvent open(kEventClassMainframe, kMainframeOpenBook);
    open.SetParameter(kEventParamFilePath, typeCFStringRef, location);
    if (!subID.IsEmpty()) open.SetParameter(kEventParamSubID, typeCFStringRef, subID);
    if (!libraryID.IsEmpty()) open.SetParameter(kEventParamLibraryID, typeCFStringRef, libraryID);
    if (!uid.IsEmpty()) open.SetParameter(kEventParamUserID, typeCFStringRef, uid);
    if (params.page != -1)
      open.SetParameter(kEventParamOpenPage, typeSInt32, static_cast<std::int32_t>(params.page));
    if (!displayURL.IsEmpty())
      open.SetParameter(kEventParamDisplayURL, typeCFStringRef, displayURL);

    bool same = false;
    MyDocument* target = FindBookWindow(location, same);
    if (same) {
      target->BringToFront();
      if (CMainframe* main = target->GetMainframe())
        main->NotifyLTLibrabryAfterOpeningBook(location, subID, libraryID, uid, "yes");
      succeeded = true;
    } else {
      if (target) {
        target->BringToFront();
      } else {
        // A window that cannot be made fails this request only: the alert
        // below says so, and the requests after it are handled.
        try {
          target = DoNewCommand();
        } catch (const std::exception& e) {
          g_warning("no window for %s: %s", url.c_str(), e.what());
        }
      }
      CMainframe* main = target ? target->GetMainframe() : nullptr;
      succeeded = main && main->SendEvent(open) == noErr;
    }
  }
  if (!succeeded) MessageDlg(1, GetStringFromResource(2346, 10, true), "", "", "", "");
  return noErr;
}

void DocumentApp::DoAEQuitApplication() {
  // Asked from inside a modal loop (the page preview, a dialog, a print job),
  // closing the books now would pull them from under the code that runs the
  // loop. The loops are ended instead, and the quit asked again from the
  // main loop once they have returned.
  if (lt::event::InNestedLoop()) {
    lt::event::EndModalLoops();
    if (!m_QuitWait)
      m_QuitWait = g_timeout_add(kQuitWaitMs, &DocumentApp::QuitWhenLoopsEnded, this);
    return;
  }
  if (HoldDuringBookOpen(PPx::SysCarbonEvent(kCoreEventClass, kAEQuitApplication))) return;
  PrepareToEnd();
  std::vector<MyDocument*> documents;
  CPtrList* list = m_Documents.Lock();
  for (POSITION pos = list->GetHeadPosition(); pos;)
    documents.push_back(static_cast<MyDocument*>(list->GetNext(pos)));
  m_Documents.Unlock();
  for (MyDocument* d : documents) {
    if (!d->GetMainframe()) continue;
    d->BringToFront();
    PPx::SysCarbonEvent close(kEventClassWindow, kEventWindowClose);
    close.SetParameter(kEventParamDirectObject, typeWindowRef, d->GetDocumentWindow());
    d->GetMainframe()->SendEvent(close);
  }
  DoQuit();
}

gboolean DocumentApp::QuitWhenLoopsEnded(gpointer data) {
  auto* app = static_cast<DocumentApp*>(data);
  // A loop started meanwhile (an alert shown as a dialog closed) ends too.
  if (lt::event::InNestedLoop()) {
    lt::event::EndModalLoops();
    return G_SOURCE_CONTINUE;
  }
  app->m_QuitWait = 0;
  lt::event::PostEvent(PPx::SysCarbonEvent(kCoreEventClass, kAEQuitApplication),
                       kEventPriorityHigh);
  return G_SOURCE_REMOVE;
}

void DocumentApp::DoQuit() {
  PrepareToEnd();
  // The last chance for bookmarks a full disk refused: what cannot be
  // written now is lost, and the reader is told so.
  std::string why;
  if (!LocalPropertyIO::WritePendingBookmarks(&why))
    MessageDlg(2, GetStringFromResource(2343, 83, true), PPx::CFString::FromUtf8(why), "", "", "");
  GiveUpRunningInstance();
  Quit();
}

void DocumentApp::PrepareToEnd() {
  m_Quitting = true;
  if (m_OpenRecentSaved) return;
  m_OpenRecentSaved = true;
  SaveOpenRecentList();
}

void DocumentApp::GiveUpRunningInstance() {
  if (m_Instance) m_Instance->Release();
}

// ---- Open Recent ----

void DocumentApp::LoadOpenRecentList() {
  if (m_PreferenceMgr) m_PreferenceMgr->loadPreference();
}

void DocumentApp::SaveOpenRecentList() {
  if (m_PreferenceMgr) m_PreferenceMgr->savePreference();
}

void DocumentApp::AddOpenRecent(const PPx::CFString& location) {
  if (m_PreferenceMgr) m_PreferenceMgr->addOpenRecentList(lt::fs::PathBytes(location));
}

void DocumentApp::OnOpenRecentSelected(int index) {
  const std::vector<std::string>* list = m_PreferenceMgr->getOpenRecentList();
  if (!list || index < 0 || index >= static_cast<int>(list->size())) return;
  PPx::CFString entry = lt::fs::PathString((*list)[static_cast<std::size_t>(index)]);
  WindowRef front = GetFrontDocumentWindow();
  if (!IsWindowInWindowList(front)) {
    DoNewCommand();
    front = GetFrontDocumentWindow();
  }
  MyDocument* document = MyDocument::GetDocumentObject(front);
  CMainframe* main = GetMainframe(front);
  if (!document || !main) return;
  document->BringToFront();
  main->OpenExistingFile(entry, "", "", "", "");
}

void DocumentApp::RebuildOpenRecentMenu(GtkWidget* clearItem) {
  GtkWidget* menu = clearItem ? gtk_widget_get_parent(clearItem) : nullptr;
  if (!menu || !GTK_IS_MENU_SHELL(menu)) return;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next)
    if (l->data != clearItem) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(items);
  const std::vector<std::string>* list = m_PreferenceMgr->getOpenRecentList();
  int count = m_PreferenceMgr->getOpenRecentCount();
  if (count > 0) {
    GtkWidget* separator = gtk_separator_menu_item_new();
    gtk_widget_show(separator);
    gtk_menu_shell_insert(GTK_MENU_SHELL(menu), separator, 0);
    for (int i = 0; i < count; ++i) {
      // Shown as text: a name that is not UTF-8 shows U+FFFD.
      const std::string shown = lt::fs::PathString((*list)[static_cast<std::size_t>(i)]).GetUtf8();
      GtkWidget* item = MakeCommandItemLike(clearItem, shown, CORAttachment::kCommand);
      if (item) gtk_menu_shell_insert(GTK_MENU_SHELL(menu), item, i);
    }
    if (!m_ORAttachment) m_ORAttachment = std::make_unique<CORAttachment>(SysEventTarget());
  }
  gtk_widget_set_sensitive(clearItem, count > 0);
}

// ---- the bookmark submenu ----

int DocumentApp::MenuItemPosition(PPx::SysCarbonEvent& event) {
  long index = 0;
  if (event.GetParameter(kEventParamMenuItemIndex, typeMenuItemIndex, index) == noErr)
    return static_cast<int>(index);
  GtkWidget* item = PPx::GetCommandMenuItem(event);
  GtkWidget* menu = item ? gtk_widget_get_parent(item) : nullptr;
  if (!menu || !GTK_IS_CONTAINER(menu)) return 0;
  GList* children = gtk_container_get_children(GTK_CONTAINER(menu));
  const int position = g_list_index(children, item);
  g_list_free(children);
  return position < 0 ? 0 : position + 1;
}

void DocumentApp::OnBookmarkSelected(int index) {
  WindowRef front = GetFrontDocumentWindow();
  CMainframe* main = IsWindowInWindowList(front) ? GetMainframe(front) : nullptr;
  MyDocument* document = main ? MyDocument::GetDocumentObject(front) : nullptr;
  if (!main || !document) return;
  document->BringToFront();
  main->FliptoBookmarkWithIndex(index);
}

void DocumentApp::RebuildBookmarkMenu(GtkWidget* item) {
  GtkWidget* menu = item ? gtk_widget_get_parent(item) : nullptr;
  if (!menu || !GTK_IS_MENU_SHELL(menu)) return;
  WindowRef front = GetFrontDocumentWindow();
  CMainframe* main = IsWindowInWindowList(front) ? GetMainframe(front) : nullptr;
  MyDocument* document = main ? MyDocument::GetDocumentObject(front) : nullptr;
  if (!main || !document) return;
  document->BringToFront();
  std::vector<PPx::CFString> texts = main->getAllBookmarkText();
  if (texts.empty()) texts.push_back(GetStringFromResource(2344, 37, false));
  // The new items are made like the old first one before the old go.
  std::vector<GtkWidget*> made;
  for (const PPx::CFString& text : texts)
    if (GtkWidget* entry = MakeCommandItemLike(item, text.GetUtf8(), FourCC("BFTB")))
      made.push_back(entry);
  if (made.empty()) return;
  GList* old = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = old; l; l = l->next) gtk_widget_destroy(GTK_WIDGET(l->data));
  g_list_free(old);
  for (GtkWidget* entry : made) gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
}

// ---- the start timer ----

void DocumentApp::StartTimer() {
  if (!m_StartTimer.IsInstalled()) m_StartTimer.Install(5.0, 1.0);
}

void DocumentApp::StopTimer() { m_StartTimer.Remove(); }

void DocumentApp::DoTimer() {
  StopTimer();  // fires once
  try {
    UpdateDlg* dialog = UpdateDlg::GetUpdateDialog();
    PPx::CFString setting = UpdateDlg::GetAutoCheckSetting();
    if (dialog && (setting.IsEmpty() || setting == PPx::CFString("1"))) {
      dialog->SetSilent(true);
      dialog->BtnOKClicked();
    }
  } catch (const std::exception& e) {
    g_warning("update check: %s", e.what());
  }
}

// ---- the information dialog ----

void DocumentApp::ShowPageInformation(IContent* content) {
  CInfoDialog* dialog = CInfoDialog::GetCInfoDialog();
  if (content) dialog->SetContent(content);
  dialog->Show();
  dialog->Select();
}

// ---- the update dialog ----

void DocumentApp::ShowUpdateDialog() {
  UpdateDlg* dialog = UpdateDlg::GetUpdateDialog();
  dialog->Show();
  dialog->Select();
}

// ---- the maker's web pages and the help page ----

void DocumentApp::OpenWebPageSetting(const char* key) {
  const std::string url = lt::prefs::GetString(kSettingsDomain, key).value_or("");
  if (url.empty()) return;
  if (!lt::app::IsWebUri(url)) {
    g_message("setting %s is not a web address: %s", key, url.c_str());
    return;
  }
  lt::app::OpenUri(GetFrontDocumentWindow(), url);
}

void DocumentApp::OpenMakerHomePage() {
  const std::string localisation = StringFunc::GetCurrentLocalizationResourcePath().GetUtf8();
  OpenWebPageSetting(localisation.find("Japanese.lproj") != std::string::npos ? "PrivacyPageURL"
                                                                              : "HomePageURL");
}

void DocumentApp::OpenMakerForum() { OpenWebPageSetting("ForumURL"); }

std::string DocumentApp::HelpPagePath() {
  const std::string root = StringFunc::GetCurrentBundleResourcePath().GetUtf8();
  if (root.empty()) return "";
  const std::string help = RealPath(root + "help");
  if (help.empty()) return "";
  // The localisation folder is strings/<language>.lproj/.
  std::string language = StringFunc::GetCurrentLocalizationResourcePath().GetUtf8();
  while (!language.empty() && language.back() == '/') language.pop_back();
  language = language.substr(language.rfind('/') + 1);
  if (language.size() > 6 && language.compare(language.size() - 6, 6, ".lproj") == 0)
    language.resize(language.size() - 6);
  for (const std::string& name : {language, std::string("English")}) {
    if (name.empty() || name == "." || name == "..") continue;
    // Only a regular file inside the help folder, wherever links lead.
    const std::string page = RealPath(help + "/" + name + "/index.html");
    struct stat st {};
    if (!page.empty() && page.compare(0, help.size() + 1, help + "/") == 0 &&
        stat(page.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      return page;
  }
  return "";
}

void DocumentApp::OpenHelp() {
  const std::string page = HelpPagePath();
  gchar* uri = page.empty() ? nullptr : g_filename_to_uri(page.c_str(), nullptr, nullptr);
  const bool opened = uri && lt::app::OpenUri(GetFrontDocumentWindow(), uri);
  g_free(uri);
  if (!opened) MessageDlg(1, GetStringFromResource(2343, 36, true), "", "", "", "");
}
