// CMainframe: the viewer's book window. One window shows one book at a time:
// it owns the book view and its animator, the window's book document and the
// content provider that reads the book, opens books (unpacking archives into
// the work folder), closes them, counts the windows that use an unpacked
// book folder in the folder's lock file, and answers its 'QLMF' events.
#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/CFString.h"
#include "platform/events/EventTarget.h"
#include "platform/events/Timer.h"
#include "platform/ui/Window.h"
#include "viewer/core/BookWindow.h"
#include "viewer/core/FAString.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/MenubarMask.h"

class CCustomOpf;
class CContentProvider;
class CCustomFlipview;
class CFlipAnimator;
class Leafmeter;
class CAtFpInterface;
class CCustomBtnWin;
class CAudioManager;
class IContent;
struct CommandPlaces;

// A printable area: top, left, bottom, right in the print unit (points).
struct PMRect {
  double top, left, bottom, right;
};

// Whether a program of the suite runs: 'LTLB' the library manager, 'LTVW'
// the viewer (its application id has an owner on the session bus).
bool GetCreatorApplicationPSN(OSType creator);
// The library manager's program: the one $LT_LIBRARY_PROGRAM names when it
// is set (set and empty: none), else "ltlibrary" next to this program, else
// in the install prefix; empty when that is not an executable file.
std::string FindLTLibraryProgram();

class CMainframe : public PPx::Window, public IMaskedWindow, public IBookWindow {
 public:
  CMainframe();
  ~CMainframe() override;

  const char* ClassName() const override { return "Window"; }
  // Closing from the title bar posts the window-close request, which the
  // document handles outside GTK's own signal.
  void DoWindowClose() override;

  // The main window of a book window; null for any other window.
  static CMainframe* FromWindow(WindowRef window);

  // ---- opening and closing a book ----
  // The Open dialog over this window; an "opf" or "opz" file chosen alone is opened.
  void OpenFile();
  // A typed address that looks like a web address becomes an http URL.
  static void CheckAddressBarFileName(PPx::CFString& path);
  // Closes the current book and posts the open ('QLMF' kind 2) to the window.
  void OpenExistingFile(PPx::CFString path, PPx::CFString subID, PPx::CFString libraryID,
                        PPx::CFString userID, PPx::CFString displayURL);
  // Opens a package (unpacking an archive first) into this window.
  void OpenExistingBook(PPx::CFString path, PPx::CFString subID, PPx::CFString libraryID,
                        PPx::CFString userID, PPx::CFString displayURL);
  void CloseBook(bool windowClosing);
  // When another window holds the book at path (shows it or is opening it),
  // brings that window forward, adds the book to Open Recent and tells the
  // library manager as for a book opened; true then.
  bool BringForwardWindowHolding(const PPx::CFString& path, const PPx::CFString& subID,
                                 const PPx::CFString& libraryID, const PPx::CFString& userID,
                                 const PPx::CFString& displayURL);
  bool IsBookClosed();
  // Counts one window more or fewer on the folder holding path, in the lock
  // file beside it (under a file lock, never below 0); the new count, or -1,
  // with nothing counted, when another process kept the file lock for
  // kFolderCountWaitMs.
  static int LockFolder(CFAString path, bool lock);
  static constexpr long kFolderCountWaitMs = 2000;

  // ---- the library manager (MainframeLibrary.cpp) ----
  // Hands the book's location and an open ("yes") or closed ("no") report to the
  // library manager: sent at once when it runs, else it is started hidden
  // from its installed program and the report follows once it is on the bus
  // (the call does not wait). False when it runs nowhere and no program was
  // found or started; nothing is shown either way.
  bool LaunchLTLibrary(PPx::CFString bookUrl, PPx::CFString subID, PPx::CFString libraryID,
                       PPx::CFString userID, PPx::CFString status, PPx::CFString thumbnail);
  // The open report of LaunchLTLibrary, sent once the application's start-up
  // hold is over (at once after it), in order with the close reports.
  void ReportOpenedBook(PPx::CFString bookUrl, PPx::CFString subID, PPx::CFString libraryID,
                        PPx::CFString userID, PPx::CFString status, PPx::CFString thumbnail);
  // A requested book already open: the library manager is told again, with
  // the customisation's thumbnail, when the book carries a publisher
  // customisation; otherwise nothing is sent.
  void NotifyLTLibrabryAfterOpeningBook(PPx::CFString bookUrl, PPx::CFString subID,
                                        PPx::CFString libraryID, PPx::CFString userID,
                                        PPx::CFString status);
  // The closed report ("no") of bookUrl, only to a library manager that runs
  // or is being started; it never starts one. Sent after the start-up hold,
  // as the open reports are.
  void NotifyLTLibraryOfClosedBook(PPx::CFString bookUrl);

  // ---- bookmarks (MainframeEvents.cpp) ----
  // The book's bookmark texts in page order; none while the window is hidden
  // or has no book view.
  std::vector<PPx::CFString> getAllBookmarkText();
  // Turns to the index-th bookmark (from 0); nothing while hidden.
  void FliptoBookmarkWithIndex(int index);

  // ---- events ----
  OSStatus HandleEvent(PPx::SysCarbonEvent& event);
  OSStatus HandleMainframeEvent(PPx::SysCarbonEvent& event);
  // 'QLMF' kind 47 from the toolbar's search field: the find-result dialog
  // searches the open book.
  void HandleFindRequest(PPx::SysCarbonEvent& event);
  static bool SendAnEvent(OSType eventClass, std::uint32_t kind, PPx::EventTarget* target);
  // How kind 31 hands an address to the desktop (tests record it instead);
  // null restores the desktop's default handler.
  using UriOpener = std::function<void(WindowRef, const std::string&)>;
  static void SetUriOpener(UriOpener opener);
  // The information button opens only http, https and mailto addresses.
  static bool IsOpenableInfoUri(const std::string& uri);
  // A centerfold shown alone counts for both sides: the page code of its
  // other side becomes its own.
  static int CenterfoldLocation(int code, IContent* left, IContent* right);
  int GetPopupLocation() const { return m_PopupLocation; }
  CGPoint GetPopupPoint() const { return m_PopupPoint; }

  // ---- the start timer ----
  void StartTimer();
  // The opening turn's timer, started once the book's first spread is on
  // the screen with its pictures, so that the reader sees it before it turns.
  void StartTimerWhenShown();
  void StopTimer();
  // True from StartTimerWhenShown or StartTimer until the timer fires or
  // is stopped.
  bool IsTimerInstalled() const;
  int GetStartPage() const { return m_StartPage; }
  void SetStartPage(int page) { m_StartPage = page; }

  void ResizeWindowToMax();
  // The smallest size the window can be given.
  static constexpr int kMinWidth = 360, kMinHeight = 270;
  // Called by the application's idle pass with whether the viewer is active.
  // While the animator holds a page and the viewer is active, a window that
  // is not the active one (or whose flip window was hidden) shows the held
  // page again: flip window, current frame, then the window is selected.
  void NotifyApplicationActiveStatus(bool active);
  // Where a point given from the top-left corner of the window's frame lies
  // over the book: 1 left page, -1 right page, 0 elsewhere.
  int GetCurrentMousePosition(CGPoint point);
  void RestartLoading();
  // The page of content over the whole screen that shows this window: a
  // markup page drawn at the screen's size, any other page's picture fitted
  // over its page background (MainframePreview.cpp).
  void PreviewPageContent(IContent* content);

  // ---- accessors ----
  PPx::CFString GetCurrentBookUrl() const override { return m_CurrentBookUrl; }
  // The book a request handed over finds here: the one whose open this
  // window has posted or has under way, else the one it shows.
  PPx::CFString GetRoutedBookUrl() const {
    return m_OpeningBookUrl.IsEmpty() ? m_CurrentBookUrl : m_OpeningBookUrl;
  }
  PPx::CFString GetOpzBookPath() const { return m_OpzBookPath; }
  PPx::CFString GetOpzArchivePath() const { return m_OpzArchivePath; }
  void SetProxyOrAuth(bool on) override { m_ProxyOrAuth = on; }
  bool IsProxyOrAuth() const override { return m_ProxyOrAuth; }
  bool IsStandardDirection() const override;
  // While set, only 'abou', 'pref', 'hide', 'hido', 'shal', 'quit', 'new '
  // and 'bfrt' pass; other commands are taken and their items disabled.
  void SetCmdHandlers(bool on) override;
  bool IsRestrictingCommands() const { return m_RestrictCommands; }
  bool IsAutoFlipStarted() const { return m_AutoFlipStarted; }
  CCustomOpf* GetOpf() const { return m_Opf; }
  CContentProvider* GetContentProvider() const { return m_ContentProvider; }
  CCustomFlipview* GetFlipView() const { return m_FlipView; }
  // The book's reading-statistics reporter; null when the book names no server.
  Leafmeter* GetLeafmeter() const { return m_Leafmeter; }
  // The widget that holds the book view (the window's coordinates).
  GtkWidget* GetContentWidget() const { return m_Content; }

  CAtFpInterface* GetAutoFlip() const { return m_AutoFlip.get(); }
  // The book's own button bar; null when its customisation asks for none.
  CCustomBtnWin* GetFloatingToolbar() const { return m_FloatingToolbar; }

  // ---- appearance (MainframeAppearance.cpp) ----
  // Applies the customisation of the book in this window: its button bar,
  // with the skin archive fetched (on a worker, the window painting
  // meanwhile) and unpacked into the book's skins folder; then a redraw of
  // the book view. False when the book has no customisation (any earlier
  // bar goes).
  bool ChangeAppearance();
  // (Re)makes the button bar when the customisation asks for one.
  void LoadToolbarBtnSkin();
  // A skin archive fetched for appearance request number request is in place
  // (or failed to come): unpacked, and the bar made, unless a later request
  // came meanwhile.
  void CompleteSkinDownload(unsigned request, const PPx::CFString& archive);
  // The skin archive's time limits (milliseconds), shortened by tests.
  static void SetSkinDownloadTimeouts(long connectMs, long totalMs);

  // ---- book audio (MainframeAudio.cpp) ----
  bool HasAudio() const { return m_AudioManager != nullptr; }
  // Either content (each may be null) has page audio: a song in one of its
  // two lists, or a music name.
  static bool HasPageAudio(IContent* left, IContent* right);
  // (Re)makes the audio manager for the open book (music by ranges, else the
  // book's song list, else page audio of the facing pages) and starts it.
  void StartAudio();
  void StopAudio();
  void PauseAudio() override;
  void ResumeAudio() override;
  CAudioManager* GetAudioManager() const { return m_AudioManager; }

  // ---- printing (MainframePrint.cpp) ----
  // Print pages count from 1: print page n is book page n - 1. Statuses:
  // 0 done, 128 cancelled by the user, another value an error.
  static constexpr OSStatus kPrintCancel = 128;
  // The page-setup dialog; the page format stays with the window.
  OSStatus DoPageSetup(GtkPageSetup** format);
  // Readies the print dialog for print pages first to last: exactly those
  // pages (the whole book: all pages). The dialog itself is the job's own;
  // in test runs (lt::print::ExportFile) the reader's answer is read here.
  OSStatus DoPrintDialog(GtkPageSetup** format, GtkPrintSettings** settings, int first, int last);
  // Prints the range of the settings, cut to the book; a centerfold prints
  // once; a range wholly past the book's end is reported.
  OSStatus DoPrintLoop(GtkPageSetup* format, GtkPrintSettings* settings);
  // One whole print job, the book's audio paused meanwhile: the dialog,
  // then the pages the reader chose in it, printed by the dialog's own
  // operation on the printer chosen there; a single-page job keeps exactly
  // its page whatever range is chosen. One job at a time per window.
  OSStatus DoPrintRange(int first, int last);
  // Whether a job of this window runs.
  bool IsPrinting() const { return m_PrintOp != nullptr; }
  // While a job of this window runs, a request that would take the book
  // away (a close, another book) cancels the job and is posted again once
  // the job has stopped: true then, the request taken.
  bool HoldWhilePrinting(const PPx::SysCarbonEvent& event);
  // The alert item telling that the pages asked for lie past the book's end.
  static constexpr int kPastEndMessage = 95;
  // Draws book page `page` (background, then content) fitted and centred
  // into pageRect of the print page cr draws on.
  int PrintOnePage(cairo_t* cr, const PMRect& pageRect, int page);
  // Fits rect into the size of pageRect keeping its proportions and centres
  // it; the result is relative to pageRect's top-left corner.
  static void CalculatePrintRect(const PMRect& pageRect, Rect& rect);
  void PostPrintingErrors(long error);
  GtkPageSetup* GetPageFormat() const { return m_PageFormat; }

  // ---- keyboard, mouse and automatic flipping (MainframeKeys.cpp) ----
  // A key-up becomes a 'QLLT' request to the book view: the arrows turn a
  // page, a function key refreshes the facing pages, the space bar previews
  // and 'i' asks for information on the page under the mouse. Every key-up
  // is taken unless its request was not.
  OSStatus HandleKeyboardEvent(PPx::SysCarbonEvent& event);
  // Gives the keyboard focus to the book view (a book has opened): the
  // arrows turn its pages at once.
  void FocusBookView();
  // A mouse-down anywhere in the window (point on the screen): automatic
  // flipping stops. Handled (the press goes no further) only for the frame
  // parts a book with a docked floating toolbar takes over.
  OSStatus DoMouseDown(PPx::SysCarbonEvent& event, const CGPoint& point);
  // ---- menu commands (MainframeCommands.cpp) ----
  // Whether the contextual information command applies to the place of the
  // last contextual click.
  bool IsInformationMenuItemEnabled();
  // The menu bar's items ask for their status again (the flip mask went).
  void InvalidateMenuEnabling() override;
  // The window's menu bar with all its menus built.
  GtkWidget* GetMenubar() const;

  // Starts automatic flipping from the current page with the book's options.
  void OnAutoFlip();
  // Stops automatic flipping when it runs and lets the menu-bar mask go.
  void OnAutoFlipStop() override;

 protected:
  void FinishInit() override;
  void DoTimer();
  void DoWindowShown();
  void DoWindowResizeCompleted();
  // The window lost the focus: automatic flipping stops, the flip window hides.
  void DoWindowDeactivated();
  // The mouse on the screen, for the keys that act on the page under it.
  virtual CGPoint GetGlobalMouse();

 private:
  void InstallHandlers();
  // The menu commands: one handler looks each code up in m_Commands.
  struct Command {
    std::function<void()> doIt;
    // Sets item, a menu item asking for the command's status.
    std::function<void(GtkWidget* item)> status;
    // The command operation leaves the event to others (VZOM).
    bool passOn = false;
  };
  void InstallCommands();
  void AddCommand(OSType code, std::function<void()> doIt, std::function<void(GtkWidget*)> status,
                  bool passOn = false);
  void AddCommand(OSType code, std::function<void()> doIt, const CommandPlaces& where,
                  std::function<bool()> enabled);
  OSStatus DoCommand(PPx::SysCarbonEvent& event);
  bool LeftPresent() const;
  bool RightPresent() const;
  void FaceContents(IContent*& left, IContent*& right) const;
  // A facing content has this type.
  bool FacingType(const char* type) const;
  // The side's page is an ordinary page with (or without) a bookmark.
  bool SideShowsPage(bool left, bool withBookmark);
  void SendWithAudioPaused(std::uint32_t kind);
  void SavePictureUnderClick();
  // HdTb: shows or hides the window toolbar while the book has no bar.
  void InstallToolbarCommand();
  // Unpacks a skin archive into the book's folder of customised files, the
  // bar is remade and the book view redrawn.
  void FinishAppearance(const PPx::CFString& archive);
  void PostBookViewRedraw();
  // Key-ups of the window reach HandleKeyboardEvent as 'keyb' kind 3.
  void InstallKeyHandling();
  // Mouse-downs anywhere in the window reach DoMouseDown before the widget
  // under the pointer sees them.
  void InstallMouseHandling();
  // 'QLMF' kinds 3, 4, 45 and 46: the timing of automatic flipping.
  void HandleAutoFlipEvent(PPx::SysCarbonEvent& event);
  // True when the page audio will report its end ('QLMF' kind 46) before
  // the next automatic turn; false while no book audio exists.
  bool WaitForPageAudioEnd();
  void PostViewUpdate();
  // 'QLMF' kinds 6 (page audio), 21, 42, 43 and 44.
  void InstallAudioHandling();
  void HandleAudioEvent(PPx::SysCarbonEvent& event);
  // pgsp, prnt, ptzp, ptrp and ptop; 'QLMF' kinds 5, 19 and 20.
  void InstallPrintHandling();
  // The book page of a print page that begins a centerfold's second half.
  bool IsCenterfoldPage(int bookPage);
  // Runs one job over the ranges of settings, through the print dialog first
  // when dialog is set; single: the one print page of a single-page job, 0
  // for another.
  OSStatus RunPrintJob(GtkPageSetup* format, GtkPrintSettings* settings, int single, bool dialog);
  void ReleaseHeldWhilePrinting();
  void PostPastEnd();
  // Tells the floating toolbar a 'QLCB' kind, when there is one.
  void TellToolbar(std::uint32_t kind);
  // The kinds of the bar, the overlay and the contextual menus
  // (MainframeEvents.cpp).
  void HandleBarEvent(PPx::SysCarbonEvent& event);
  void SendToView(std::uint32_t kind);
  // Kind 6: which pages the bar's buttons act on ('QLCB' 1 to 9).
  void TellToolbarPages();
  // Kind 41: the location code of a point given in the window's content.
  void RecordPopupPoint(CGPoint windowPoint);
  void OpenInformationButton();
  void ForwardClickToToolbar(PPx::SysCarbonEvent& event);
  // Message item of table 2343, naming the file as the secondary text.
  void ShowMessage(int item, const PPx::CFString& file);
  int UnpackArchive(const PPx::CFString& archive, PPx::CFString& package);
  // Gives back the count this window holds on a book folder: the new count,
  // -1 when it holds none.
  int ReleaseFolderLock();
  // Sends the close report, asks the reporter to end and forgets it.
  void EndStatistics();
  CGRect ContentFrame() const;
  static gboolean OnConfigure(GtkWidget*, GdkEvent*, gpointer self);
  static void OnShow(GtkWidget*, gpointer self);
  static void HoldFirstFocus(GtkWidget* window, gpointer);
  static gboolean OnResizeDone(gpointer self);
  static gboolean OnDeactivated(gpointer self);
  static constexpr int kDeactivationDelayMs = 100;

  bool m_RestrictCommands = false;
  // The filter of restricted commands, installed while they are restricted
  // (installed last, it is asked before the window's other handlers).
  std::optional<PPx::EventTarget::HandlerId> m_CmdFilter;
  int m_PopupLocation = 0;
  CGPoint m_PopupPoint{-1, -1};
  int m_StartPage = -1;
  PPx::CFString m_OpzBookPath;
  PPx::CFString m_OpzArchivePath;
  bool m_ProxyOrAuth = false;
  CCustomFlipview* m_FlipView = nullptr;
  CFlipAnimator* m_Animator = nullptr;
  CCustomOpf* m_Opf = nullptr;
  CContentProvider* m_ContentProvider = nullptr;
  PPx::CFString m_CurrentBookUrl;
  PPx::CFString m_OpeningBookUrl;  // the open posted here and not yet ended
  PPx::CFString m_LockedBookPath;  // the package whose folder this window counts on
  bool m_CloseReportDue = false;   // a book opened here is not yet reported closed
  // The document base of the book whose HTML rules this window holds.
  std::string m_RulesBase;
  bool m_HoldsRules = false;
  bool m_AutoFlipStarted = false;
  Leafmeter* m_Leafmeter = nullptr;  // ends and deletes itself after the close report
  std::unique_ptr<CAtFpInterface> m_AutoFlip;
  CCustomBtnWin* m_FloatingToolbar = nullptr;
  CAudioManager* m_AudioManager = nullptr;
  GtkPageSetup* m_PageFormat = nullptr;         // from the first page setup or job on
  GtkPrintSettings* m_PrintSettings = nullptr;  // during one print job
  GtkPrintOperation* m_PrintOp = nullptr;       // the job running, if any
  std::vector<PPx::SysCarbonEvent> m_HeldWhilePrinting;
  // Counts the appearance requests: a skin download finishing for an
  // earlier one is dropped.
  unsigned m_AppearanceRequest = 0;

  GtkWidget* m_Menubar = nullptr;
  GtkWidget* m_Content = nullptr;  // the GtkFixed the book view sits in
  int m_LastWidth = -1, m_LastHeight = -1;
  guint m_ResizeDone = 0;
  guint m_Deactivating = 0;
  std::vector<PPx::EventTarget::HandlerId> m_Handlers;
  std::map<OSType, Command> m_Commands;
  GtkGesture* m_MouseDown = nullptr;
  PPx::FunctionTimer m_StartTimer{[this] { DoTimer(); }};
};
