// CMainframe: opening a book into the window and closing it again, the Open
// dialog, typed addresses, and the lock file that counts the windows using
// an unpacked book folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "platform/BookLimits.h"
#include "platform/FileChooser.h"
#include "platform/FileRead.h"
#include "platform/FolderLock.h"
#include "platform/PathBytes.h"
#include "platform/Preferences.h"
#include "platform/app/AppInstance.h"
#include "platform/events/EventQueue.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Leafmeter.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/OpzWorkDir.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/View.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/Autoflip.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/OpzProgressDialog.h"
#include "viewer/package/Resize.h"
#include "viewer/package/XML.h"
#include "viewer/package/XMLController.h"
#include "viewer/pages/ContentProvider.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/pagetypes/html/BookContentFilter.h"

namespace {

constexpr const char* kLibraryId = "com.quillmark.macltlib";
// The title of a window without a book, as its description gives it.
constexpr const char* kViewerTitle = "Mac Leafturner";
// UnpackArchive's answer when no extraction could start.
constexpr int kNoProgressWindow = -1;

CFAString LowerExtension(const PPx::CFString& path) {
  return CFileInfo(CFAString(path)).GetExtension().Lower();
}

std::string Canonical(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// The folder dir (no trailing "/") may be deleted on close: a real folder
// (not a link) whose parent is the canonical OPZ work folder.
bool IsBookFolderInWorkFolder(const std::string& dir) {
  std::string work;
  try {
    work = Canonical(GetOpzWorkDir().GetUtf8());
  } catch (const std::exception&) {
    return false;
  }
  if (work.empty() || dir.empty()) return false;
  std::size_t slash = dir.find_last_of('/');
  if (slash == std::string::npos) return false;
  std::string name = dir.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return Canonical(slash == 0 ? "/" : dir.substr(0, slash)) == work;
}

// The package document's bytes, read once for the check before the open and
// for the open itself, at most a package document's limit; null when they
// cannot be read.
std::unique_ptr<PPx::CFData> ReadPackageDocument(PPx::CFString path, WindowRef window) {
  if (RemoteFile(path)) {
    int status = 0;
    return std::unique_ptr<PPx::CFData>(
        LoadRemoteFile(GetCFUrl(path), status, window, lt::limits::kMaxPackageDocumentBytes));
  }
  std::shared_ptr<std::string> bytes = lt::io::ReadSmallFile(
      lt::fs::PathBytes(path), static_cast<std::size_t>(lt::limits::kMaxPackageDocumentBytes));
  if (!bytes) return nullptr;
  return std::make_unique<PPx::CFData>(*bytes);
}

// The tables of data when it is a package document the viewer can show,
// else null; xml gets its tree.
std::unique_ptr<XMLController> ReadablePackage(const PPx::CFData& data, const PPx::CFString& path,
                                               const PPx::CFString& bookFile, CXML& xml) {
  auto contents = std::make_unique<XMLController>();
  if (!xml.OpenData(data, path, bookFile) || !contents->GetAllDic(xml)) return nullptr;
  return contents;
}

}  // namespace

// ---- the Open dialog and typed addresses ----

void CMainframe::OpenFile() {
  Select();
  DocumentApp* app = DocumentApp::getApp();
  if (app) app->SetSkipOnIdle(true);
  std::vector<std::string> chosen;
  OSStatus status = lt::gfx::RunOpenChooser(GetSysWindow(), &chosen);
  if (app) app->SetSkipOnIdle(false);
  if (status != noErr || chosen.size() != 1) return;
  PPx::CFString path = lt::fs::PathString(chosen[0]);  // the name's bytes, UTF-8 or not
  CFAString ext = LowerExtension(path);
  if (ext == "opf" || ext == "opz")
    OpenExistingFile(path, "", "", "", "");
  else
    ShowMessage(30, path);  // the user chose it: say why nothing opens
}

void CMainframe::CheckAddressBarFileName(PPx::CFString& path) {
  CFAString text(path);
  if (CFileInfo(text).IsRemoteFile()) return;
  CFAString s = text.StripWhiteSpace();
  if (s.Left(4).Lower() == "www." ||
      (s.Left(5).Lower() != "file:" && !s.IsEmpty() && s[0] != u'/')) {
    CFAString url("http://");
    url += s;
    path = url;
  }
}

// ---- opening ----

void CMainframe::OpenExistingFile(PPx::CFString path, PPx::CFString subID, PPx::CFString libraryID,
                                  PPx::CFString userID, PPx::CFString displayURL) {
  if (CFileInfo(CFAString(path)).IsRemoteFile() && LowerExtension(path) == "opz") {
    // The library manager downloads web archives and hands the viewer the
    // local file; the current book stays open meanwhile.
    LaunchLTLibrary(path, subID, libraryID, userID, "yes", "");
    return;
  }
  // A book already open in another window is brought forward there: two
  // windows on one book would each write their own bookmarks over the
  // other's.
  if (BringForwardWindowHolding(path, subID, libraryID, userID, displayURL)) return;
  // The book being read stays until the new one is known to open
  // (OpenExistingBook closes it then).
  PPx::SysCarbonEvent open(kEventClassMainframe, kMainframeOpenExisting);
  open.SetParameter(kEventParamFilePath, typeCFStringRef, path);
  if (!subID.IsEmpty()) open.SetParameter(kEventParamSubID, typeCFStringRef, subID);
  if (!userID.IsEmpty()) open.SetParameter(kEventParamUserID, typeCFStringRef, userID);
  if (!libraryID.IsEmpty()) open.SetParameter(kEventParamLibraryID, typeCFStringRef, libraryID);
  if (!displayURL.IsEmpty()) open.SetParameter(kEventParamDisplayURL, typeCFStringRef, displayURL);
  open.SetParameter(kEventParamPostTarget, typeEventTargetRef, GetRef());
  lt::event::PostEvent(open, kEventPriorityHigh);
  // Until the open begins the window shows no book, yet it is taken: the
  // next book of the same request must not be routed here as well.
  m_OpeningBookUrl = path;
}

bool CMainframe::BringForwardWindowHolding(const PPx::CFString& path, const PPx::CFString& subID,
                                           const PPx::CFString& libraryID,
                                           const PPx::CFString& userID,
                                           const PPx::CFString& displayURL) {
  DocumentApp* app = DocumentApp::getApp();
  MyDocument* holder = app ? app->FindWindowHoldingBook(path, this) : nullptr;
  CMainframe* main = holder ? holder->GetMainframe() : nullptr;
  if (!main) return false;
  holder->BringToFront();
  app->AddOpenRecent(displayURL.IsEmpty() ? path : displayURL);
  main->NotifyLTLibrabryAfterOpeningBook(path, subID, libraryID, userID, "yes");
  return true;
}

void CMainframe::OpenExistingBook(PPx::CFString path, PPx::CFString subID, PPx::CFString libraryID,
                                  PPx::CFString userID, PPx::CFString displayURL) {
  // Requests handed over wait until this open has ended.
  struct OpenScope {
    DocumentApp* app = DocumentApp::getApp();
    OpenScope() {
      if (app) app->BeginBookOpen();
    }
    ~OpenScope() {
      if (app) app->EndBookOpen();
    }
  } scope;
  // Until the open ends the window counts as having the book: unpacking
  // turns the loop, and meanwhile a request or the start-up hold finds the
  // window taken, not empty. An open posted after this one keeps its book.
  const PPx::CFString requested = path;
  if (m_OpeningBookUrl.IsEmpty()) m_OpeningBookUrl = requested;
  auto unroute = [this, requested] {
    if (m_OpeningBookUrl == requested) m_OpeningBookUrl = "";
  };
  struct Unroute {
    std::function<void()> run;
    ~Unroute() { run(); }
  } unrouteAtEnd{unroute};
  m_ProxyOrAuth = false;
  // Another window may have taken the book since this open was posted.
  if (BringForwardWindowHolding(path, subID, libraryID, userID, displayURL)) {
    unroute();
    if (m_CurrentBookUrl.IsEmpty() && scope.app) scope.app->EndStartupHoldUnlessABookComes();
    return;
  }
  PPx::CFString bookFile;
  CFAString ext = LowerExtension(path);
  // A way out after the old book has closed leaves the window without a
  // book: the old book's pages go, and no archive or folder is named any
  // longer.
  bool released = false;
  auto failed = [this, &released, &scope, &unroute] {
    unroute();
    StopTimer();  // a start turn of the old book must not fire
    if (!released) m_Opf->CPL_ReleasingContents(m_ContentProvider);
    m_ContentProvider->Clear();
    m_Opf->CPL_NewContents(m_ContentProvider);  // no items: the view shows no pages
    ReleaseFolderLock();
    m_CurrentBookUrl = "";
    m_OpzArchivePath = "";
    m_OpzBookPath = "";
    gtk_window_set_title(GetSysWindow(), kViewerTitle);
    // This book's first spread will not come to end the start-up hold.
    if (scope.app) scope.app->EndStartupHoldUnlessABookComes();
  };
  // A way out before then leaves the book being read as it is; a window
  // without one is cleared as above.
  auto refused = [this, &failed] {
    if (m_CurrentBookUrl.IsEmpty()) failed();
  };

  PPx::CFString package;  // an unpacked archive's package document
  if (ext == "opz") {
    // Also a book open in this window is unpacked again when its file has
    // changed since; the extractor reuses the folder only for the same archive.
    int result = UnpackArchive(path, package);
    if (result != ExtractBook::kExtracted && result != ExtractBook::kAlreadyExtracted) {
      refused();
      if (result == ExtractBook::kRefused)
        ShowMessage(31, path);
      else if (result == ExtractBook::kFailed)
        ShowMessage(32, path);
      else if (result == ExtractBook::kDiskFull)
        ShowMessage(33, path);
      else if (result == ExtractBook::kTooLarge)
        ShowMessage(34, path);
      return;
    }
    if (!CFileInfo(CFAString(package)).IsFile()) {
      refused();  // an unpacked archive without its package document: no message
      return;
    }
    bookFile = path;
  } else {
    bookFile = path;
  }
  const PPx::CFString document = package.IsEmpty() ? path : package;
  // The document is parsed once: the check's tables open the book and its
  // tree gives the publisher's settings.
  std::unique_ptr<PPx::CFData> data = ReadPackageDocument(document, GetSysWindow());
  auto checked = std::make_unique<CXML>();
  std::unique_ptr<XMLController> tables =
      data ? ReadablePackage(*data, document, bookFile, *checked) : nullptr;
  data.reset();
  if (!tables) {
    refused();
    ShowMessage(30, displayURL.IsEmpty() ? bookFile : displayURL);
    return;
  }

  // The new book opens: the old one closes first. The new folder is counted
  // before, so that closing the old book (perhaps in the same folder) never
  // deletes it.
  if (!package.IsEmpty() && LockFolder(package, true) < 0) {
    refused();
    ShowMessage(35, path);
    return;
  }
  CloseBook(false);
  if (!package.IsEmpty()) m_LockedBookPath = package;
  m_OpzArchivePath = package.IsEmpty() ? PPx::CFString() : bookFile;
  m_OpzBookPath = package;
  path = document;

  // The machine's own hosts, which the book's HTML pages may not reach, as
  // they are now.
  lt::html::ReadOwnHostsAgain();
  m_Opf->CPL_ReleasingContents(m_ContentProvider);
  released = true;
  m_ContentProvider->OpenTables(path, bookFile, std::move(tables));
  // The book's publisher customisation, read once per open, and the open
  // report to the library manager (started when installed but not running),
  // once the start-up hold is over.
  CBookCustomization* custom = GetBookCustomization(bookFile);
  if (custom) custom->ParsePackage(*checked, path);
  checked.reset();
  ReportOpenedBook(path, subID, libraryID, userID, "yes",
                   custom ? custom->getThumbnailImage() : PPx::CFString());
  m_CloseReportDue = true;
  CBookAttributes* book = m_Opf->getFlipdoc()->getBookAttribute();
  if (!m_Leafmeter && !book->m_Leafmeter.IsEmpty())
    m_Leafmeter = new Leafmeter(false, 0, LThread::threadOption_Default, nullptr);
  if (m_Leafmeter) {
    if (!path.IsEmpty() && !userID.IsEmpty()) Leafmeter::SetUserID(path, userID);
    m_Leafmeter->OpenTrack(book->m_Leafmeter, path);
  }
  m_CurrentBookUrl = bookFile;
  gtk_window_set_resizable(GetSysWindow(), book->m_pResize && book->m_pResize->getCanResize());
  m_FlipView->Resize(false);
  // The bookmark tabs are marked for rebuilding here once they exist.
  m_FlipView->SetBookmarksChanged(false);
  m_Opf->CPL_NewContents(m_ContentProvider);
  // The book's HTML rules are kept while the window shows it.
  m_RulesBase = CFAString(m_Opf->getDocBase()).GetUtf8();
  lt::html::HoldBookRules(lt::BookScope::OfBase(m_RulesBase));
  m_HoldsRules = true;
  gtk_window_set_title(GetSysWindow(), GetFileName(bookFile, false).GetUtf8().c_str());
  if (DocumentApp* app = DocumentApp::getApp())
    app->AddOpenRecent(displayURL.IsEmpty() ? bookFile : displayURL);
  if (book->m_BackgroundMusicOn) StartAudio();
  ChangeAppearance();
  FocusBookView();
  if (!displayURL.IsEmpty()) {
    m_OpzArchivePath = displayURL;
    m_OpzBookPath = path;
  }
  // The toolbar's address field shows where the book came from.
  if (GtkToolItem* box =
          FindToolbarItem(GetWindowToolbar(GetSysWindow()), ToolbarItemId("addrbox")))
    if (GtkEntry* entry = GetToolbarEntry(box))
      ShowAddress(entry, displayURL.IsEmpty() ? bookFile : displayURL);
  if (!m_OpzArchivePath.IsEmpty() && m_LockedBookPath != m_OpzBookPath) {
    // A window counts once on the one folder it shows.
    ReleaseFolderLock();
    if (LockFolder(m_OpzBookPath, true) >= 0) m_LockedBookPath = m_OpzBookPath;
  }
  if (book->m_pAutoflip && book->m_pAutoflip->getEnabled())
    OnAutoFlip();
  else if (book->m_OpenBook && m_StartPage == -1)
    m_StartPage = 1;
  if (m_StartPage != -1) StartTimerWhenShown();
  m_FlipView->InstallTimer();
}

// The archive-opening steps: the progress window bound to a new extractor,
// the menus locked while the archive is unpacked into the work folder. The
// extractor's result; for 0 and 2 package names the package document.
int CMainframe::UnpackArchive(const PPx::CFString& archive, PPx::CFString& package) {
  COpzProgressDialog* dialog = nullptr;
  try {
    dialog = COpzProgressDialog::GetProgressDialog();
  } catch (const std::exception& e) {
    // Without its window no extraction starts.
    g_warning("the unpacking progress window cannot be made: %s", e.what());
    return kNoProgressWindow;
  }
  auto extractor = std::make_unique<ExtractBook>();
  extractor->SetProgressDialog(dialog);
  dialog->SetExtractor(extractor.get());
  DocumentApp* app = DocumentApp::getApp();
  if (app) app->DisableMenuCmds(true);
  int result = extractor->DoExtract(archive, "");
  if (app) app->DisableMenuCmds(false);
  COpzProgressDialog::ResetDialog();
  if (result == ExtractBook::kExtracted || result == ExtractBook::kAlreadyExtracted)
    package = extractor->GetExtractedFileName();
  return result;
}

int CMainframe::ReleaseFolderLock() {
  if (m_LockedBookPath.IsEmpty()) return -1;
  int count = LockFolder(m_LockedBookPath, false);
  m_LockedBookPath = "";
  return count;
}

// ---- closing ----

void CMainframe::CloseBook(bool windowClosing) {
  if (!m_FlipView) return;
  // The rest position: a closing window's book shuts on its front cover; a
  // book replaced by another turns to its last page first.
  // Automatic flipping ends with its book: its turns would run on into the
  // rest position and the next book.
  OnAutoFlipStop();
  if (windowClosing) {
    m_FlipView->SetMouseFixedLocation(0, nullptr);
    if (!IsBookClosed()) m_FlipView->FlipToPage(0, -1, false, true);
  } else if (!m_CurrentBookUrl.IsEmpty()) {
    const int last = m_FlipView->getNumberOfPages() - 1;
    m_FlipView->SetMouseFixedLocation(last, nullptr);
    m_FlipView->FlipToPage(last, -1, false, true);
  }
  StopAudio();
  // A damaged bookmark file stays as it is unless the reader changed a
  // bookmark since.
  if (!m_CurrentBookUrl.IsEmpty() && (m_FlipView->BookmarksChanged() || !m_ContentProvider ||
                                      !m_ContentProvider->BookmarkFileDamaged())) {
    std::string why;
    const bool written = m_FlipView->WriteCustomerBookmarkSetting(&why);
    // Closing the last window ends the viewer.
    if (DocumentApp* app = DocumentApp::getApp(); app && (written || !why.empty()))
      app->BookmarksWritten(written, why, windowClosing && app->GetDocumentCount() <= 1);
  }
  EndStatistics();
  if (m_HoldsRules) {
    lt::html::ReleaseBookRules(lt::BookScope::OfBase(m_RulesBase));
    m_HoldsRules = false;
  }
  // Only a count this window took is given back, and only a folder whose
  // count this close brought to 0 may be deleted: a window whose last open
  // failed holds none, while another window may still show the folder.
  PPx::CFString locked = m_LockedBookPath;
  int count = ReleaseFolderLock();
  bool released = count != -1;

  const bool libraryRunning = GetCreatorApplicationPSN(FourCC("LTLB"));
  if (!libraryRunning) {
    if (released && lt::prefs::GetBool(kLibraryId, "CloseBookOption", false) &&
        !m_OpzArchivePath.IsEmpty()) {
      CFAString book(locked);
      int slash = book.FindRev('/');
      std::string dir =
          slash < 0 ? std::string() : book.Left(static_cast<unsigned>(slash)).GetUtf8();
      if (!dir.empty() && count <= 0 && IsBookFolderInWorkFolder(dir)) {
        ::unlink(locked.GetUtf8().c_str());
        try {
          CFileInfo::RemoveDirectory(PPx::CFString::FromUtf8(dir));
        } catch (const std::exception&) {
          // what could not be deleted stays
        }
        ::unlink((dir + ".lock").c_str());
        m_OpzBookPath = "";
        m_OpzArchivePath = "";
      }
    }
  }
  // A running library manager (or one being started for this window's
  // reports) is told once that an unpacked archive or a book with a display
  // address is closed; a plain package is not reported. The close report
  // never starts it: had it quit since the check above, it would be started
  // only to hear "no".
  if (m_CloseReportDue && !m_OpzArchivePath.IsEmpty())
    NotifyLTLibraryOfClosedBook(m_OpzArchivePath);
  m_CloseReportDue = false;
}

void CMainframe::EndStatistics() {
  if (!m_Leafmeter) return;
  m_Leafmeter->CloseTrack();
  m_Leafmeter->Terminate();
  if (m_Leafmeter->Suspended()) m_Leafmeter->Resume();
  m_Leafmeter = nullptr;
}

bool CMainframe::IsBookClosed() {
  CFlipObserver* observer = m_FlipView ? m_FlipView->getObserver() : nullptr;
  if (!observer) return true;
  CPageWidget* right = observer->getRWidget();
  CPageWidget* left = observer->getLWidget();
  if (right) return right->getPage() && right->getPage()->getPageNo() == 0;
  return !left;
}

// ---- the lock file ----

int CMainframe::LockFolder(CFAString path, bool lock) {
  int slash = path.FindRev('/');
  if (slash < 0) return 0;
  std::string dir = path.Left(static_cast<unsigned>(slash)).GetUtf8();
  if (dir.empty()) return 0;
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;

  std::string lockPath = dir + ".lock";
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return 0;
  // Viewers and windows may count on the same folder at once: the count is
  // read and rewritten under an exclusive lock on the file. Another viewer
  // holds it for a moment only; one that keeps it (stopped, or stuck) is not
  // waited for beyond a deadline.
  const gint64 deadline = g_get_monotonic_time() + gint64(kFolderCountWaitMs) * 1000;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || g_get_monotonic_time() >= deadline) {
      ::close(fd);
      return -1;
    }
    g_usleep(5000);
  }
  char buf[64];
  ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
  int count = 0;
  if (n >= 0) {
    buf[n] = 0;
    long value = std::strtol(buf, nullptr, 10);  // 0 for a new (empty) file
    value = std::clamp<long>(value, 0, INT_MAX - 1);
    count = lock ? static_cast<int>(value) + 1 : std::max(0, static_cast<int>(value) - 1);
    std::string text = std::to_string(count);
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
      count = 0;
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  if (n < 0) return 0;

  if (lock && count >= 1) lt::fs::SetFolderLocked(dir, true);
  if (!lock && count < 1) lt::fs::SetFolderLocked(dir, false);
  return count;
}
