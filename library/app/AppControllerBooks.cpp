// The application controller's work on books: the shelf view, the add-book
// panel and adding a book from a file or an address, removing books from a
// shelf or the library, the property panel, the download commands and the
// progress shown for downloads.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "library/CoverPicture.h"
#include "library/Extractor.h"
#include "library/LTLibraryDataManager.h"
#include "library/SimpleOPFParser.h"
#include "library/app/AppController.h"
#include "library/app/BookProperty.h"
#include "library/app/ContextMenu.h"
#include "library/app/LibrarySettings.h"
#include "library/app/MessagePack.h"
#include "library/app/ShelfLayout.h"
#include "library/app/StretchView.h"
#include "library/app/TextMenus.h"
#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "platform/MainThread.h"
#include "platform/threads/OffThread.h"

namespace fs = std::filesystem;
using namespace lt::library;

namespace {

constexpr const char* kNotification = "Notification";
constexpr const char* kNoSuchBook = "Pagefold does not exist. Please select again.";
constexpr const char* kAlreadyThere = "The selected book already exists in the library.";
constexpr const char* kNotABook =
    "The selected file is not a book that Mac Leafturner can open (a book package \".opz\" or "
    "a book document \".opf\"). It was not added.";
enum { kResponseAdd = 1, kResponseBrowse = 2 };

bool FlagIs(const InfoBook::Flag& flag, int value) { return flag && flag->value == value; }

bool Readable(const std::string& path) {
  return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

// Trims spaces, tabs and line ends from both ends.
std::string TrimText(const std::string& text) {
  const char* ws = " \t\r\n";
  const std::size_t a = text.find_first_not_of(ws);
  if (a == std::string::npos) return "";
  return text.substr(a, text.find_last_not_of(ws) - a + 1);
}

// "~" expanded, made absolute, "." and ".." resolved.
std::string StandardizedPath(const std::string& text) {
  std::string path = text;
  if (path == "~" || path.rfind("~/", 0) == 0) path = g_get_home_dir() + path.substr(1);
  fs::path p(path);
  if (p.is_relative()) {
    std::error_code ec;
    p = fs::current_path(ec) / p;
  }
  std::string out = p.lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::string Extension(const std::string& text) {
  const std::size_t slash = text.rfind('/');
  const std::size_t dot = text.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return text.substr(dot + 1);
}

// A cover path of a package document: relative, without "..".
bool SafeRelative(const std::string& cover) {
  if (cover.empty() || cover[0] == '/') return false;
  for (const auto& part : fs::path(cover))
    if (part == "..") return false;
  return true;
}

// The title a local package file gives its book: the name up to its first
// "@", else up to the first "." followed by the extension.
std::optional<std::string> TitleFromFileName(const std::string& fileName,
                                             const std::string& extension) {
  if (const std::size_t at = fileName.find('@'); at != std::string::npos)
    return fileName.substr(0, at);
  if (const std::size_t dot = fileName.find("." + extension); dot != std::string::npos)
    return fileName.substr(0, dot);
  return std::nullopt;
}

// Whether a local file is a book: a package whose header is a book
// package's, or a package document (an XML text).
bool IsBookFile(const std::string& path, const std::string& extension) {
  if (EqualsIgnoringCase(extension, "opz")) {
    Extractor extractor;
    return extractor.setInOPZFile(path) && extractor.checkTheValidity();
  }
  if (!EqualsIgnoringCase(extension, "opf")) return false;
  COpzFork file;
  char head[256];
  if (!file.Open(path) || file.GetLength() <= 0) return false;
  const std::int64_t count = std::min<std::int64_t>(file.GetLength(), sizeof head);
  if (!file.ReadAt(0, head, count)) return false;
  std::string_view text(head, static_cast<std::size_t>(count));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && text[first] == '<';
}

// The header facts and cover of a package file, or the title of a package
// document.
struct PackageFacts {
  std::string bookID, opfName, title;
  std::optional<std::string> coverPath;
  InfoBook::Bytes cover;
};

PackageFacts ReadPackageFacts(const std::string& path) {
  PackageFacts facts;
  if (EqualsIgnoringCase(Extension(path), "opf")) {
    facts.title = SimpleOPFParser::GetTitle(path);
    return facts;
  }
  Extractor extractor;
  if (!extractor.setInOPZFile(path)) return facts;
  // Only a cover picture within the limits is taken.
  if (extractor.getThumbnail() && extractor.thumbnailPath()) {
    InfoBook::Bytes cover = lt::io::ReadSmallFile(*extractor.thumbnailPath(), kMaxCoverBytes);
    if (cover && IsCoverPicture(*cover)) {
      facts.coverPath = *extractor.thumbnailPath();
      facts.cover = std::move(cover);
    }
  }
  facts.bookID = extractor.bookID();
  facts.opfName = extractor.m_BookName();
  return facts;
}

}  // namespace

// ---- packages read beside the window

// Shared by the controller and the workers reading packages: how many wait
// or read still, and what the finished ones gave, to apply on the main
// thread in the order they finished.
struct AppController::PackageInspections {
  std::mutex mutex;
  std::condition_variable finished;
  int pending = 0;
  std::vector<std::function<void()>> ready;
};

// Reads an added package's facts off the main thread (a package may be
// large, and its cover is inflated), so that the window keeps answering.
// The readings share the few workers of lt::threads (at most kMaxWorkers at
// once, in the order the packages were added), however many packages come
// at once. What they read is given to the book on the main thread, at the
// next turn of the main loop or at a quit, whichever comes first.
void AppController::InspectAddedPackage(const std::string& path,
                                        const std::shared_ptr<InfoBook>& book,
                                        const std::optional<std::string>& title) {
  if (!m_inspections) m_inspections = std::make_shared<PackageInspections>();
  std::shared_ptr<PackageInspections> state = m_inspections;
  std::weak_ptr<bool> alive = m_alive;
  auto work = [this, path, book, title, state, alive, hook = m_inspectionHook] {
    std::shared_ptr<const PackageFacts> facts;
    // A controller gone meanwhile takes nothing: its waiting readings end unread.
    if (!alive.expired()) {
      if (hook) hook(path);
      facts = std::make_shared<const PackageFacts>(ReadPackageFacts(path));
    }
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      if (facts)
        state->ready.push_back([this, book, title, facts] {
          const PackageFacts& f = *facts;
          if (f.coverPath) book->setCoverPath(*f.coverPath);
          if (f.cover) book->setTempThumbnail(f.cover);
          if (!f.bookID.empty()) book->setBookID(f.bookID);
          if (!f.opfName.empty()) book->setOpfName(f.opfName);
          KeepCover(*book);
          if (!title && !f.title.empty())
            book->setTitle(f.title);
          else if (!title && book->opfName())
            book->setTitle(*book->opfName());
          filterBooks();
        });
      --state->pending;
    }
    state->finished.notify_all();
    if (facts)
      lt::RunOnMain([this, alive] {
        if (auto a = alive.lock(); a && *a) ApplyInspectedPackages();
      });
  };
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    ++state->pending;
  }
  lt::threads::StartOffMainThread(std::move(work), nullptr);
}

void AppController::ApplyInspectedPackages() {
  if (!m_inspections) return;
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard<std::mutex> lock(m_inspections->mutex);
    ready.swap(m_inspections->ready);
  }
  for (auto& apply : ready) apply();
}

void AppController::FinishPackageInspections() {
  if (!m_inspections) return;
  {
    std::unique_lock<std::mutex> lock(m_inspections->mutex);
    if (!m_inspections->finished.wait_for(lock, std::chrono::milliseconds(kInspectionWaitAtQuitMs),
                                          [&] { return m_inspections->pending == 0; }))
      g_warning("%d book package(s) still being read are saved without their covers",
                m_inspections->pending);
  }
  ApplyInspectedPackages();
}

// ---- the shelf view

void AppController::BuildShelfView() {
  StretchView::Host host;
  host.readBook = [this] { readBook(); };
  host.removeBook = [this] { removeBook(); };
  host.openPropertyPanel = [this] { openPropertyPanel(); };
  host.cancelDownloadBook = [this] { cancelDownloadBook(); };
  host.resumeDownloadBook = [this] { resumeDownloadBook(); };
  host.selectAllBooks = [this] { selectAllBooks(); };
  host.showShelf = [this] { showShelf(); };
  host.showList = [this] { showList(); };
  host.orderBy = [this](GtkWidget* item) { contextOrderBy(item); };
  host.receivedBytes = [this](const InfoBook& book) { return ReceivedBytes(book); };
  // The view has set the book's flag already: the table only follows.
  auto row = [this](int r, bool on) {
    // Until it follows the shown books (ViewsFollowSoon), the view's row
    // is that of its own list: its book's row is looked up.
    if (m_shelfViewMoved && m_stretchView && r >= 0 &&
        static_cast<std::size_t>(r) < m_stretchView->booksInView().size())
      r = static_cast<int>(RowOf(m_stretchView->booksInView()[static_cast<std::size_t>(r)].get()));
    if (!m_bookTable || r < 0) return;
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable));
    GtkTreePath* path = gtk_tree_path_new_from_indices(r, -1);
    m_fillingTable = true;
    if (on)
      gtk_tree_selection_select_path(selection, path);
    else
      gtk_tree_selection_unselect_path(selection, path);
    m_fillingTable = false;
    gtk_tree_path_free(path);
    validateItems();
  };
  host.selectBookInRow = [row](int r) { row(r, true); };
  host.deselectBookInRow = [row](int r) { row(r, false); };
  m_stretchView = std::make_unique<StretchView>(std::move(host));
  m_shelfView = m_stretchView->widget();
  GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_container_add(GTK_CONTAINER(scroll), m_shelfView);
  gtk_stack_add_named(GTK_STACK(m_stack), scroll, "shelf");
}

AppController::BookList AppController::SelectedBooks() const {
  BookList selected;
  if (!m_isListMode) {
    for (const auto& b : m_booksInView)
      if (FlagIs(b->isSelected(), 1)) selected.push_back(b);
    return selected;
  }
  if (!m_bookTable) return selected;
  GList* rows = gtk_tree_selection_get_selected_rows(
      gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable)), nullptr);
  for (GList* l = rows; l; l = l->next) {
    const int index = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(l->data))[0];
    if (index >= 0 && static_cast<std::size_t>(index) < m_booksInView.size())
      selected.push_back(m_booksInView[static_cast<std::size_t>(index)]);
  }
  g_list_free_full(rows, reinterpret_cast<GDestroyNotify>(gtk_tree_path_free));
  return selected;
}

void AppController::selectAllBooks() {
  for (const auto& b : m_booksInView) b->setIsSelected(BoxedFlag::Int(1));
  if (m_bookTable)
    gtk_tree_selection_select_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(m_bookTable)));
  if (m_stretchView) m_stretchView->setImageForBooks(m_booksInView);
}

void AppController::KeepCover(InfoBook& book) {
  const std::string cover = book.coverPath().value_or("");
  if (cover.empty() || !book.uuid() || LTLibraryDataManager::IsKeptCover(cover)) return;
  if (auto kept = LTLibraryDataManager::KeepCover(*book.uuid(), cover)) book.setCoverPath(*kept);
}

// ---- the add-book panel

void AppController::BuildAddBookPanel() {
  if (m_addBookPanel) return;
  m_addBookPanel = gtk_dialog_new_with_buttons(
      Localized("Add Book").c_str(), m_firstWin ? GTK_WINDOW(m_firstWin) : nullptr,
      GtkDialogFlags(GTK_DIALOG_MODAL), Localized("Browse...").c_str(), kResponseBrowse,
      Localized("Cancel").c_str(), GTK_RESPONSE_CANCEL, Localized("Add").c_str(), kResponseAdd,
      nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(m_addBookPanel), kResponseAdd);
  // Closing the panel hides it; it is made once.
  g_signal_connect(m_addBookPanel, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
  GtkWidget* grid = gtk_grid_new();
  g_object_set(grid, "margin", 10, "row-spacing", 6, "column-spacing", 8, nullptr);
  m_newBookURL = GTK_ENTRY(gtk_entry_new());
  m_newBookTitle = GTK_ENTRY(gtk_entry_new());
  for (GtkEntry* field : {m_newBookURL, m_newBookTitle}) OfferCopyPasteCut(GTK_WIDGET(field));
  gtk_entry_set_activates_default(m_newBookURL, TRUE);
  gtk_entry_set_activates_default(m_newBookTitle, TRUE);
  gtk_widget_set_hexpand(GTK_WIDGET(m_newBookURL), TRUE);
  gtk_widget_set_size_request(GTK_WIDGET(m_newBookURL), 360, -1);
  GtkWidget* urlLabel = gtk_label_new(Localized("URL").c_str());
  GtkWidget* titleLabel = gtk_label_new(Localized("Title").c_str());
  gtk_label_set_xalign(GTK_LABEL(urlLabel), 1);
  gtk_label_set_xalign(GTK_LABEL(titleLabel), 1);
  gtk_grid_attach(GTK_GRID(grid), urlLabel, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), GTK_WIDGET(m_newBookURL), 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), titleLabel, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), GTK_WIDGET(m_newBookTitle), 1, 1, 1, 1);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(m_addBookPanel))), grid);
  gtk_widget_show_all(grid);
}

void AppController::openAddBookPanel() {
  if (m_endingRuns || m_loading) return;
  BuildAddBookPanel();
  gtk_entry_set_text(m_newBookURL, "");
  gtk_entry_set_text(m_newBookTitle, "");
  gtk_widget_grab_focus(GTK_WIDGET(m_newBookURL));
  m_addBookOpen = true;
  // The panel runs until one of its buttons closes it; an alert over it or
  // the file chooser leaves it open.
  while (!m_endingRuns && m_addBookOpen && m_addBookPanel) {
    const gint response = gtk_dialog_run(GTK_DIALOG(m_addBookPanel));
    if (response == kResponseAdd)
      addBook();
    else if (response == kResponseBrowse)
      openAddBookBrowser();
    else
      addBookCancel();
  }
}

void AppController::openAddBookBrowser() {
  BuildAddBookPanel();
  GtkWidget* chooser = gtk_file_chooser_dialog_new(
      Localized("Open").c_str(), GTK_WINDOW(m_addBookPanel), GTK_FILE_CHOOSER_ACTION_OPEN,
      Localized("Cancel").c_str(), GTK_RESPONSE_CANCEL, Localized("Open").c_str(),
      GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, "opf, opz");
  for (const char* pattern : {"*.opf", "*.opz", "*.OPF", "*.OPZ"})
    gtk_file_filter_add_pattern(filter, pattern);
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), filter);
  if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
      gtk_entry_set_text(m_newBookURL, file);
      g_free(file);
    }
  }
  gtk_widget_destroy(chooser);
}

void AppController::CloseAddBookPanel() {
  if (!m_addBookPanel) return;
  gtk_entry_set_text(m_newBookURL, "");
  gtk_entry_set_text(m_newBookTitle, "");
  m_addBookOpen = false;
  gtk_widget_hide(m_addBookPanel);
}

void AppController::addBookCancel() { CloseAddBookPanel(); }

void AppController::addBook() {
  BuildAddBookPanel();
  InfoCategory* def = defaultCategory();
  if (!def) return;
  std::string text = TrimText(gtk_entry_get_text(m_newBookURL));
  if (!text.empty() && text.back() == '/') text.pop_back();
  if (text.empty()) return;
  const bool online = isOnlineBook(text);
  const std::string extension = Extension(text);
  const bool isOPZ = EqualsIgnoringCase(extension, "opz");
  const std::string standardized = online ? std::string() : StandardizedPath(text);
  const BookList all = m_rootCategory ? m_rootCategory->getAllBook() : BookList{};

  if (!online) {
    struct stat st;
    if (::stat(standardized.c_str(), &st) != 0) {
      Alert(Localized(kNotification), Localized(kNoSuchBook), {Localized("OK")});
      return;
    }
    // Paths name files byte for byte: "Case.opz" and "case.opz" are two.
    for (const auto& b : all)
      if (b->path() && *b->path() == standardized) {
        Alert(Localized(kNotification), Localized(kAlreadyThere), {Localized("OK")});
        return;
      }
    // A file the viewer could not open is refused here, not added to be
    // found wanting at the first read.
    if (Readable(standardized) && !IsBookFile(standardized, extension)) {
      Alert(Localized(kNotification), Localized(kNotABook), {Localized("OK")});
      return;
    }
  } else {
    for (const auto& b : all)
      if (b->url() && EqualsIgnoringCase(*b->url(), text)) {
        Alert(Localized(kNotification), Localized(kAlreadyThere), {Localized("OK")});
        return;
      }
    if (isOPZ) {
      // The queue makes the book once the server answers.
      if (DownloadQueue* queue = EnsureQueue())
        queue->downloadBookWithURL(text, std::nullopt, false);
      CloseAddBookPanel();
      return;
    }
  }

  auto book = InfoBook::initWithCategoryUUID(def->uuid());
  if (!book) return;
  def->addBook(book);
  const std::string typedTitle = TrimText(gtk_entry_get_text(m_newBookTitle));
  book->setTitle(typedTitle);
  if (online && EqualsIgnoringCase(extension, "opf")) {
    book->setIsOnline(BoxedFlag::Int(1));
    // Without a typed title the document's name stands for it.
    if (typedTitle.empty())
      if (auto name = getTitleFromURL(text)) book->setTitle(*name);
    std::string cover = SimpleOPFParser::GetCoverThumbnail(text, true);
    std::replace(cover.begin(), cover.end(), '\\', '/');
    if (!cover.empty()) {
      // Resolved against the document's address like a link; web addresses only.
      gchar* resolved =
          g_uri_resolve_relative(text.c_str(), cover.c_str(), G_URI_FLAGS_NONE, nullptr);
      if (resolved && IsWebAddress(resolved)) FetchCover(book, resolved, CoverKind::Thumbnail);
      g_free(resolved);
    }
  } else if (online) {
    book->setIsOnline(BoxedFlag::Int(0));
  } else if (!Readable(standardized)) {
    book->setIsFileFound(BoxedFlag::Int(0));
    book->setIsOnline(BoxedFlag::Int(0));
  } else {
    book->setIsFileFound(BoxedFlag::Int(1));
    book->setPath(standardized);
    struct stat st;
    if (::stat(standardized.c_str(), &st) == 0)
      book->setSize(static_cast<std::int64_t>(st.st_size));
    if (!isOPZ) {
      std::string cover = SimpleOPFParser::GetCoverThumbnail(standardized, false);
      std::replace(cover.begin(), cover.end(), '\\', '/');
      // Only a picture inside the document's own folder.
      if (SafeRelative(cover)) {
        const std::string file = fs::path(standardized).parent_path().string() + "/" + cover;
        if (Readable(file))
          LTLibraryDataManager::SetThumbnail(*book, lt::io::ReadSmallFile(file, kMaxCoverBytes));
      }
      // Without a typed title the document's own title is shown once read.
      if (typedTitle.empty()) InspectAddedPackage(standardized, book, std::nullopt);
    } else {
      const std::string fileName = fs::path(standardized).filename().string();
      book->setFileName(fileName);
      // The title is shown: a name in another encoding than UTF-8 reads
      // as the system encoding does.
      const std::optional<std::string> title = TitleFromFileName(fileName, extension);
      if (title) book->setTitle(lt::text::EncodeSystem(lt::text::DecodeSystem(*title)));
      // The cover and the header's facts follow when the package is read.
      InspectAddedPackage(standardized, book, title);
    }
    book->setIsOnline(BoxedFlag::Int(0));
  }
  book->setUrl(text);
  book->setIsSelected(BoxedFlag::Int(0));
  book->setReadStatus(BoxedFlag::Int(0));
  book->setXPosition(0.0);
  book->setYPosition(0.0);
  book->setAddDate(LibNow());
  CloseAddBookPanel();
  m_orderBy = "addDate";
  m_ascendOption = false;
  m_compareMethod = "compare:";
  filterBooks();
}

// ---- removing

bool AppController::DefaultShelfShown() const {
  InfoCategory* def = defaultCategory();
  const auto shown = selectedShelf();
  return !shown || !def || def->uuid() == shown;
}

void AppController::removeBookFromShelf() {
  const auto shown = selectedShelf();
  InfoCategory* shelf =
      shown && m_rootCategory ? m_rootCategory->searchCategoryWithID(*shown) : nullptr;
  const BookList selected = SelectedBooks();
  if (!shelf || selected.empty()) return;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) shelf->removeBook(*it);
  filterBooks();
}

void AppController::removeBook() {
  if (!DefaultShelfShown()) {
    removeBookFromShelf();
    return;
  }
  InfoCategory* def = defaultCategory();
  const BookList selected = SelectedBooks();
  if (!def || selected.empty()) return;
  // Return, Escape and closing cancel: a file is deleted only by a click
  // (or a deliberate key) on the destructive button, twice.
  const int choice = AskDestructive(
      Localized("Deleting Pagefold(s)"),
      Localized("Do you want to permanently delete the selected Pagefold(s) from the computer or "
                "only remove the selected Pagefold(s) from Leafturner Library (LTL) but still "
                "keep them on the computer?"),
      {Localized("Permanently Delete"), Localized("Remove From LTL"), Localized("Cancel")}, 0, 2);
  if (choice != 0 && choice != 1) return;
  const bool deleting = choice == 0;
  if (deleting &&
      AskDestructive(Localized("Permanently Delete Pagefold(s)"),
                     Localized("Are you sure you want to permanently delete the selected "
                               "Pagefold(s) from the computer?\n\nThis action cannot be undone."),
                     {Localized("Yes"), Localized("Cancel")}, 0, 1) != 0) {
    filterBooks();
    return;
  }
  // The files the removal leaves, and whether all of them lie in the
  // download folder, which the closing message names.
  std::string folder = LibrarySettings::Text(MLVDownloadPath);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  bool anyFile = false, allDownloaded = true;
  for (const auto& book : selected) {
    if (!book->path() || book->path()->empty()) continue;
    anyFile = true;
    if (folder.size() <= 1 || !book->path()->starts_with(folder)) allDownloaded = false;
  }
  // A file that a book staying in the library points to as well is kept,
  // whatever path names it (a linked folder, a link to the file): files
  // are told apart by device and inode.
  std::set<std::pair<dev_t, ino_t>> stayingFiles;
  if (deleting) {
    const std::set<const InfoBook*> going = [&] {
      std::set<const InfoBook*> out;
      for (const auto& b : selected) out.insert(b.get());
      return out;
    }();
    for (const auto& b : def->getAllBook()) {
      struct stat st;
      if (!going.count(b.get()) && b->path() && ::stat(b->path()->c_str(), &st) == 0)
        stayingFiles.emplace(st.st_dev, st.st_ino);
    }
  }
  for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
    const auto& book = *it;
    if (FlagIs(book->downloadInProgress(), 1))
      if (DownloadDelegate* queue = downloadQueue()) queue->cancelDownloadBook(book);
    if (m_notification) m_notification->removeNotificationFor(book);
    if (deleting && book->path()) {
      // Only the book's own regular file: never a link's target or a folder.
      struct stat st;
      const std::string& path = *book->path();
      if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          !stayingFiles.count({st.st_dev, st.st_ino}) && ::unlink(path.c_str()) != 0)
        g_warning("book file %s cannot be deleted", path.c_str());
    }
    def->removeBookFromLib(book);
    LTLibraryDataManager::ForgetCovers(*book);
  }
  if (!deleting) {
    std::string message;
    if (anyFile && allDownloaded) {
      message = Localized(
          "Selected Pagefold(s) have been removed from Leafturner Library.\n\nYou can find "
          "the Pagefolds in Offline Viewing Mode at:\n%@");
      if (const std::size_t at = message.find("%@"); at != std::string::npos)
        message.replace(at, 2, LibrarySettings::Text(MLVDownloadPath));
    } else if (anyFile) {
      // Books added from other folders were never moved: their files stay
      // where they were added from.
      message = Localized(
          "Selected Pagefold(s) have been removed from Leafturner Library.\n\nTheir files stay "
          "on the computer where they were.");
    } else {
      message = Localized("Selected Pagefold(s) have been removed from Leafturner Library.");
    }
    Alert(Localized("Remove from Leafturner Library"), message, {Localized("OK")});
  }
  filterBooks();
}

// ---- properties

BookProperty* AppController::bookProperty() {
  if (!m_bookProperty) m_bookProperty = std::make_unique<BookProperty>();
  return m_bookProperty.get();
}

void AppController::openPropertyPanel() {
  const BookList selected = SelectedBooks();
  if (selected.empty() || (m_isListMode && selected.size() != 1)) return;
  if (m_propertyRunner) {
    m_propertyRunner(*selected.front());
    return;
  }
  bookProperty()->displayPropertyPanel(*selected.front(),
                                       m_firstWin ? GTK_WINDOW(m_firstWin) : nullptr);
}

// ---- downloads

void AppController::cancelDownloadBook() {
  const BookList selected = SelectedBooks();
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    if (FlagIs((*it)->downloadInProgress(), 1))
      if (DownloadDelegate* queue = downloadQueue()) queue->cancelDownloadBook(*it);
  if (m_isListMode)
    RefillTable();
  else if (m_stretchView)
    m_stretchView->setImageForBooks(m_booksInView);
}

void AppController::resumeDownloadBook() {
  for (const auto& book : SelectedBooks())
    if (FlagIs(book->willResume(), 1))
      if (DownloadQueue* queue = EnsureQueue()) queue->resumeDownloadBook(book);
}

long long AppController::ReceivedBytes(const InfoBook& book) const {
  const auto* queue = dynamic_cast<const DownloadDelegate*>(m_downloadDelegate.get());
  return queue ? queue->progressOf(book).first : -1;
}

void AppController::updateDownloadProgress() {
  // The table redraws the rows of running downloads, one by one.
  GtkTreeModel* model = m_isListMode && m_bookStore ? GTK_TREE_MODEL(m_bookStore) : nullptr;
  for (std::size_t i = 0; model && i < m_booksInView.size(); ++i) {
    const InfoBook& book = *m_booksInView[i];
    if (!FlagIs(book.downloadInProgress(), 1) || ReceivedBytes(book) <= 0) continue;
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, static_cast<gint>(i))) continue;
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<gint>(i), -1);
    gtk_tree_model_row_changed(model, path, &iter);
    gtk_tree_path_free(path);
  }
  if (!m_isListMode && m_stretchView) m_stretchView->updateDownloadProgress();
}

void AppController::RequestDownloadProgress() {
  if (m_progressSource) return;
  m_progressSource = g_timeout_add(
      kProgressMs,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<AppController*>(self);
        me->m_progressSource = 0;
        me->updateDownloadProgress();
        return G_SOURCE_REMOVE;
      },
      this);
}

void AppController::RequestFilterBooks() {
  if (m_refillSource) return;
  // The first change after a quiet time shows at once; later ones wait for
  // the interval since the last refill.
  const gint64 since = (g_get_monotonic_time() - m_lastRefillUs) / 1000;
  const gint64 wait = std::clamp<gint64>(kDownloadRefillMs - since, 0, kDownloadRefillMs);
  m_refillSource = g_timeout_add(
      static_cast<guint>(wait),
      [](gpointer self) -> gboolean {
        auto* me = static_cast<AppController*>(self);
        me->m_refillSource = 0;
        me->m_lastRefillUs = g_get_monotonic_time();
        me->filterBooks();
        return G_SOURCE_REMOVE;
      },
      this);
}
