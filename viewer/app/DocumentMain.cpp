#include "viewer/app/DocumentMain.h"

#include <dirent.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/FolderLock.h"
#include "platform/LargeBlocks.h"
#include "platform/Menus.h"
#include "platform/PPxException.h"
#include "platform/RunLock.h"
#include "platform/app/AppInstance.h"
#include "platform/app/ProgramIcon.h"
#include "platform/app/TerminationGuard.h"
#include "platform/events/Commands.h"
#include "platform/threads/Thread.h"
#include "platform/ui/FontPreparation.h"
#include "platform/ui/PortPreparation.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Leafmeter.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Menubar.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/OpzWorkDir.h"
#include "viewer/core/StringFunc.h"
#include "viewer/markup/pfFlp.h"
#include "viewer/package/ExtractBook.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/html/BookContentFilter.h"
#include "viewer/pagetypes/html/pfHtml.h"
#include "viewer/pagetypes/idx/pfIndex.h"
#include "viewer/pagetypes/idx/pfToc.h"
#include "viewer/pagetypes/image/pfImage.h"
#include "viewer/pagetypes/overview/pfOverview.h"
#include "viewer/pagetypes/pdf/pfPDF.h"
#include "viewer/tools/Bookmark.h"
#include "viewer/tools/BookmarkDialogs.h"
#include "viewer/tools/ZoomWindow.h"

char delimiter[2] = {0, 0};

namespace {

// Deletes a folder without following links inside it.
void RemoveFolder(const std::string& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

StaleFolderRemover g_StaleFolderRemover = &RemoveFolder;

constexpr const char* kViewerId = "com.quillmark.macleafturner";
// How long the end waits for the reading-statistics reports still under way
// (a responsive server's close report and its one-second pause fit well);
// a report still waiting then is given up. The running instance is given up
// before this wait, so a new start never waits for it.
constexpr long kStatisticsFinishMs = 3000;

void RemoveCacheFolder() {
  try {
    CFileInfo::RemoveDirectory(StringFunc::GetCacheDir());
  } catch (const std::exception&) {
    // a cache folder that cannot be deleted changes nothing
  }
}

// Books handed over by the desktop or another start reach the application
// as requests handled in turn with the other events: the local files as one
// open-documents request, each URL with a scheme as a GetURL request, all
// with the launch-parameter text that came with them.
void PostOpenDocuments(const std::vector<std::string>& items, const std::string& hint) {
  std::vector<std::string> paths;
  for (const auto& item : items) {
    gchar* scheme = g_uri_parse_scheme(item.c_str());
    if (!scheme) {
      paths.push_back(item);
      continue;
    }
    g_free(scheme);
    PPx::SysCarbonEvent getURL(kInternetEventClass, kAEGetURL);
    getURL.SetParameter(keyDirectObject, typeChar, item);
    getURL.SetParameter(keyLaunchParameters, typeLaunchText, hint);
    lt::event::PostEvent(getURL, kEventPriorityStandard);
  }
  if (paths.empty()) return;
  PPx::SysCarbonEvent open(kCoreEventClass, kAEOpenDocuments);
  open.SetParameter(keyDirectObject, typeFileList, paths);
  open.SetParameter(keyLaunchParameters, typeLaunchText, hint);
  lt::event::PostEvent(open, kEventPriorityStandard);
}

// A start without books brings the viewer's front window forward.
void Activate() {
  DocumentApp* app = DocumentApp::getApp();
  if (!app) return;
  if (MyDocument* d = MyDocument::GetDocumentObject(app->GetFrontDocumentWindow()))
    d->BringToFront();
  else
    PPx::EventUtils::PostCommandID(FourCC("new "));
}

// A termination request from the system, or the application's "quit"
// action on the bus, quits as the quit request does: every book is closed
// (and its folder unlocked) before the loop ends.
void PostQuit() {
  PPx::SysCarbonEvent quit(kCoreEventClass, kAEQuitApplication);
  lt::event::PostEvent(quit, kEventPriorityHigh);
}

gboolean OnTerminate(gpointer) {
  PostQuit();
  return G_SOURCE_CONTINUE;
}

}  // namespace

std::string OpzWorkFolder() { return GetOpzWorkDir().GetUtf8(); }

void SetStaleFolderRemover(StaleFolderRemover remover) {
  g_StaleFolderRemover = remover ? remover : &RemoveFolder;
}

void ClearDeadLock() {
  std::string work;
  try {
    work = OpzWorkFolder();
  } catch (const std::exception&) {
    return;
  }
  // Unpacks killed before they ended left hidden folders behind; deleting
  // a large one may take minutes on a slow disk, and the window is not
  // kept waiting for it. Only the folders found now are deleted: unpacks
  // of this run make new ones.
  std::vector<std::string> stale = ExtractBook::StaleWorkFolders(work);
  const auto removeStale = [&stale] {
    if (stale.empty()) return;
    const StaleFolderRemover remove = g_StaleFolderRemover;
    std::thread([stale, remove] {
      for (const std::string& folder : stale) remove(folder);
    }).detach();
  };
  DIR* dir = ::opendir(work.c_str());
  if (!dir) {
    removeStale();
    return;
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  for (const auto& name : names) {
    std::string path = work + name;
    if (std::find(stale.begin(), stale.end(), path) != stale.end()) continue;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      lt::fs::SetFolderLocked(path, false);  // the unpacked book stays
    else
      ::unlink(path.c_str());  // a link goes, never what it points to
  }
  // The unpacked books are a cache kept within its limits: what no longer
  // fits goes with the leftovers.
  const std::vector<std::string> evicted =
      ExtractBook::EvictUnpacked(work, static_cast<std::int64_t>(::time(nullptr)));
  stale.insert(stale.end(), evicted.begin(), evicted.end());
  removeStale();
}

std::string RunLockPath() {
  return StringFunc::GetApplicationDataDir().GetUtf8() + "MacLeafturner.lock";
}

bool ClearLastRun(std::unique_ptr<lt::fs::RunLock>& share) {
  share.reset();
  std::string path;
  try {
    path = RunLockPath();
  } catch (const std::exception&) {
    return false;  // no data folder: nothing of it to clear either
  }
  // Viewers that cannot reach each other over a bus may run on one home
  // folder. Only a start alone on it clears, so that no other viewer's unpack
  // under way, open book's mark or cache is taken from it; a lock that
  // cannot be had leaves all to a later start that has it.
  if (lt::fs::RunLock::Take(path, share) != lt::fs::RunLock::Result::Alone) return false;
  RemoveCacheFolder();
  lt::html::ClearCompiledRules();
  ClearDeadLock();
  share->Share();
  return true;
}

void BeginProgram() {
  InitMenubar();
  // The contextual menus are read when one is first wanted: nobody sees them
  // before the first window does.
  lt::gfx::SetContextMenuMaker([] {
    if (!InitContextMenus()) g_warning("the contextual menus could not be read");
  });
  // Held until the process ends.
  static std::unique_ptr<lt::fs::RunLock> runShare;
  ClearLastRun(runShare);
  // Window classes need no registrar: each window is made by its own class.
  // The page types, in this order: image, HTML, overview, table of contents,
  // index, markup, PDF.
  ImageInitialization();
  HtmlInitialization();
  OverviewInitialization();
  TocInitialization();
  IndexInitialization();
  FlpInitialization();
  PDFInitialization();
  // The book view's zoom and preview requests go to the zoom window.
  ZoomWindowInitialization(&InstallToolbar);
  // Bookmark tabs and the sleeve on the book's edges.
  BookEdgesInitialization();
  BookmarkDialogsInitialization();
  delimiter[0] = 0x01;
  delimiter[1] = 0;
}

void RunProgram(lt::app::AppInstance* instance, const std::vector<std::string>& startFiles) {
  DocumentApp app;
  app.SetRunningInstance(instance);
  // A hang-up (the terminal it was started from closed) ends it as a term
  // signal does: Open Recent and the bookmarks are kept.
  guint term = g_unix_signal_add(SIGTERM, &OnTerminate, nullptr);
  guint intr = g_unix_signal_add(SIGINT, &OnTerminate, nullptr);
  guint hup = g_unix_signal_add(SIGHUP, &OnTerminate, nullptr);
  PPx::EventUtils::PostCommandID(FourCC("new "));
  app.LoadOpenRecentList();
  if (instance) {
    instance->SetOpenHandler(&PostOpenDocuments);
    instance->SetActivateHandler(&Activate);
    instance->SetQuitHandler(&PostQuit);
    instance->OpenLocally(startFiles, "");
  }
  app.Run();
  // What still waits for the first cover goes now, before the close reports.
  app.EndStartupHold();
  g_source_remove(term);
  g_source_remove(intr);
  g_source_remove(hup);
  if (instance) {
    instance->SetOpenHandler({});
    instance->SetActivateHandler({});
    instance->SetQuitHandler({});
  }
  // An end of the loop by another way than the quit request or the last
  // window's close saves what those save (nothing is saved twice), and the
  // windows left close with the program, their bookmarks written.
  app.PrepareToEnd();
  while (app.GetDocumentCount() > 0) {
    MyDocument* d = app.GetDocumentAt(0);
    if (d->GetMainframe()) d->GetMainframe()->CloseBook(true);
    d->CloseDocument();
  }
  app.GiveUpRunningInstance();
  app.SetRunningInstance(nullptr);
  // The books' close reports go out before the program ends, for a while.
  Leafmeter::FinishAll(kStatisticsFinishMs);
}

void EndProgram() {
  // The cache folder stays: by now this process has given up its place, and
  // a viewer started since may be filling the same folder. The next start
  // alone on the home folder clears what is left.
  UnRegisterPageFactory();
}

int ViewerMain(int argc, char** argv) {
  // Page buffers and decoded pictures go back to the system when freed.
  lt::mem::KeepLargeBlocksOutsideHeap();
  // The first window port's memory is made ready on a thread that uses the
  // display connection too.
  lt::gfx::AllowDisplayThreads();
  // The viewer draws with cairo image surfaces and never asks GDK for a GL
  // context, yet GDK loads and probes the GL driver when it opens the display
  // (most of GTK's start on a software renderer). Skipped unless the user set
  // GDK_GL; the setting is dropped after the start so that programs started
  // later do not inherit it.
  const bool skipGl = !g_getenv("GDK_GL");
  if (skipGl) g_setenv("GDK_GL", "disable", TRUE);
  // One viewer per user, settled before anything of the last run is cleared.
  // The bus connection and the name request (a few round trips to the bus)
  // run on a thread while the display opens, which mostly waits for the X
  // server. That thread reads the environment, so it starts only once GTK
  // has read its options and set the locale, and only when opening the
  // display changes nothing in the environment: GDK takes the desktop's
  // start-up notification id out of it. Otherwise it registers here.
  // The fonts of the window's first text are made ready on a thread of the
  // same kind, started then or else once the display is open, and taken over
  // before the first window is made.
  lt::app::AppInstance instance(kViewerId, g_get_user_runtime_dir());
  lt::gfx::FontPreparation fonts;
  bool displayOpen = gtk_parse_args(&argc, &argv);
  if (displayOpen) {
    const bool environmentStays = !g_getenv("DESKTOP_STARTUP_ID");
    if (environmentStays) {
      instance.BeginRegister();
      fonts.Start();
    }
    displayOpen = gtk_init_check(&argc, &argv);
    if (displayOpen && !environmentStays) fonts.Start();
  }
  if (!displayOpen) {
    const char* name = gdk_get_display_arg_name();
    if (!name) name = g_getenv("DISPLAY");
    g_warning("cannot open the display %s", name && *name ? name : "(none is set)");
    return 1;
  }
  std::vector<std::string> files;
  // Books named on the command line, as absolute paths (as they reach the
  // running viewer when handed over); web addresses stay addresses. A start
  // as a background service (by the library manager, which then hands its
  // book over the bus) names no book.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--gapplication-service") continue;
    GFile* file = g_file_new_for_commandline_arg(argv[i]);
    gchar* path = g_file_has_uri_scheme(file, "file") ? g_file_get_path(file) : nullptr;
    files.emplace_back(path ? path : argv[i]);
    g_free(path);
    g_object_unref(file);
  }

  const lt::app::AppInstance::Role role = instance.Register();
  switch (role) {
    case lt::app::AppInstance::Role::Remote:
      return instance.Forward(files, "") ? 0 : 1;
    case lt::app::AppInstance::Role::Blocked:
      g_warning("another viewer runs and cannot be reached");
      return 1;
    case lt::app::AppInstance::Role::Primary:
      break;
  }
  // A termination request ends the viewer even when its main thread no
  // longer turns the loop that hears it.
  lt::app::GuardTermination();
  lt::app::UseProgramIcon("leafturner");
  lt::gfx::PortPreparation port;
  port.Start();

  new UMainThread;  // never deleted: it stands for the main thread to the end
  bool failed = false;
  std::string message, where;
  try {
    BeginProgram();
    fonts.Adopt();  // before the first window measures its text
    // Only now: until Adopt has waited for them, the font thread and the
    // font configuration's loading read the environment.
    if (skipGl) g_unsetenv("GDK_GL");
    RunProgram(&instance, files);
    EndProgram();
  } catch (const PPx::Exception& e) {
    failed = true;
    message = e.what();
    where = std::string(e.GetFile()) + ":" + std::to_string(e.GetLine());
  } catch (...) {
    failed = true;
    message = "Exception caught in main";
    where = std::string(__func__) + ", " + __FILE__ + ":" + std::to_string(__LINE__);
  }
  if (!failed) return 0;
  // Where in the program it failed goes to the log, not to the reader.
  g_warning("%s (%s)", message.c_str(), where.c_str());
  // Outside the handlers: the dialog's own loop may switch threads.
  MessageDlg(0, PPx::CFString::FromUtf8(message), "", "", "", "");
  return 1;
}
