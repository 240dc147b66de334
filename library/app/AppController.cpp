#include "library/app/AppController.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include "library/Extractor.h"
#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/SimpleOPFParser.h"
#include "library/app/BookProperty.h"
#include "library/app/ContextMenu.h"
#include "library/app/ImageFetch.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "library/app/PreferenceController.h"
#include "library/app/StretchView.h"
#include "library/app/UnpackedFolder.h"
#include "platform/FileRead.h"
#include "platform/FolderLock.h"
#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "platform/app/ProgramPaths.h"
#include "platform/threads/OffThread.h"
#include "viewer/core/SystemUtils.h"

namespace fs = std::filesystem;
using lt::library::LibrarySettings;
using lt::library::Localized;
using lt::library::RequestAction;
using namespace lt::library;

namespace lt::library {

std::string WebHost() {
  if (const char* host = g_getenv("LT_LIBRARY_HOST"); host && *host) {
    std::string h = host;
    while (!h.empty() && h.back() == '/') h.pop_back();
    return h;
  }
  return "https://www.quillmark.com";
}

std::string LoginItemPath() {
  return std::string(g_get_user_config_dir()) + "/autostart/macltlib.desktop";
}

std::optional<std::string> LoginItemExec(const std::string& program, bool hide) {
  if (program.empty() || program.find_first_of("\n\r", 0) != std::string::npos) return std::nullopt;
  // Quoted argument: '"', '`', '$' and '\' take a backslash; the value is
  // then a desktop-entry string, in which a backslash is written twice and a
  // '%' (a field code) twice as well.
  std::string quoted = "\"";
  for (char c : program) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';
    value += c;
  }
  if (hide) value += " --hidden";
  return value;
}

}  // namespace lt::library

namespace {

constexpr const char* kNotification = "Notification";
constexpr const char* kViewerDidNotStart =
    "Mac Leafturner did not start in time, so the book was not opened. Please try again.";
constexpr const char* kUnableToRead =
    "Unable to read the book. The book file does not exist at the given location";
constexpr const char* kDownloadsPage = "/ltv/downloads.php";
constexpr const char* kHomePage = "/library/us";
// Cover image files larger than this are not read.
constexpr std::size_t kMaxCoverBytes = std::size_t{16} << 20;

bool Readable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

bool FlagIs(const InfoBook::Flag& flag, int value) { return flag && flag->value == value; }

// A relative path that stays inside its folder: no leading "/", no "..".
bool StaysInside(const std::string& relative) {
  if (relative.empty() || relative[0] == '/') return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = relative.find('/', start);
    std::string step =
        relative.substr(start, slash == std::string::npos ? relative.npos : slash - start);
    if (step == "..") return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// The temporary-files folder's "OPZ/" subfolder; "" unless TempFilesPath is
// absolute.
std::string UnpackedFolder() {
  std::string temp = LibrarySettings::Text(MLVTempFilesPath);
  if (temp.empty() || temp[0] != '/') return "";
  return WithSlash(temp) + "OPZ/";
}

// Moves a file; to another file system as a copy that is taken back when it
// fails, so that the original stays whole.
bool MoveFile(const std::string& from, const std::string& to) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) return true;
  if (ec != std::errc::cross_device_link) return false;
  fs::copy_file(from, to, fs::copy_options::none, ec);
  if (!ec) fs::remove(from, ec);
  if (!ec) return true;
  std::error_code ignored;
  if (fs::exists(fs::symlink_status(from, ignored))) fs::remove(to, ignored);
  return false;
}

// Removes path without following symbolic links; goes on after errors.
void RemoveTree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  if (ec) g_debug("cannot remove %s: %s", path.c_str(), ec.message().c_str());
}

}  // namespace

AppController::AppController(GtkApplication* app) : m_app(app) {
  m_saveChangeTrigger = g_timeout_add_seconds(kSaveIntervalSeconds, &OnSaveTimer, this);
  StartCheckTimer();
}

AppController::~AppController() {
  *m_alive = false;
  if (m_saveChangeTrigger) g_source_remove(m_saveChangeTrigger);
  if (m_checkBookTrigger) g_source_remove(m_checkBookTrigger);
  if (m_homeIdle) g_source_remove(m_homeIdle);
  if (m_bookCheckIdle) g_source_remove(m_bookCheckIdle);
  if (m_saveIdle) g_source_remove(m_saveIdle);
  for (guint source : {m_delayedCheck, m_checkMultiThread, m_closeNoBook})
    if (source) g_source_remove(source);
  m_preferenceController.reset();
  m_notification.reset();
  m_downloadDelegate.reset();
  if (m_app) g_action_map_remove_action(G_ACTION_MAP(m_app), "download-list");
  if (m_app) g_action_map_remove_action(G_ACTION_MAP(m_app), "add-book");
  for (guint source : {m_endDownloadIdle, m_editIdle, m_renameTimer, m_shelfEditEnd, m_refillSource,
                       m_progressSource, m_viewsIdle, m_tableFillIdle})
    if (source) g_source_remove(source);
  for (GtkWidget* panel :
       {m_aboutPanel, m_addBookPanel, m_searchPanel, m_wallpaperPanel, m_customizeDialog, m_notice})
    if (panel) gtk_widget_destroy(panel);
  // No selection changes while the views go.
  m_fillingOutline = m_fillingTable = true;
  if (m_firstWin) gtk_widget_destroy(m_firstWin);
  // The toolbar's items that stood outside it.
  for (GtkWidget* item : m_ownedToolItems) {
    gtk_widget_destroy(item);
    g_object_unref(item);
  }
  m_contextMenu.reset();
  if (m_categoryStore) g_object_unref(m_categoryStore);
  if (m_bookStore) g_object_unref(m_bookStore);
  for (GdkPixbuf* icon : {m_iconOpen, m_iconClose})
    if (icon) g_object_unref(icon);
  if (m_commands) g_object_unref(m_commands);
}

void AppController::StartCheckTimer() {
  if (m_checkBookTrigger) g_source_remove(m_checkBookTrigger);
  // A stored interval below one minute would check without pause.
  long long minutes = std::max(1LL, LibrarySettings::Integer(MLVChkInterval));
  m_checkIntervalSeconds = static_cast<unsigned>(std::min(minutes, 60LL * 24 * 365) * 60);
  m_checkBookTrigger = g_timeout_add_seconds(m_checkIntervalSeconds, &OnCheckTimer, this);
}

void AppController::updateChkInterval() { StartCheckTimer(); }

gboolean AppController::OnSaveTimer(gpointer self) {
  static_cast<AppController*>(self)->saveChangePeriodical();
  return G_SOURCE_CONTINUE;
}

gboolean AppController::OnCheckTimer(gpointer self) {
  auto* me = static_cast<AppController*>(self);
  if (me->m_checkBooks)
    me->m_checkBooks();
  else
    me->checkBooks();
  return G_SOURCE_CONTINUE;
}

gboolean AppController::OnDeleteEvent(GtkWidget* window, GdkEvent*, gpointer self) {
  return !static_cast<AppController*>(self)->windowShouldClose(window);
}

bool AppController::windowShouldClose(GtkWidget* window) {
  if (window == m_firstWin) {
    // The library window stays: the program hides and runs on.
    gtk_widget_hide(m_firstWin);
    return false;
  }
  if (window == m_aboutPanel) {
    tryCloseAboutPanel();
    return true;
  }
  return true;
}

void AppController::applicationWillBecomeActive() {
  if (!m_firstWin) return;
  gtk_widget_show(m_firstWin);
  gtk_window_present(GTK_WINDOW(m_firstWin));
}

void AppController::BringWindowForward() {
  if (m_firstWin && !gtk_widget_get_visible(m_firstWin)) applicationWillBecomeActive();
}

bool AppController::FindRow(std::int32_t id, GtkTreeIter* iter) const {
  if (!m_categoryStore) return false;
  GtkTreeModel* model = GTK_TREE_MODEL(m_categoryStore);
  struct Search {
    std::int32_t id;
    GtkTreeIter found;
    bool ok = false;
  } search{id, {}};
  gtk_tree_model_foreach(
      model,
      [](GtkTreeModel* m, GtkTreePath*, GtkTreeIter* it, gpointer data) -> gboolean {
        auto* s = static_cast<Search*>(data);
        gint value = -1;
        gtk_tree_model_get(m, it, kShelfId, &value, -1);
        if (value != s->id) return FALSE;
        s->found = *it;
        s->ok = true;
        return TRUE;
      },
      &search);
  if (search.ok) *iter = search.found;
  return search.ok;
}

void AppController::selectShelf(std::optional<std::int32_t> id) {
  if (!m_categoryView) return;
  GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_categoryView));
  GtkTreeIter iter;
  if (id && FindRow(*id, &iter)) {
    // The shelf's parents open so that its row shows; the shelf keeps its state.
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(m_categoryStore), &iter);
    if (gtk_tree_path_up(path) && gtk_tree_path_get_depth(path) > 0)
      gtk_tree_view_expand_to_path(GTK_TREE_VIEW(m_categoryView), path);
    gtk_tree_path_free(path);
    gtk_tree_selection_select_iter(selection, &iter);
  } else {
    gtk_tree_selection_unselect_all(selection);
  }
}

std::optional<std::int32_t> AppController::selectedShelf() const {
  if (!m_categoryView) return std::nullopt;
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_categoryView)),
                                       &model, &iter))
    return std::nullopt;
  gint id = -1;
  gtk_tree_model_get(model, &iter, kShelfId, &id, -1);
  return id;
}

// ---- start-up

InfoCategory* AppController::defaultCategory() const {
  if (!m_rootCategory || m_rootCategory->children().empty()) return nullptr;
  return m_rootCategory->children().front().get();
}

void AppController::addMyBooksCategory() {
  if (!m_rootCategory) m_rootCategory = InfoCategory::createRootCategory("");
  if (!m_rootCategory->children().empty()) return;
  auto shelf = InfoCategory::initWithName(Localized("My Pagefolds"), m_rootCategory.get());
  shelf->setIsDefault(true);
}

void AppController::awakeFromNib() {
  BuildWindow();
  LoadHomePage();
  showShelf();
  m_zoomValue = static_cast<float>(LibrarySettings::Real(MLVZoomValue));
  if (m_stretchView) m_stretchView->setMagnification(m_zoomValue);
  if (m_zoomSlider) gtk_range_set_value(GTK_RANGE(m_zoomSlider), m_zoomValue);
  m_orderBy = LibrarySettings::Text(MLVSortType);
  m_ascendOption = LibrarySettings::Bool(MLVSortMode);
  m_compareMethod = EqualsIgnoringCase(m_orderBy, "title") || EqualsIgnoringCase(m_orderBy, "url")
                        ? "caseInsensitiveCompare:"
                        : "compare:";
  m_checkInProgress = false;
  if (LibrarySettings::Bool(MLVStartAuto))
    registerLoginItem(true, LibrarySettings::Bool(MLVHideWindow));

  // A large library is read on a worker while the window shows; a small
  // one takes less than a frame, read here.
  struct stat st;
  const std::optional<std::string> file = LTLibraryDataManager::GetMacLTLibXMLPath();
  if (file && ::stat(file->c_str(), &st) == 0 &&
      static_cast<std::uint64_t>(st.st_size) > kLoadInPlaceBytes) {
    LoadOnWorker();
    return;
  }
  LibraryLoadReport report;
  std::optional<LibraryData> data = LTLibraryDataManager::loadLibraryData(&report);
  LibraryLoaded(data, report);
}

void AppController::LoadOnWorker() {
  m_loading = true;
  for (GtkWidget* part : {m_libraryBox, m_toolbar})
    if (part) gtk_widget_set_sensitive(part, FALSE);
  validateItems();
  struct Loaded {
    std::optional<LibraryData> data;
    LibraryLoadReport report;
  };
  auto loaded = std::make_shared<Loaded>();
  std::weak_ptr<bool> alive = m_alive;
  lt::threads::StartOffMainThread(
      [loaded] { loaded->data = LTLibraryDataManager::loadLibraryData(&loaded->report); },
      [this, alive, loaded] {
        auto a = alive.lock();
        if (!a || !*a) return;
        m_loading = false;
        for (GtkWidget* part : {m_libraryBox, m_toolbar})
          if (part) gtk_widget_set_sensitive(part, TRUE);
        LibraryLoaded(loaded->data, loaded->report);
        auto waiting = std::move(m_urlsWhileLoading);
        m_urlsWhileLoading.clear();
        for (const auto& [items, hint] : waiting) getUrl(items, hint);
      });
}

void AppController::LibraryLoaded(std::optional<LibraryData>& data,
                                  const LibraryLoadReport& report) {
  if (data && data->category) {
    m_rootCategory = data->category;
    if (data->subscriptions) m_subscriptionList = *data->subscriptions;
  } else {
    m_rootCategory = InfoCategory::createRootCategory("");
    if (data && data->subscriptions) m_subscriptionList = *data->subscriptions;
  }
  if (report.noApplicationSupport) {
    Alert(LTLibraryDataManager::kAlertTitle, Localized(LTLibraryDataManager::kNoApplicationSupport),
          {Localized(LTLibraryDataManager::kQuitButton)});
    if (m_app) g_application_quit(G_APPLICATION(m_app));
  }
  m_keepBackup = report.backupUnreadable;
  // The file holds what was loaded: nothing to save until something changes.
  if (data && report.movedAside.empty() && !report.fromBackup && !report.fileLost) {
    m_savedRevision = lt::library::CurrentRevision();
    m_savedSubscriptions = m_subscriptionList;
  }
  if (const std::string message = LTLibraryDataManager::LoadMessage(report); !message.empty())
    Alert(Localized(kNotification), message, {Localized("OK")});
  addMyBooksCategory();
  ReloadOutline();

  // The view first: the list then fills once, with the shelf's books.
  if (LibrarySettings::Integer(MLVViewMode) == 1)
    showList();
  else
    showShelf();
  const long long last = LibrarySettings::Integer(MLVLastShelf);
  InfoCategory* shelf = nullptr;
  if (InfoCategory* def = defaultCategory(); def && last >= INT32_MIN && last <= INT32_MAX)
    shelf = def->searchCategoryWithID(static_cast<std::int32_t>(last));
  if (shelf) {
    loadCategoryState(defaultCategory());
    // The shelf's books are listed once, below, not also for the change of
    // selection: with a large library each listing takes long.
    m_fillingOutline = true;
    selectShelf(shelf->uuid());
    m_fillingOutline = false;
  }
  filterBooks();
  // The books' file checks change only what their rows show, drawn after.
  handleBooksStatus();
  validateItems();
}

void AppController::handleBooksStatus() {
  InfoCategory* def = defaultCategory();
  if (!def) return;
  for (const auto& book : def->books()) {
    if (!FlagIs(book->downloadInProgress(), 1) && !FlagIs(book->willResume(), 1)) continue;
    book->setDownloadInProgress(BoxedFlag::Int(0));
    if (Readable(book->path().value_or(""))) {
      book->setWillResume(BoxedFlag::Int(0));
      book->setIsFileFound(BoxedFlag::Int(1));
    }
  }
  // A file check costs a system call per book; only a cover shows in the
  // first frame, so only the shown books that may get one are checked now.
  FinishBookChecks();
  m_checkUnpacked = UnpackedFolder();
  // Just listed: the default shelf's listing is every one of its books, and
  // needs no set of them (tens of milliseconds for a large library).
  const bool allShown = !m_viewIsSearch && SelectedCategory() == def;
  std::unordered_set<const InfoBook*> shown;
  if (!allShown)
    for (const auto& book : m_booksInView) shown.insert(book.get());
  for (const auto& book : def->books()) {
    const bool coverMayLoad =
        (book->useThumb() == 1 && book->thumbnailURL() && !book->thumbnailURL()->empty()) ||
        (FlagIs(book->isOnline(), 0) && FlagIs(book->isFileFound(), 1) &&
         FlagIs(book->readStatus(), 1));
    if (coverMayLoad && (allShown || shown.count(book.get())))
      CheckBookFile(book);
    else
      m_uncheckedBooks.push_back(book);
  }
  if (!m_uncheckedBooks.empty())
    m_bookCheckIdle = g_idle_add_full(G_PRIORITY_LOW, &OnBookCheckIdle, this, nullptr);
}

bool AppController::CheckBookFile(const std::shared_ptr<InfoBook>& book) {
  bool cover = false;
  const std::string path = book->path().value_or("");
  if (const std::string coverPath = book->coverPath().value_or("");
      !coverPath.empty() &&
      !(LTLibraryDataManager::IsKeptCover(coverPath) && Readable(coverPath))) {
    if (Readable(coverPath)) {
      // A cover left in the temporary files by an earlier version is kept
      // while it is still there ...
      KeepCover(*book);
    } else if (FlagIs(book->isOnline(), 0) && Readable(path)) {
      // ... and read again from the book's package once it is gone, also
      // from the library's own folder (a removal never saved, a folder
      // cleared by hand).
      Extractor extractor;
      if (extractor.setInOPZFile(path) && extractor.getThumbnail() && extractor.thumbnailPath()) {
        book->setCoverPath(*extractor.thumbnailPath());
        KeepCover(*book);
        cover = true;
      }
    }
  }
  if (FlagIs(book->isOnline(), 0) && FlagIs(book->isFileFound(), 1)) {
    if (!Readable(path)) {
      book->setIsFileFound(BoxedFlag::Int(0));
    } else {
      const std::string& unpacked = m_checkUnpacked;
      std::string extension = fs::path(path).extension().string();
      const auto& id = book->bookID();
      const auto& opf = book->opfName();
      if (EqualsIgnoringCase(extension, ".opz") && FlagIs(book->readStatus(), 1) && id && opf &&
          !unpacked.empty() && StaysInside(*id) && id->find('/') == std::string::npos &&
          StaysInside(*opf)) {
        const std::string folder = unpacked + *id + "/";
        if (Readable(folder + *opf)) {
          std::string image = SimpleOPFParser::GetCoverThumbnail(folder + *opf, false);
          for (char& c : image)
            if (c == '\\') c = '/';
          if (StaysInside(image) && Readable(folder + image)) {
            if (auto bytes = lt::io::ReadSmallFile(folder + image, kMaxCoverBytes)) {
              book->setTempThumbnail(bytes);
              book->setUseThumb(3);
              cover = true;
            }
          }
        }
      }
    }
  }
  if (book->useThumb() == 1 && book->thumbnailURL() && !book->thumbnailURL()->empty()) {
    const std::string& address = *book->thumbnailURL();
    if (IsWebAddress(address)) {
      FetchCover(book, address, CoverKind::Temporary);
    } else if (address[0] == '/') {
      if (auto bytes = lt::io::ReadSmallFile(address, kMaxCoverBytes)) {
        book->setTempThumbnail(bytes);
        cover = true;
      }
    }
  }
  return cover;
}

gboolean AppController::OnBookCheckIdle(gpointer self) {
  auto* me = static_cast<AppController*>(self);
  // A few milliseconds a turn, so that drawing and input go on between.
  me->CheckWaitingBooks(g_get_monotonic_time() + 3000);
  if (!me->m_uncheckedBooks.empty()) return G_SOURCE_CONTINUE;
  me->m_bookCheckIdle = 0;
  return G_SOURCE_REMOVE;
}

void AppController::FinishBookChecks() {
  if (m_bookCheckIdle) g_source_remove(m_bookCheckIdle);
  m_bookCheckIdle = 0;
  CheckWaitingBooks(G_MAXINT64);
}

void AppController::CheckWaitingBooks(gint64 end) {
  bool covers = false;
  while (!m_uncheckedBooks.empty()) {
    std::shared_ptr<InfoBook> book = m_uncheckedBooks.front().lock();
    m_uncheckedBooks.pop_front();
    if (book) covers = CheckBookFile(book) || covers;
    if (g_get_monotonic_time() >= end) break;
  }
  if (covers && m_shelfView) gtk_widget_queue_draw(m_shelfView);
}

void AppController::FetchCover(const std::shared_ptr<InfoBook>& book, const std::string& address,
                               CoverKind kind) {
  std::weak_ptr<InfoBook> weak = book;
  std::weak_ptr<bool> alive = m_alive;
  FetchImageAsync(address, [weak, alive, kind, address, this](std::shared_ptr<std::string> bytes) {
    auto b = weak.lock();
    auto a = alive.lock();
    if (!b || !a || !*a || !bytes) return;
    if (TakeCover(*b, kind, address, bytes) && m_shelfView) gtk_widget_queue_draw(m_shelfView);
  });
}

// ---- saving and quitting

namespace {

// Whether a book on the shelf or below it is being downloaded; asked of the
// books directly, as every save asks it of a library that may be very large.
bool AnyBookDownloading(const InfoCategory& shelf) {
  for (const auto& book : shelf.books())
    if (FlagIs(book->downloadInProgress(), 1)) return true;
  for (const auto& child : shelf.children())
    if (AnyBookDownloading(*child)) return true;
  return false;
}

// A periodic save's share of one turn of the main loop.
constexpr gint64 kSaveSliceUs = 8000;

}  // namespace

bool AppController::AnyDownloadRunning() const {
  return m_rootCategory && AnyBookDownloading(*m_rootCategory);
}

bool AppController::LibraryChanged() const {
  return lt::library::CurrentRevision() != m_savedRevision ||
         m_subscriptionList != m_savedSubscriptions;
}

void AppController::SavedNow(std::uint64_t revision, const SubscriptionList& subscriptions) {
  m_savedRevision = revision;
  m_savedSubscriptions = subscriptions;
  m_saveFailureShown = false;
}

bool AppController::SaveLibrary(std::string* why) {
  if (!m_rootCategory) return true;
  // A periodic save under way gives way: this one writes the library as it
  // is now.
  if (m_saveIdle) g_source_remove(m_saveIdle);
  m_saveIdle = 0;
  m_saveTaker.reset();
  // The window answers while the library is taken and written, and takes
  // no input meanwhile; the rest of the program goes on, so what changes
  // during a save is saved by another after it.
  struct Held {
    std::vector<GtkWidget*> parts;
    ~Held() {
      for (GtkWidget* part : parts) {
        gtk_widget_set_sensitive(part, TRUE);
        g_object_unref(part);
      }
    }
  } held;
  for (GtkWidget* part : {m_libraryBox, m_toolbar})
    if (part && gtk_widget_get_sensitive(part)) {
      held.parts.push_back(GTK_WIDGET(g_object_ref(part)));
      gtk_widget_set_sensitive(part, FALSE);
    }
  // The file checks left, a slice a turn.
  while (!m_uncheckedBooks.empty()) {
    CheckWaitingBooks(g_get_monotonic_time() + kSaveSliceUs);
    g_main_context_iteration(nullptr, FALSE);
  }
  FinishBookChecks();
  // A library that changes at every turn is taken whole, at last in one
  // step, and so is the last of a few saves that it changed after.
  constexpr int kRounds = 3;
  for (int round = 0; LibraryChanged(); ++round) {
    LibraryData data;
    data.category = m_rootCategory;
    data.subscriptions = m_subscriptionList;
    data.keepBackup = m_keepBackup;
    std::shared_ptr<LibrarySnapshot> snapshot;
    if (round < kRounds) {
      LibrarySnapshotTaker taker(data, true);
      while (!taker.Step(g_get_monotonic_time() + kSaveSliceUs))
        g_main_context_iteration(nullptr, FALSE);
      snapshot = taker.Take();
    }
    if (!snapshot) snapshot = LTLibraryDataManager::TakeSnapshot(data);
    const std::uint64_t revision = lt::library::CurrentRevision();
    const SubscriptionList subscriptions = m_subscriptionList;
    struct Result {
      bool ok = false, done = false;
      std::string why;
    };
    auto result = std::make_shared<Result>();
    if (snapshot && round < kRounds) {
      // Written on a worker, the loop turning meanwhile.
      lt::threads::StartOffMainThread(
          [snapshot, result] {
            result->ok = LTLibraryDataManager::WriteSnapshot(*snapshot, &result->why);
          },
          [result] { result->done = true; });
      snapshot.reset();
      while (!result->done) g_main_context_iteration(nullptr, TRUE);
    } else if (snapshot) {
      result->ok = LTLibraryDataManager::WriteSnapshot(*snapshot, &result->why);
    }
    if (!result->ok) {
      g_warning("the library could not be saved: %s", result->why.c_str());
      if (why) *why = result->why;
      return false;
    }
    SavedNow(revision, subscriptions);
    if (round >= kRounds) break;
  }
  return true;
}

gboolean AppController::OnSaveIdle(gpointer self) {
  auto* me = static_cast<AppController*>(self);
  // The start's file checks, left for after the first frame, decide what is
  // saved: they end first, a slice a turn of their own.
  if (me->m_bookCheckIdle) return G_SOURCE_CONTINUE;
  if (!me->m_saveTaker) {
    if (!me->m_rootCategory || !me->LibraryChanged()) {
      me->m_saveIdle = 0;
      return G_SOURCE_REMOVE;
    }
    LibraryData data;
    data.category = me->m_rootCategory;
    data.subscriptions = me->m_subscriptionList;
    data.keepBackup = me->m_keepBackup;
    me->m_saveTaker = std::make_unique<LibrarySnapshotTaker>(data, true, true);
  }
  if (!me->m_saveTaker->Step(g_get_monotonic_time() + kSaveSliceUs)) return G_SOURCE_CONTINUE;
  std::shared_ptr<LibrarySnapshot> snapshot = me->m_saveTaker->Take();
  me->m_saveTaker.reset();
  me->m_saveIdle = 0;
  me->WriteLibrarySoon(std::move(snapshot));
  return G_SOURCE_REMOVE;
}

void AppController::WriteLibrarySoon(std::shared_ptr<LibrarySnapshot> snapshot) {
  // A download begun meanwhile: its state is not saved half-way.
  if (!snapshot || snapshot->downloading) return;
  struct Result {
    bool ok = false;
    std::string why;
  };
  auto result = std::make_shared<Result>();
  const std::uint64_t revision = lt::library::CurrentRevision();
  SubscriptionList subscriptions = m_subscriptionList;
  std::weak_ptr<bool> alive = m_alive;
  m_saveWriting = true;
  lt::threads::StartOffMainThread(
      [snapshot, result] {
        result->ok = LTLibraryDataManager::WriteSnapshot(*snapshot, &result->why);
      },
      [this, alive, result, revision, subscriptions] {
        auto a = alive.lock();
        if (!a || !*a) return;
        m_saveWriting = false;
        if (result->ok) {
          SavedNow(revision, subscriptions);
          return;
        }
        g_warning("the library could not be saved: %s", result->why.c_str());
        // Told once, not at every save: the next save that works ends the failure.
        if (m_saveFailureShown) return;
        m_saveFailureShown = true;
        Alert(Localized(kNotification),
              SaveFailureMessage(result->why) + " " +
                  Localized("Your changes are kept while the program runs; it tries again later."),
              {Localized("OK")});
      });
}

std::string AppController::SaveFailureMessage(const std::string& why) {
  std::string message = Localized("The library could not be saved.");
  if (!why.empty()) message += " " + why + (why.back() == '.' ? "" : ".");
  return message;
}

void AppController::StoreViewSettings() {
  LibrarySettings::SetText(MLVSortType, m_orderBy);
  LibrarySettings::SetInteger(MLVSortMode, m_ascendOption ? 1 : 0);
  LibrarySettings::SetReal(MLVZoomValue, m_zoomValue);
}

void AppController::saveChangePeriodical() {
  StoreViewSettings();
  // Nothing changed, a save still under way, or a download running (its
  // state is not saved half-way): nothing to do now.
  // (The start's file checks still running may change it.)
  // A download running is found by the snapshot's walk, a slice a turn,
  // which then gives up: no walk of the whole library here.
  if (m_saveIdle || m_saveWriting || !m_rootCategory || (!m_bookCheckIdle && !LibraryChanged()))
    return;
  // The snapshot is taken a slice a turn; the write runs on a worker.
  m_saveIdle = g_idle_add_full(G_PRIORITY_LOW, &OnSaveIdle, this, nullptr);
}

void AppController::saveCategoryState(InfoCategory* category) {
  if (!category) return;
  bool expanded = false;
  GtkTreeIter iter;
  if (category->uuid() && FindRow(*category->uuid(), &iter)) {
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(m_categoryStore), &iter);
    expanded = gtk_tree_view_row_expanded(GTK_TREE_VIEW(m_categoryView), path);
    gtk_tree_path_free(path);
  }
  category->setState(expanded ? 1 : 0);
  for (const auto& child : category->children()) saveCategoryState(child.get());
}

void AppController::loadCategoryState(InfoCategory* category) {
  if (!category || category->state().value_or(0) != 1) return;
  GtkTreeIter iter;
  if (category->uuid() && FindRow(*category->uuid(), &iter)) {
    GtkTreePath* path = gtk_tree_model_get_path(GTK_TREE_MODEL(m_categoryStore), &iter);
    gtk_tree_view_expand_row(GTK_TREE_VIEW(m_categoryView), path, FALSE);
    gtk_tree_path_free(path);
  }
  for (const auto& child : category->children()) loadCategoryState(child.get());
}

bool AppController::applicationShouldTerminate(bool interactive) {
  // A second quit while the first asks the user (twice from the desktop,
  // say) waits for that answer instead of asking again on top of it.
  if (interactive && m_askingToQuit) return false;
  // A library still being read is read to its end first: nothing of it is
  // saved half-way, and the worker never outlives the program.
  while (m_loading) g_main_context_iteration(nullptr, TRUE);
  struct Asking {
    bool& flag;
    const bool was = flag;
    ~Asking() { flag = was; }
  } asking{m_askingToQuit};
  m_askingToQuit = interactive;
  bool quit = true;
  if (AnyDownloadRunning())
    quit = Alert("", Localized("Book(s) download is in progress. Quit anyway?"),
                 {Localized("Quit"), Localized("Cancel")}) == 0;
  if (quit && LibrarySettings::Bool(MLVCloseLibOption)) deleteAllFiles();
  // Books just added keep the covers and facts being read from their packages.
  FinishPackageInspections();
  saveCategoryState(defaultCategory());
  std::string why;
  while (!SaveLibrary(&why) && quit && interactive && !m_endingRuns) {
    // Quitting now would lose every change since the last save: the user
    // decides. Closing the alert cancels the quit. The failure counts as
    // told, so that a periodic save meanwhile adds no alert of its own.
    m_saveFailureShown = true;
    const int answer =
        Alert(Localized(kNotification),
              SaveFailureMessage(why) + " " +
                  Localized("Quitting now loses the changes made since the "
                            "last save."),
              {Localized("Try Again"), Localized("Quit Without Saving"), Localized("Cancel")});
    if (answer == 1) break;
    if (answer != 0) quit = false;
  }
  StoreViewSettings();
  LibrarySettings::SetInteger(MLVViewMode, m_isListMode ? 1 : 0);
  LibrarySettings::SetInteger(MLVLastShelf, selectedShelf().value_or(-1));
  return quit;
}

void AppController::deleteAllFiles() {
  // Folders of books the viewer has open carry the mark and stay, with their
  // lock files; a link goes, never its target.
  if (const std::string unpacked = UnpackedFolder(); !unpacked.empty())
    lt::library::unpacked::Clear(unpacked);
  if (InfoCategory* def = defaultCategory()) {
    while (!def->children().empty()) def->removeSubCategory(def->children().front().get());
    while (!def->books().empty()) {
      std::shared_ptr<InfoBook> book = def->books().front();
      const std::size_t before = def->books().size();
      def->removeBookFromLib(book);
      LTLibraryDataManager::ForgetCovers(*book);
      if (def->books().size() == before) def->removeBook(book);
      if (def->books().size() == before) break;
    }
  }
  m_subscriptionList.clear();
  ReloadOutline();
  filterBooks();
}

void AppController::registerLoginItem(bool doRegister, bool hide) {
  const std::string file = LoginItemPath();
  if (!doRegister) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) g_debug("cannot remove %s", file.c_str());
    return;
  }
  auto exec = LoginItemExec(lt::app::ExecutablePath(), hide);
  if (!exec) return;
  std::string text = "[Desktop Entry]\nType=Application\nName=Mac LTLibrary\nExec=" + *exec +
                     "\nX-GNOME-Autostart-enabled=true\n";
  // Written only when it changes: every start registers the item again.
  gchar* old = nullptr;
  gsize oldLength = 0;
  if (g_file_get_contents(file.c_str(), &old, &oldLength, nullptr)) {
    const bool same = std::string_view(old, oldLength) == text;
    g_free(old);
    if (same) return;
  }
  gchar* dir = g_path_get_dirname(file.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  // Written to a temporary name and renamed into place.
  if (!g_file_set_contents(file.c_str(), text.data(), static_cast<gssize>(text.size()), nullptr))
    g_warning("cannot write %s", file.c_str());
}

std::size_t AppController::updateDownloadPath(const std::string& oldFolder) {
  const std::string from = WithSlash(oldFolder);
  const std::string to = WithSlash(LibrarySettings::Text(MLVDownloadPath));
  std::size_t left = 0;
  FinishBookChecks();
  if (InfoCategory* def = defaultCategory(); def && from != to && !to.empty()) {
    for (const auto& book : def->books()) {
      if (!book->path()) continue;
      const std::string& path = *book->path();
      std::size_t slash = path.rfind('/');
      if (slash == std::string::npos || slash + 1 == path.size()) continue;
      if (path.substr(0, slash + 1) != from) continue;
      std::error_code ec;
      if (!fs::exists(fs::symlink_status(path, ec))) continue;
      const std::string target = to + path.substr(slash + 1);
      // A file already at the new place is never replaced.
      if (fs::exists(fs::symlink_status(target, ec)) || !MoveFile(path, target)) {
        ++left;
        continue;
      }
      book->setPath(target);
    }
  }
  if (m_downloadDelegate) m_downloadDelegate->updateDownloadPath();
  filterBooks();
  return left;
}

// ---- panels and help

void AppController::orderFrontAboutPanel() {
  if (m_endingRuns) return;
  if (!m_aboutPanel) {
    m_aboutPanel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(m_aboutPanel), "About Mac LTLibrary");
    gtk_window_set_resizable(GTK_WINDOW(m_aboutPanel), FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(m_aboutPanel), GDK_WINDOW_TYPE_HINT_DIALOG);
    // The panel's content and its picture: a click anywhere closes it.
    GtkWidget* events = gtk_event_box_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_margin_start(box, 30);
    gtk_widget_set_margin_end(box, 30);
    gtk_widget_set_margin_top(box, 20);
    gtk_widget_set_margin_bottom(box, 20);
    const std::string picture = LibraryResourceRoot() + "/strings/English.lproj/about.jpg";
    GtkWidget* image = gtk_event_box_new();
    gtk_widget_set_name(image, "aboutImage");
    if (Readable(picture))
      gtk_container_add(GTK_CONTAINER(image), gtk_image_new_from_file(picture.c_str()));
    gtk_box_pack_start(GTK_BOX(box), image, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Mac LTLibrary"), FALSE, FALSE, 0);
    // The version the package's Info.plist gives, as the viewer's about shows it.
    const std::string version = GetCurrentLTVersion().GetUtf8();
    if (version.size() > 1) {
      GtkWidget* label = gtk_label_new((Localized("Version") + " " + version).c_str());
      gtk_widget_set_name(label, "aboutVersion");
      gtk_box_pack_start(GTK_BOX(box), label, FALSE, FALSE, 0);
    }
    gtk_container_add(GTK_CONTAINER(events), box);
    gtk_container_add(GTK_CONTAINER(m_aboutPanel), events);
    for (GtkWidget* view : {events, image})
      g_signal_connect_swapped(view, "button-press-event",
                               G_CALLBACK(+[](AppController* me) -> gboolean {
                                 me->tryCloseAboutPanel();
                                 return TRUE;
                               }),
                               this);
    g_signal_connect(m_aboutPanel, "delete-event",
                     G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer self) -> gboolean {
                       static_cast<AppController*>(self)->windowShouldClose(w);
                       return TRUE;
                     }),
                     this);
  }
  if (m_firstWin) gtk_window_set_transient_for(GTK_WINDOW(m_aboutPanel), GTK_WINDOW(m_firstWin));
  gtk_window_set_modal(GTK_WINDOW(m_aboutPanel), TRUE);
  gtk_widget_show_all(m_aboutPanel);
  // Runs modally until the panel is hidden.
  while (!m_endingRuns && m_aboutPanel && gtk_widget_get_visible(m_aboutPanel))
    g_main_context_iteration(nullptr, TRUE);
}

void AppController::endModalRuns() {
  m_endingRuns = true;
  // The dialogs shown are those of a run (alerts, choosers, the book and
  // library panels): an answer ends it. The panels that run until hidden
  // are hidden.
  GList* listed = gtk_window_list_toplevels();
  GList* windows = g_list_copy_deep(
      listed, [](gconstpointer w, gpointer) -> gpointer { return g_object_ref(G_OBJECT(w)); },
      nullptr);
  g_list_free(listed);
  for (GList* l = windows; l; l = l->next)
    if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_DELETE_EVENT);
  g_list_free_full(windows, g_object_unref);
  for (GtkWidget* panel : {m_aboutPanel, m_searchPanel, m_wallpaperPanel, m_addBookPanel})
    if (panel) gtk_widget_hide(panel);
  m_addBookOpen = false;
}

void AppController::showPreferencePanel() {
  if (!m_preferenceController)
    m_preferenceController = std::make_unique<PreferenceController>(*this);
  if (!m_preferenceController->loaded()) return;
  m_preferenceController->preparePreferenceSetting();
  m_preferenceController->makePanelModal();
}

void AppController::tryCloseAboutPanel() {
  if (m_aboutPanel) gtk_widget_hide(m_aboutPanel);
}

void AppController::showHelp() {
  std::string root = LibraryResourceRoot();
  for (const char* folder : {"German.lproj", "English.lproj"}) {
    if (std::string_view(folder) == "German.lproj") {
      const gchar* const* names = g_get_language_names();
      if (!names || !*names || std::string_view(*names).rfind("de", 0) != 0) continue;
    }
    std::string file = root + "/strings/" + folder + "/MacLT Help/Mac_LT.htm";
    if (!Readable(file)) continue;
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    if (uri) OpenUrl(uri);
    g_free(uri);
    return;
  }
}

int AppController::Alert(const std::string& title, const std::string& message,
                         const std::vector<std::string>& buttons, GtkWindow* parent) {
  return ShowAlert(title, message, buttons, parent, -1, -1);
}

int AppController::AskDestructive(const std::string& title, const std::string& message,
                                  const std::vector<std::string>& buttons, int destructive,
                                  int safe, GtkWindow* parent) {
  return ShowAlert(title, message, buttons, parent, destructive, safe);
}

int AppController::ShowAlert(const std::string& title, const std::string& message,
                             const std::vector<std::string>& buttons, GtkWindow* parent,
                             int destructive, int safe) {
  const int count = static_cast<int>(buttons.size());
  const bool hasSafe = safe >= 0 && safe < count;
  // Closing the alert counts as its safe button, else its last (cancel,
  // where there is one).
  const int closed = hasSafe ? safe : std::max(0, count - 1);
  if (m_endingRuns) return closed;
  if (m_alert) return m_alert(title, message, buttons);
  if (!parent && m_firstWin && gtk_widget_get_visible(m_firstWin)) parent = GTK_WINDOW(m_firstWin);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s",
                             title.empty() ? message.c_str() : title.c_str());
  // Window lists and the window manager name the alert by its title.
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  if (!title.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", message.c_str());
  // The safe button comes first, where GTK's dialogs keep Cancel.
  if (hasSafe)
    gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[static_cast<std::size_t>(safe)].c_str(),
                          safe);
  for (int i = 0; i < count; ++i) {
    if (hasSafe && i == safe) continue;
    GtkWidget* button = gtk_dialog_add_button(
        GTK_DIALOG(dialog), buttons[static_cast<std::size_t>(i)].c_str(), static_cast<gint>(i));
    if (i == destructive)
      gtk_style_context_add_class(gtk_widget_get_style_context(button), "destructive-action");
  }
  if (count > 0) {
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), hasSafe ? safe : 0);
    // Return presses the focused button: the focus starts on the default.
    if (GtkWidget* focus =
            gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), hasSafe ? safe : 0))
      gtk_widget_grab_focus(focus);
  }
  gint answer = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  return answer >= 0 && answer < count ? answer : closed;
}

void AppController::Notice(const std::string& title, const std::string& message) {
  if (m_endingRuns) return;
  if (m_alert) {
    m_alert(title, message, {Localized("OK")});
    return;
  }
  if (!m_notice) {
    m_notice = gtk_message_dialog_new(m_firstWin ? GTK_WINDOW(m_firstWin) : nullptr,
                                      GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_OTHER,
                                      GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_window_set_title(GTK_WINDOW(m_notice), title.c_str());
    gtk_dialog_add_button(GTK_DIALOG(m_notice), Localized("OK").c_str(), GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(m_notice), GTK_RESPONSE_OK);
    g_signal_connect(m_notice, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    g_signal_connect(m_notice, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       static_cast<AppController*>(self)->m_notice = nullptr;
                     }),
                     this);
  }
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(m_notice), "%s", message.c_str());
  // A closed window shows it when it opens (OnWindowMapped).
  if (m_firstWin && gtk_widget_get_visible(m_firstWin)) gtk_window_present(GTK_WINDOW(m_notice));
}

void AppController::OpenUrl(const std::string& url) {
  if (m_openUrl) {
    m_openUrl(url);
    return;
  }
  // A hidden window has no X window to name as the browser's parent.
  GtkWindow* parent =
      m_firstWin && gtk_widget_get_realized(m_firstWin) ? GTK_WINDOW(m_firstWin) : nullptr;
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(parent, url.c_str(), GDK_CURRENT_TIME, &error)) {
    g_warning("cannot open %s: %s", url.c_str(), error ? error->message : "");
    if (error) g_error_free(error);
  }
}

// ---- the viewer

std::string AppController::FindViewerProgram() const {
  if (m_viewerProgram) return *m_viewerProgram;
  return lt::app::FindSuiteProgram(kViewerProgram);
}

void AppController::LaunchEnded(bool taken, const std::weak_ptr<InfoBook>& reading) {
  if (m_launchesWaiting > 0 && --m_launchesWaiting == 0) ShowBusy(false);
  if (!taken) {
    Alert(Localized(kNotification), Localized(kViewerDidNotStart), {Localized("OK")});
    return;
  }
  if (auto book = reading.lock()) {
    // The views draw the flag as they find it; the selection stays.
    book->setReadStatus(BoxedFlag::Int(1));
    for (GtkWidget* view : {m_bookTable, m_shelfView})
      if (view) gtk_widget_queue_draw(view);
  }
}

void AppController::ShowBusy(bool busy) {
  GdkWindow* window = m_firstWin && gtk_widget_get_realized(m_firstWin)
                          ? gtk_widget_get_window(m_firstWin)
                          : nullptr;
  if (!window) return;
  GdkCursor* cursor =
      busy ? gdk_cursor_new_from_name(gdk_window_get_display(window), "progress") : nullptr;
  gdk_window_set_cursor(window, cursor);
  if (cursor) g_object_unref(cursor);
}

void AppController::launchViewer(const std::string& target, bool online,
                                 const std::optional<std::string>& param,
                                 const std::shared_ptr<InfoBook>& reading) {
  if (!online && !Readable(target)) {
    Alert(Localized(kNotification), Localized(kUnableToRead), {Localized("OK")});
    return;
  }
  std::string text = param.value_or("");
  if (text.size() > kMaxRequestText) {
    g_warning("launch parameters too long (%zu bytes); the book is not opened", text.size());
    return;
  }
  // Running: the book goes over the bus. Not running: the viewer is started
  // in the background and the book follows once its id is on the bus, while
  // this window goes on with a busy pointer. Neither: the download page. The
  // request is left to the bus connection to write: this program runs on,
  // and its application flushes the connection when it ends. The book is
  // read once the viewer has taken it; a viewer that never takes it is told.
  std::weak_ptr<InfoBook> weak = reading;
  std::weak_ptr<bool> alive = m_alive;
  auto done = [this, weak, alive](bool taken) {
    if (auto a = alive.lock(); a && *a) LaunchEnded(taken, weak);
  };
  if (!lt::app::OpenInApplicationAsync(kViewerAppId, FindViewerProgram(), {target}, text,
                                       m_viewerWaitMs, lt::app::SendWait::Queued, done)) {
    OpenUrl(WebHost() + kDownloadsPage);
    return;
  }
  if (m_launchesWaiting++ == 0) ShowBusy(true);
}

void AppController::readBook() {
  std::shared_ptr<InfoBook> book;
  if (!m_isListMode) {
    for (const auto& b : m_booksInView)
      if (FlagIs(b->isSelected(), 1)) {
        book = b;
        break;
      }
  } else if (m_bookTable) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
    if (gtk_tree_selection_count_selected_rows(selection) == 1) {
      GList* rows = gtk_tree_selection_get_selected_rows(selection, nullptr);
      int index = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(rows->data))[0];
      g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
      if (index >= 0 && static_cast<std::size_t>(index) < m_booksInView.size())
        book = m_booksInView[static_cast<std::size_t>(index)];
    }
  }
  if (!book) return;
  const bool online = !FlagIs(book->isOnline(), 0);
  const std::string target = online ? book->url().value_or("") : book->path().value_or("");
  // Online books open in the viewer, which reads http and https addresses.
  const bool ok = online ? IsWebAddress(target) : Readable(target);
  if (!ok) {
    Alert(Localized(kNotification), Localized(kUnableToRead), {Localized("OK")});
    return;
  }
  launchViewer(target, online, ReadBookParam(*book), book);
}

// ---- requests

void AppController::getUrl(const std::vector<std::string>& items, const std::string& hint) {
  if (m_loading) {
    m_urlsWhileLoading.emplace_back(items, hint);
    return;
  }
  for (const std::string& item : items) {
    m_aeURL = item;
    m_aeParamData = hint.empty() ? std::nullopt : std::optional<std::string>(hint);
    tryOpenURL(m_aeURL, m_aeParamData);
  }
}

void AppController::addSubscription(const std::string& text) {
  auto wanted = ParseSubscriptionText(text);
  if (!wanted || !wanted->subscriptionURL) return;
  for (const auto& s : m_subscriptionList)
    if (s->subscriptionURL() && EqualsIgnoringCase(*s->subscriptionURL(), *wanted->subscriptionURL))
      return;
  m_subscriptionList.push_back(InfoSubscription::initWithPublisherName(
      wanted->publisherName, wanted->subscriptionID, wanted->subscriptionURL));
}

bool AppController::tryOpenURL(const std::string& address,
                               const std::optional<std::string>& param) {
  RequestContext context;
  context.root = m_rootCategory.get();
  context.subscriptions = &m_subscriptionList;
  context.closeBookOption = LibrarySettings::Bool(MLVCloseBookOption);
  for (const RequestAction& action : lt::library::tryOpenURL(address, param, context))
    Carry(action);
  filterBooks();
  return true;
}

lt::library::DownloadQueue* AppController::EnsureQueue() {
  // The start's file checks are left to their slices: the queue reads
  // none of what they set, and a check reads the disk as it is when it
  // runs, so one after a download finds its file; a finished download sets
  // its own book's flags.
  if (!m_downloadDelegate && m_queueFactory) m_downloadDelegate = m_queueFactory();
  if (!m_downloadDelegate) {
    DownloadHost host;
    host.defaultCategory = [this] { return defaultCategory(); };
    host.filterBooks = [this] { RequestFilterBooks(); };
    host.bookAdded = [this](const std::shared_ptr<InfoBook>& b) { bookAdded(b); };
    host.bookChanged = [this](const std::shared_ptr<InfoBook>& b) { bookChanged(b); };
    host.updateDownloadProgress = [this] { RequestDownloadProgress(); };
    host.finaliseDownload = [this](const std::shared_ptr<InfoBook>& book,
                                   const InfoBook::Bytes& b) { finaliseDownload(book, b); };
    host.alert = [this](const std::string& t, const std::string& m,
                        const std::vector<std::string>& b) { return Alert(t, m, b); };
    host.notice = [this](const std::string& t, const std::string& m) { Notice(t, m); };
    host.bringAppFront = [this] { applicationWillBecomeActive(); };
    host.fetchCover = [this](const std::shared_ptr<InfoBook>& book, const std::string& url,
                             bool temporary) {
      // The check's own covers are those its online books' package
      // documents name; its offers' covers are kept for the run.
      if (IsWebAddress(url))
        FetchCover(book, url, temporary ? CoverKind::Temporary : CoverKind::PackageDocument);
    };
    host.subscriptions = [this] { return m_subscriptionList; };
    host.addOpfBook = [this](const std::vector<std::string>& f, const std::string& id,
                             const std::string& publisher) {
      return addOpfBook(f, id, publisher, false);
    };
    m_downloadDelegate = std::make_unique<DownloadDelegate>(std::move(host));
  }
  return m_downloadDelegate.get();
}

DownloadDelegate* AppController::downloadQueue() {
  return dynamic_cast<DownloadDelegate*>(EnsureQueue());
}

void AppController::finaliseDownload(const std::shared_ptr<InfoBook>& book,
                                     const InfoBook::Bytes& buffer) {
  // The download's own book, still in the library.
  InfoCategory* def = defaultCategory();
  if (!def || !def->uuid() || !buffer || !book || book->downloadData() != buffer ||
      !book->isBookBelongsToCategory(*def->uuid()))
    return;
  const std::string path = book->path().value_or("");
  book->setDownloadInProgress(BoxedFlag::Int(0));
  book->setProgressIndicator(nullptr);
  book->setIsFileFound(BoxedFlag::Int(Readable(path) ? 1 : 0));
  Extractor extractor;
  if (Readable(path) && !(extractor.setInOPZFile(path) && extractor.checkTheValidity())) {
    // What the server sent is no book (a web page answering for the
    // package, say): refused as Add Book refuses such a file. The file is
    // this download's own.
    RefuseDownload(book, path);
    return;
  }
  // The package's header and cover, read from the file it was written to.
  if (extractor.setInOPZFile(path)) {
    if (extractor.getThumbnail() && extractor.thumbnailPath()) {
      book->setCoverPath(*extractor.thumbnailPath());
      if (auto cover = lt::io::ReadSmallFile(*extractor.thumbnailPath(), kMaxCoverBytes))
        book->setTempThumbnail(cover);
      book->setUseThumb(2);
      KeepCover(*book);
    }
    if (!extractor.bookID().empty()) book->setBookID(extractor.bookID());
    if (!extractor.m_BookName().empty()) book->setOpfName(extractor.m_BookName());
  }
  if (FlagIs(book->willRead(), 1))
    launchViewer(path, false, ReadBookParam(*book));
  else if (LibrarySettings::Bool(MLVDownloadNotify) && FlagIs(book->isFileFound(), 1))
    ShowReadable({book});
  book->setDownloadData(nullptr);
  bookChanged(book);
}

void AppController::RefuseDownload(const std::shared_ptr<InfoBook>& book, const std::string& path) {
  g_message("%s is not a book package; it is not kept", path.c_str());
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  if (m_notification) m_notification->removeNotificationFor(book);
  if (InfoCategory* def = defaultCategory()) def->removeBookFromLib(book);
  book->setDownloadData(nullptr);
  bookRemoved(book);
  // One alert at a time: refusals while it is up (a server answering every
  // package with a page) are only logged.
  if (m_refusalShown) return;
  m_refusalShown = true;
  std::weak_ptr<bool> alive = m_alive;
  std::string message = Localized(
      "The file downloaded from %@ is not a book that Mac Leafturner can open. It was not added.");
  if (const std::size_t at = message.find("%@"); at != std::string::npos)
    message.replace(at, 2, LoggableAddress(book->url().value_or("")));
  Alert(Localized(kNotification), message, {Localized("OK")});
  if (auto a = alive.lock(); a && *a) m_refusalShown = false;
}

std::shared_ptr<InfoBook> AppController::addOpfBook(const std::vector<std::string>& fields,
                                                    const std::string& subscriptionID,
                                                    const std::string& publisher, bool refresh) {
  InfoCategory* def = defaultCategory();
  if (!def || fields.empty()) return nullptr;
  auto book = InfoBook::initWithCategoryUUID(def->uuid());
  if (!book) return nullptr;
  const std::size_t n = fields.size();
  book->setUrl(fields[0]);
  book->setSubscriptionID(subscriptionID);
  book->setPublisher(publisher);
  if (n > 4)
    book->setTitle(fields[4].empty() ? lt::library::getTitleFromURL(fields[0]) : fields[4]);
  if (n > 2) book->setPublisher(fields[2]);
  if (n > 3) book->setSubscriptionID(fields[3]);
  if (n > 5 && !fields[5].empty()) book->setInfoURL(fields[5]);
  if (n > 6) {
    const std::string cover = TrimSpaces(fields[6]);
    // Only web addresses: a list never makes this program read a local file.
    // The package document's cover, fetched by the check, replaces it.
    if (IsWebAddress(cover)) FetchCover(book, cover, CoverKind::ListColumn);
  }
  book->setReadStatus(BoxedFlag::Int(0));
  book->setIsOnline(BoxedFlag::Int(1));
  book->setDownloadInProgress(BoxedFlag::Int(0));
  book->setXPosition(0.0);
  book->setYPosition(0.0);
  book->setAddDate(LibNow());
  def->addBook(book);
  if (refresh) filterBooks();
  return book;
}

lt::library::DownloadNotification* AppController::notification() {
  if (!m_notification) {
    DownloadNotification::Host host;
    host.downloadBook = [this](const Downloadable& offer) {
      if (DownloadDelegate* queue = downloadQueue()) queue->downloadBook(offer);
    };
    host.downloadInBackground = [this](const std::vector<Downloadable>& offers) {
      if (DownloadDelegate* queue = downloadQueue()) queue->downloadBooksInBackground(offers);
    };
    host.launchViewer = [this](const std::string& target, bool online, const std::string& param,
                               const std::shared_ptr<InfoBook>& book) {
      launchViewer(target, online, param, book);
    };
    host.openUrl = [this](const std::string& url) { OpenUrl(url); };
    host.alert = [this](const std::string& t, const std::string& m,
                        const std::vector<std::string>& b) { return Alert(t, m, b); };
    host.fetchImage = [](const std::string& url, std::function<void(InfoBook::Bytes)> done) {
      FetchImageAsync(url, std::move(done));
    };
    m_notification = std::make_unique<DownloadNotification>(std::move(host));
  }
  return m_notification.get();
}

void AppController::showDownloadList() {
  if (DownloadDelegate* queue = downloadQueue()) queue->showDownloadPanel();
}

void AppController::ShowReadable(const std::vector<std::shared_ptr<InfoBook>>& books) {
  notification()->showReadable(books);
}

void AppController::ShowDownloadable(const std::vector<lt::library::Downloadable>& offers) {
  notification()->showDownloadable(offers);
}

bool AppController::NotificationsFinished() const {
  return !m_notification || m_notification->finishNotify();
}

void AppController::checkBooks() {
  if (m_loading) return;
  DownloadDelegate* queue = downloadQueue();
  if (!queue || m_checkInProgress || !NotificationsFinished() || AnyDownloadRunning()) return;
  m_checkInProgress = true;
  if (m_delayedCheck) g_source_remove(m_delayedCheck);
  if (m_closeNoBook) {
    g_source_remove(m_closeNoBook);
    m_closeNoBook = 0;
  }
  if (queue->displayCheckProgress()) {
    m_delayedCheck = g_timeout_add(
        2500,
        [](gpointer self) -> gboolean {
          auto* me = static_cast<AppController*>(self);
          me->m_delayedCheck = 0;
          me->DelayedCheckBooks();
          return G_SOURCE_REMOVE;
        },
        this);
  } else {
    DelayedCheckBooks();
  }
}

void AppController::DelayedCheckBooks() {
  DownloadDelegate* queue = downloadQueue();
  if (!queue) return;
  queue->checkSubscription();
  if (m_checkMultiThread) g_source_remove(m_checkMultiThread);
  m_checkMultiThread = g_timeout_add(
      2000,
      [](gpointer self) -> gboolean {
        static_cast<AppController*>(self)->CheckThread();
        return G_SOURCE_CONTINUE;
      },
      this);
}

void AppController::CheckThread() {
  DownloadDelegate* queue = downloadQueue();
  if (!queue || !queue->isFinishCheck()) return;
  g_source_remove(m_checkMultiThread);
  m_checkMultiThread = 0;
  if (queue->hasNewBook()) {
    ShowReadable(queue->bookToRead());
    ShowDownloadable(queue->availableBooks());
  } else {
    m_closeNoBook = g_timeout_add(
        5000,
        [](gpointer self) -> gboolean {
          auto* me = static_cast<AppController*>(self);
          me->m_closeNoBook = 0;
          if (!me->m_checkInProgress)
            if (auto* q = me->downloadQueue()) q->delayedCloseChkStatusPanel();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  m_checkInProgress = false;
}

void AppController::DeleteUnpackedCopy(const std::string& bookID) {
  // One path component naming a folder (not a link) right below OPZ/ of an
  // absolute temporary-files folder, without the mark of an open book.
  if (bookID.empty() || bookID == "." || bookID == ".." || bookID.find('/') != std::string::npos ||
      bookID.find('\0') != std::string::npos)
    return;
  const std::string unpacked = UnpackedFolder();
  if (unpacked.empty()) return;
  const std::string folder = unpacked + bookID;
  struct stat st;
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (lt::fs::IsFolderLocked(folder)) return;
  RemoveTree(folder);
}

void AppController::Carry(const RequestAction& action) {
  switch (action.kind) {
    case RequestAction::Kind::AddSubscription:
      m_subscriptionList.push_back(InfoSubscription::initWithPublisherName(
          action.subscription.publisherName, action.subscription.subscriptionID,
          action.subscription.subscriptionURL));
      break;
    case RequestAction::Kind::DeleteUnpackedCopy:
      DeleteUnpackedCopy(action.target);
      break;
    case RequestAction::Kind::LaunchViewer:
      launchViewer(action.target, action.online, action.param);
      break;
    case RequestAction::Kind::ResumeDownload:
      if (auto* queue = EnsureQueue()) {
        BringWindowForward();
        queue->setBringAppFront(true);
        queue->resumeDownloadBook(action.book);
      }
      break;
    case RequestAction::Kind::DownloadBook:
      if (auto* queue = EnsureQueue()) {
        BringWindowForward();
        queue->downloadBookWithURL(action.target, action.param, true);
      }
      break;
    case RequestAction::Kind::AddOnlineBook: {
      InfoCategory* def = defaultCategory();
      if (!def) break;
      auto book = InfoBook::initWithCategoryUUID(def->uuid());
      if (!book) break;
      def->addBook(book);
      book->setUrl(action.target);
      book->setIsOnline(BoxedFlag::Int(1));
      book->setTitle(action.title);
      if (action.thumbnailGiven) {
        book->setIsFileFound(BoxedFlag::Int(1));
        book->setReadStatus(BoxedFlag::Int(1));
        if (!action.cover.empty()) FetchCover(book, action.cover, CoverKind::Thumbnail);
      }
      book->setIsSelected(BoxedFlag::Int(0));
      book->setXPosition(0.0);
      book->setYPosition(0.0);
      book->setWillResume(BoxedFlag::Int(0));
      book->setDownloadInProgress(BoxedFlag::Int(0));
      book->setAddDate(LibNow());
      filterBooks();
      break;
    }
    case RequestAction::Kind::FetchCover:
      FetchCover(action.book, action.cover, CoverKind::Thumbnail);
      break;
  }
}
