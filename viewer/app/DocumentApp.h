// DocumentApp: the running application object of the viewer. It keeps the
// list of open book documents, carries out the application's commands
// ('new ', 'open', 'quit', the maker's web pages and the help page), routes books handed over by
// the desktop, other starts and the library manager (open documents and GetURL requests, with their
// launch parameters) to a book window, runs its idle pass over the windows, offers the menu lock
// and shows the number of book windows on the launcher.
#pragma once
#include <cairo.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/events/AppleEvents.h"
#include "platform/events/EventTarget.h"
#include "platform/events/Timer.h"
#include "viewer/app/AEGetURLDoer.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/ThreadObList.h"
#include "viewer/pages/App.h"

namespace lt::app {
class AppInstance;
}
class MyDocument;
class CMainframe;
class CCustomBtnWin;
class CORAttachment;
class CPreferenceMgr;

class DocumentApp : public CApp, public CAEGetURLDoer {
 public:
  DocumentApp();
  ~DocumentApp() override;

  static DocumentApp* getApp() { return dynamic_cast<DocumentApp*>(CApp::getApp()); }

  // Its own idle pass over the book windows, then CApp's; nothing at all
  // while the skip flag is set or while an earlier call is still running (a
  // modal loop inside it).
  void OnIdle() override;
  bool HasIdleWork() const override;
  void SetSkipOnIdle(bool skip) override {
    m_SkipOnIdle = skip;
    if (!skip) WakeIdle();
  }
  bool GetSkipOnIdle() const override { return m_SkipOnIdle; }

  // While set, application commands are ignored and menu items disabled.
  void DisableMenuCmds(bool lock) override { m_MenuLocked = lock; }
  bool MenuCmdsDisabled() const { return m_MenuLocked; }

  CurrentOSLanguage GetCurrentLanguage() const override { return m_Language; }

  // The application's single HTTP login service, made with the application.
  CAuthentication* GetAuthentication() override { return m_Authentication.get(); }
  // The front book window's reading-statistics reporter.
  IReadingTracker* GetReadingTracker(WindowRef window) override;

  // The document list (not owning), in the order the documents were made.
  bool IsWindowInWindowList(WindowRef window);
  // Adding or removing a document refreshes the badge.
  void AddDocumentIntoList(MyDocument* document);
  void RemoveDocumentFromList(MyDocument* document);
  int GetDocumentCount();
  MyDocument* GetDocumentAt(int index);
  // With more than one book window, draws their number into the badge
  // picture (Badge.tiff under the mask Badge_mask.tiff, both from the
  // resource folder) and shows the number on the launcher; with one or none,
  // takes the badge away. When a badge picture cannot be loaded, nothing
  // changes.
  void UpdateApplicationBadge();
  // The number the badge shows, 0 without a badge.
  int GetBadgeCount() const { return m_BadgeCount; }
  // The badge picture (premultiplied ARGB), null without a badge.
  cairo_surface_t* GetBadgeImage() const { return m_BadgeImage.get(); }
  // The desktop entry whose launcher shows the count.
  static constexpr const char* kLauncherAppUri = "application://leafturner.desktop";

  // The front-most visible book window of the list; null when the front
  // document window is none of them.
  WindowRef GetFrontDocumentWindow();
  // The front window of the document kind: the active plain window of the
  // program (decorated, neither a dialog nor a floating bar) when there is
  // one, else the front book window; null when none is shown.
  WindowRef GetFrontWindowOfDocumentClass();
  // The main window of a book window, null for any other window.
  static CMainframe* GetMainframe(WindowRef window);
  // The front book window's book view.
  CCustomFlipview* GetFrontBookView() override;

  // The commands. 'new ' makes an empty book window (the new document);
  // 'open' runs the Open dialog over the front book window, or a new one.
  MyDocument* DoNewCommand();
  void DoOpenCommand();
  // 'abou': the about window, shown and brought to the front, unless the
  // front document window is not a book window.
  void DoAboutCommand();

  // Books handed over by the desktop or another start: each is opened in the
  // book window already showing it (brought to the front), else in the
  // front-most empty book window, else in a new one.
  void OpenListOfDocuments(const std::vector<std::string>& paths, PPx::CFString subID,
                           PPx::CFString libraryID, PPx::CFString uid, PPx::CFString displayURL);
  void OpenOneDocument(const std::string& path, PPx::CFString subID, PPx::CFString libraryID,
                       PPx::CFString uid, PPx::CFString displayURL);
  // A URL handed over: opened as a book through the main window's 'QLMF'
  // kind 1 request, with the page and launch parameters of 'prdt'. Any
  // failure shows the note alert 2346/10; the result is always noErr.
  OSStatus DoAEGetURL(PPx::SysCarbonEvent& event) override;
  // Closes every book window in the order they were made, then ends the loop.
  // Asked while a book opens, it waits for the open to end; asked from inside
  // a modal loop, it ends the modal loops and runs once they have returned.
  void DoAEQuitApplication();
  // Ends the loop: the viewer has decided to end (the quit request, or the
  // last book window closed). What the end saves is saved first, and the
  // place of the running instance is given up.
  void DoQuit();
  bool IsQuitting() const { return m_Quitting; }
  // However the viewer ends, these run once each: the first saves the Open
  // Recent list; the second gives up the running instance (set with
  // SetRunningInstance) so that a new start opens its own window while this
  // process finishes its reports.
  void PrepareToEnd();
  void GiveUpRunningInstance();
  void SetRunningInstance(lt::app::AppInstance* instance) { m_Instance = instance; }

  // The Open Recent list: loaded once at start, saved at quit, a book added
  // at each successful open; entry index opened in the front book window.
  CPreferenceMgr* GetPreferenceMgr() { return m_PreferenceMgr.get(); }
  void LoadOpenRecentList();
  void SaveOpenRecentList();
  void AddOpenRecent(const PPx::CFString& location);
  void OnOpenRecentSelected(int index);
  // Rebuilds the Open Recent submenu that holds clearItem (its last item,
  // 'ClMu'): the entries, a separator, then clearItem, enabled with entries.
  void RebuildOpenRecentMenu(GtkWidget* clearItem);

  // The bookmark submenu that holds item: one 'BFTB' item per bookmark text
  // of the front book window in page order, else one placeholder item.
  void RebuildBookmarkMenu(GtkWidget* item);
  // Turns the front book window to its bookmark index (from 0).
  void OnBookmarkSelected(int index);
  // The chosen item's position in its menu, from 1; 0 when unknown.
  static int MenuItemPosition(PPx::SysCarbonEvent& event);

  // The information dialog, given content (when not null), shown and selected.
  void ShowPageInformation(IContent* content) override;
  // 'HpUd': the update dialog, shown and brought to the front.
  void ShowUpdateDialog();
  // 'HpMI': the maker's privacy page (setting "PrivacyPageURL") under the
  // Japanese localisation, else its home page ("HomePageURL"); 'HpFm': its
  // forum ("ForumURL"). Opened with the default browser when the setting is
  // an http or https address; nothing otherwise.
  void OpenMakerHomePage();
  void OpenMakerForum();
  // 'Help': the bundled help page of the user's language (English when there
  // is none) in the default browser; the note alert 2343/36 when it cannot be
  // opened.
  void OpenHelp();
  // The bundled help page: help/<language>/index.html of the resource
  // folder, else help/English/index.html; empty when neither is a regular
  // file inside the help folder.
  static std::string HelpPagePath();

  void StartTimer();
  void StopTimer();
  bool IsTimerInstalled() const { return m_StartTimer.IsInstalled(); }

  // A book window opens a book between these calls. Unpacking an archive or
  // loading a web package lets events through; the requests handed over,
  // the quit request and the windows' own opens that come meanwhile are held,
  // and posted again in the order they came once the last open has ended, so
  // that none of them reaches a window in the middle of an open (two opens
  // would share the one unpacking progress window).
  void BeginBookOpen() { ++m_BookOpens; }
  void EndBookOpen();
  // Keeps event for the end of the book opens under way; false when none runs.
  bool HoldDuringBookOpen(const PPx::SysCarbonEvent& event);
  // Called by an open that failed, before its EndBookOpen. The start-up hold
  // waits for a book's first spread: when no window opens or shows a book,
  // no other open is under way and no request waits for one to end, nothing
  // but the hold's time limit would end it, so it ends once the loop is idle
  // unless a book has come by then (a request posted before the failure
  // routes one to a window meanwhile). Otherwise the book still coming ends it.
  void EndStartupHoldUnlessABookComes();
  // The window other than `except` that shows the book at location, or whose
  // open of it is under way; null when none does. A book is kept by one
  // window only: its bookmarks are written from there. A local book is the
  // same file under any spelling of its path.
  MyDocument* FindWindowHoldingBook(const PPx::CFString& location, const CMainframe* except);
  // A book's bookmark file was written (ok) or could not be (why: the
  // reason). The reader is told of a failure once, from the main loop, until
  // a write works again; the bookmarks are kept for a later write. With
  // ending (the last window closes, so the viewer ends) nothing is told
  // here: the quit tries once more and tells what is lost.
  void BookmarksWritten(bool ok, const std::string& why, bool ending = false);

 protected:
  // The pass over the book windows: each is told whether the viewer is active.
  virtual void DocumentIdle();
  void KeepBarWithWindow(CCustomBtnWin* bar, CMainframe* main, bool active);
  // The start timer, 5 s after start: the silent update check.
  void DoTimer();

 private:
  OSStatus HandleAppleEvent(PPx::SysCarbonEvent& event);
  // A window opens or shows a book, or a request waits for the opens to end.
  bool ABookComes();
  static gboolean OnHoldEndCheck(gpointer self);
  // The timer of a quit waiting for the modal loops to end.
  static gboolean QuitWhenLoopsEnded(gpointer data);
  static constexpr guint kQuitWaitMs = 20;
  // Opens the address held by the viewer's setting key, when it is a web one.
  void OpenWebPageSetting(const char* key);
  // The badge picture showing count; null when a picture cannot be loaded.
  static cairo_surface_t* ComposeBadge(int count);
  // The book window for a book that arrives by request: the visible book
  // window showing location already, or about to open it (same set), else
  // the front-most one without a book or an open on its way, front to back;
  // null when neither exists.
  MyDocument* FindBookWindow(const PPx::CFString& location, bool& same);

  bool m_SkipOnIdle = false;
  bool m_InOnIdle = false;
  bool m_MenuLocked = false;
  bool m_Quitting = false;
  bool m_OpenRecentSaved = false;
  bool m_BookmarkFailureTold = false;  // until a bookmark write works again
  lt::app::AppInstance* m_Instance = nullptr;
  guint m_QuitWait = 0;
  bool m_PreviousActive = true;
  int m_BadgeCount = 0;
  struct SurfaceFree {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
  };
  std::unique_ptr<cairo_surface_t, SurfaceFree> m_BadgeImage;
  int m_BookOpens = 0;
  std::vector<PPx::SysCarbonEvent> m_HeldRequests;
  guint m_HoldEndCheck = 0;  // the idle turn that ends the start-up hold unless a book came
  CurrentOSLanguage m_Language;
  std::unique_ptr<CAuthentication> m_Authentication = std::make_unique<CAuthentication>();
  CThreadPtrList m_Documents;
  std::unique_ptr<CPreferenceMgr> m_PreferenceMgr;
  std::unique_ptr<CORAttachment> m_ORAttachment;
  std::vector<PPx::EventTarget::HandlerId> m_Handlers;
  PPx::FunctionTimer m_StartTimer{[this] { DoTimer(); }};
};
