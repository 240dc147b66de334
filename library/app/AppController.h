// The library manager's application controller: owns the library (root
// shelf, default shelf, subscriptions) for the whole run, builds the library
// window, restores and saves the settings, saves the library after a change
// (looked at every 180 s; written on a worker) and at quit,
// starts the viewer with a book and acts on the requests and reports that
// reach the program over the session bus. Everything runs on the main thread
// but the reading of added packages, whose results the main thread applies.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "library/InfoBook.h"
#include "library/InfoCategory.h"
#include "library/InfoSubscription.h"
#include "library/app/BookListRules.h"
#include "library/app/DownloadDelegate.h"
#include "library/app/DownloadNotification.h"
#include "library/app/DownloadQueue.h"
#include "library/app/ImageFetch.h"
#include "library/app/LibraryRequest.h"
#include "library/app/ToolbarSet.h"

namespace lt::library {
class StretchView;
class BookProperty;
class ContextMenu;
}  // namespace lt::library

namespace lt::library {

inline constexpr const char* kLibraryAppId = "com.quillmark.macltlib";
inline constexpr const char* kViewerAppId = "com.quillmark.macleafturner";
inline constexpr const char* kViewerProgram = "leafturner";
// The maker's web site; $LT_LIBRARY_HOST replaces it (without a final "/").
std::string WebHost();

// The autostart entry of the login item.
std::string LoginItemPath();
// The Exec= value starting program (quoted as desktop entries require),
// with --hidden when hide; none for a path a desktop entry cannot hold.
std::optional<std::string> LoginItemExec(const std::string& program, bool hide);

}  // namespace lt::library

class PreferenceController;
struct LibrarySnapshot;
struct LibraryData;
struct LibraryLoadReport;
class LibrarySnapshotTaker;

class AppController {
 public:
  using BookList = InfoCategory::BookList;
  using SubscriptionList = std::vector<std::shared_ptr<InfoSubscription>>;
  // Shows a message with buttons (the default is the first, or the safe one
  // of a destructive question); returns the index of the button chosen.
  using AlertHandler = std::function<int(const std::string& title, const std::string& message,
                                         const std::vector<std::string>& buttons)>;
  using UrlOpener = std::function<void(const std::string& url)>;
  using QueueFactory = std::function<std::unique_ptr<lt::library::DownloadQueue>()>;

  static constexpr unsigned kSaveIntervalSeconds = 180;
  // How long a quit waits for the packages still waiting to be read or being
  // read (books just added), so that their covers and facts are saved with
  // them.
  static constexpr int kInspectionWaitAtQuitMs = 5000;

  // init: the empty lists and the two repeating timers.
  explicit AppController(GtkApplication* app);
  ~AppController();
  AppController(const AppController&) = delete;
  AppController& operator=(const AppController&) = delete;

  // Start-up: builds the window (not shown), restores the settings, loads
  // the library and fills the views. A library file larger than
  // kLoadInPlaceBytes is read on a worker, so that the window shows and
  // answers meanwhile: until it is read (libraryLoading), the window's
  // library and toolbar take no input and books handed to the program wait.
  void awakeFromNib();
  static constexpr std::size_t kLoadInPlaceBytes = std::size_t{2} << 20;
  // The book table's rows made at once when it is filled anew; the rest
  // come a slice a turn.
  static constexpr std::size_t kFirstTableRows = 1000;
  bool libraryLoading() const { return m_loading; }

  // Application and window.
  GtkWidget* firstWin() const { return m_firstWin; }
  void applicationWillBecomeActive();
  // Saves and answers whether to quit now. When the save fails the user
  // chooses between trying again, quitting without saving and staying;
  // not interactive (ended from outside), the failure is only logged.
  bool applicationShouldTerminate(bool interactive = true);
  // For a quit: ends every modal run (panels, choosers, alerts answered as
  // closed), so that the main loop can end; alerts asked for afterwards
  // answer their last button without showing.
  void endModalRuns();
  bool windowShouldClose(GtkWidget* window);

  // Saving and restoring. The periodic save returns at once: it takes its
  // snapshot a slice a turn and writes it on a worker.
  void saveChangePeriodical();
  // Whether a periodic save is still making or writing its snapshot.
  bool saveUnderWay() const { return m_saveIdle || m_saveWriting; }
  void saveCategoryState(InfoCategory* category);
  void loadCategoryState(InfoCategory* category);
  // Repairs interrupted downloads at once; checks the books' files and
  // loads their covers at once for the books shown now that may get a
  // cover, and for the others a slice at a time once the window is up.
  void handleBooksStatus();
  void deleteAllFiles();
  void registerLoginItem(bool doRegister, bool hide);
  // Moves the books that lie in oldFolder into the current "DownloadPath";
  // answers how many of them could not be moved.
  std::size_t updateDownloadPath(const std::string& oldFolder);
  void updateChkInterval();

  void orderFrontAboutPanel();
  void tryCloseAboutPanel();
  GtkWidget* aboutPanel() const { return m_aboutPanel; }
  void showHelp();
  // The preferences window, made on first use.
  void showPreferencePanel();
  PreferenceController* preferenceController() const { return m_preferenceController.get(); }
  // Shows a message with buttons over parent (else the library window) and
  // answers the index of the button chosen; the alert hook answers instead
  // when one is set.
  int Alert(const std::string& title, const std::string& message,
            const std::vector<std::string>& buttons, GtkWindow* parent = nullptr);
  // A question whose answer destroys something (files, shelves): the button
  // at safe is the default, the answer to Escape and to closing, and sits
  // where GTK puts a dialog's Cancel (first); the button at destructive is
  // marked as such and is never the default. Answers as Alert does.
  int AskDestructive(const std::string& title, const std::string& message,
                     const std::vector<std::string>& buttons, int destructive, int safe,
                     GtkWindow* parent = nullptr);
  // Tells of work the user did not start (a subscription check) and waits
  // for nothing: the message is not modal, comes up over the library window
  // (with it, raised, when the window is closed now), and a later one
  // replaces the text of one still up rather than stacking. The alert hook
  // answers instead when one is set.
  void Notice(const std::string& title, const std::string& message);
  GtkWidget* notice() const { return m_notice; }

  // Viewer launch and requests.
  // Hands the target to the viewer, starting it when it does not run;
  // reading, when given, is marked read once the viewer has taken it.
  void launchViewer(const std::string& target, bool online, const std::optional<std::string>& param,
                    const std::shared_ptr<InfoBook>& reading = nullptr);
  // How long a started viewer is given to take the book.
  static constexpr int kViewerWaitMs = 120000;
  void setViewerWaitMs(int ms) { m_viewerWaitMs = ms; }
  void readBook();
  // The open request of the bus: each item with the hint as its parameters.
  void getUrl(const std::vector<std::string>& items, const std::string& hint);
  bool tryOpenURL(const std::string& address, const std::optional<std::string>& param);
  void addSubscription(const std::string& text);

  // Downloads and subscriptions: the end of a download (its book and marker
  // buffer), an online book found by the check, the check itself (by its
  // timer or the user) and the refresh of the progress bars.
  void finaliseDownload(const std::shared_ptr<InfoBook>& book, const InfoBook::Bytes& buffer);
  // refresh: filterBooks at the end (the check refreshes once for all).
  std::shared_ptr<InfoBook> addOpfBook(const std::vector<std::string>& fields,
                                       const std::string& subscriptionID,
                                       const std::string& publisher, bool refresh = true);
  void checkBooks();
  bool checkInProgress() const { return m_checkInProgress; }
  void updateDownloadProgress();
  // Downloads change the books often (every answer, every end): the book
  // list follows them at most every kDownloadRefillMs, and the progress
  // bars and cells every kProgressMs.
  static constexpr int kDownloadRefillMs = 300;
  static constexpr int kProgressMs = 250;
  void RequestFilterBooks();
  // How many times the book list was filled from its shelf.
  int listFills() const { return m_listFills; }
  void RequestDownloadProgress();
  // The bytes the book's running download has written, or -1 when none
  // runs for it.
  long long ReceivedBytes(const InfoBook& book) const;
  // The download delegate, made on first use (none when a queue factory
  // gives a queue of another kind).
  lt::library::DownloadDelegate* downloadQueue();
  // The panels that announce new books, made on first use.
  lt::library::DownloadNotification* notification();
  // The action of the Book menu's "Download List..." item: the panel of the
  // last check's offers.
  void showDownloadList();

  // The book list of the selected shelf, sorted.
  void filterBooks();
  // The shown books and the views follow one book, by the rows it touches
  // (a download's book in a large library, many times a second): added to
  // a shelf, changed (a changed sort value moves its row), or taken out.
  // The rows stay those filterBooks would give; a title search's result
  // stays one.
  void bookAdded(const std::shared_ptr<InfoBook>& book);
  void bookChanged(const std::shared_ptr<InfoBook>& book);
  void bookRemoved(const std::shared_ptr<InfoBook>& book);
  // The title search of a search field (the toolbar's or the search panel's).
  void searchBook(GtkEntry* sender);
  // The search panel, for a toolbar too narrow for its search field.
  void displaySearchPanel();
  GtkWidget* searchPanel() const { return m_searchPanel; }
  GtkWidget* searchPanelField() const { return m_searchField2; }
  // The toolbar shows icons only, which leaves room for the search field,
  // and the field takes the focus: the search item's button in a toolbar of
  // labels only.
  void searchMenuFormRepresentationClicked();
  // The toolbar's items by identifier, in order, and how they show; a new
  // set or style is shown and saved at once.
  const std::vector<std::string>& toolbarItems() const { return m_toolbarItems; }
  lt::library::toolbar::Display toolbarDisplay() const { return m_toolbarDisplay; }
  void setToolbarItems(const std::vector<std::string>& items);
  void setToolbarDisplay(lt::library::toolbar::Display display);
  // The dialog that adds, removes and orders the toolbar's items.
  void customizeToolbar();
  GtkWidget* customizeDialog() const { return m_customizeDialog; }
  // The search item's button that stands for the field in a toolbar of labels.
  GtkWidget* searchTextButton() const { return m_searchText; }
  // Sorting by a sort menu item: its tag is its own direction switch.
  void contextOrderBy(GtkWidget* item);
  // Sorting by a key (the table's header), ascending or descending.
  void setSortOrder(const std::string& key, bool ascending);
  void viewHome();
  void viewLibrary();
  bool libraryShown() const;
  void displayViewMenu();
  void setMagnification(double zoom);

  // Shelves: the outline's commands.
  void createChildCategory();
  void renameCategory();
  void removeCategory();
  // Renaming by the outline's editor; false (after the alert) for a duplicate.
  bool renameShelf(std::int32_t id, const std::string& name);
  // A drop of books onto the outline's shelf at path; false (refused) for a
  // drop between rows or on no shelf.
  bool acceptDrop(GtkTreePath* path, GtkTreeViewDropPosition position);
  // The shelf context menu for a right click on the outline.
  void categoryIsSelected(const GdkEvent* event);
  // The book table's context menu for a click at the table's window point.
  void showListContextMenu(const GdkEvent* event, double x, double y);
  void setDraggedRows(std::vector<int> rows) { m_draggedRows = std::move(rows); }
  // A primary click on the book table's row (-1 beside the rows) with the
  // Ctrl and Shift keys of state: Shift adds the rows from the last clicked
  // one, Ctrl toggles the row, a plain click selects it alone, and a click
  // beside the rows clears the selection.
  void itemInListIsSelected(int row, GdkModifierType state);
  // Starts editing the title of the one selected book in the list mode.
  void renameBook();

  // The wallpaper panel and its buttons.
  void changeWallpaper();
  void openImageBrowser();
  void confirmChangeWallpaper();
  void useDefaultWallpaper();
  GtkEntry* wallpaperPath();

  // Whether a command is usable now, and the state that decides it.
  lt::library::booklist::WindowState windowState() const;
  bool validate(lt::library::booklist::Command command) const;
  // Enables the toolbar items and menu commands by validate.
  void validateItems();

  // Where the data folder could not be locked: a bar at the top of the
  // window tells that another library manager may be using the library
  // (the user may close it), and saves refuse to replace a library file
  // another wrote since this one read it.
  void warnLibraryUnlocked();
  GtkWidget* unlockedBar() const { return m_unlockedBar; }

  // Widgets, for tests.
  GtkWidget* categoryView() const { return m_categoryView; }
  GtkWidget* bookTable() const { return m_bookTable; }
  GtkWidget* toolbar() const { return m_toolbar; }
  GtkWidget* searchField() const { return m_searchField; }
  GtkWidget* zoomSlider() const { return m_zoomSlider; }
  GtkWidget* webView() const { return m_webView; }
  GtkWidget* toolbarItem(lt::library::booklist::Command command) const;
  // The view switch's segments: 0 the shelf mode, 1 the list mode.
  GtkWidget* viewSwitch(int segment) const { return segment == 0 ? m_shelfToggle : m_listToggle; }
  lt::library::ContextMenu* contextMenu() const { return m_contextMenu.get(); }
  // The main menu's command group ("lib").
  GActionGroup* commands() const { return G_ACTION_GROUP(m_commands); }
  // The default shelf exists (named "My Pagefolds" when made afresh).
  void addMyBooksCategory();
  void selectShelf(std::optional<std::int32_t> id);
  std::optional<std::int32_t> selectedShelf() const;
  void showList();
  void showShelf();

  const std::shared_ptr<InfoCategory>& rootCategory() const { return m_rootCategory; }
  InfoCategory* defaultCategory() const;
  SubscriptionList& subscriptionList() { return m_subscriptionList; }
  const BookList& booksInView() const { return m_booksInView; }
  const std::string& orderBy() const { return m_orderBy; }
  bool ascendOption() const { return m_ascendOption; }
  const std::string& compareMethod() const { return m_compareMethod; }
  float zoomValue() const { return m_zoomValue; }
  bool isListMode() const { return m_isListMode; }
  const std::string& aeURL() const { return m_aeURL; }
  const std::optional<std::string>& aeParamData() const { return m_aeParamData; }
  guint checkBookTrigger() const { return m_checkBookTrigger; }
  unsigned checkIntervalSeconds() const { return m_checkIntervalSeconds; }

  // Hooks: alerts, the browser, the download queue, the automatic check, and
  // where the viewer program is (by default next to this program, then in
  // the install prefix).
  void setAlertHandler(AlertHandler h) { m_alert = std::move(h); }
  void setUrlOpener(UrlOpener o) { m_openUrl = std::move(o); }
  void setQueueFactory(QueueFactory f) { m_queueFactory = std::move(f); }
  void setCheckBooksHook(std::function<void()> hook) { m_checkBooks = std::move(hook); }
  // Called on the worker with the path before an added package is read
  // (tests hold the reading with it).
  void setPackageInspectionHook(std::function<void(const std::string&)> hook) {
    m_inspectionHook = std::move(hook);
  }
  void setViewerProgram(std::optional<std::string> program) {
    m_viewerProgram = std::move(program);
  }
  std::string FindViewerProgram() const;
  lt::library::DownloadQueue* downloadDelegate() const { return m_downloadDelegate.get(); }

  // Selects books in the list mode's table (by position in booksInView).
  void selectRows(const std::vector<int>& rows);

  // Books: the add-book panel and its buttons, removing, properties, the
  // download commands and select all (in AppControllerBooks.cpp).
  void openAddBookPanel();
  void openAddBookBrowser();
  void addBookCancel();
  void addBook();
  void removeBook();
  void removeBookFromShelf();
  void openPropertyPanel();
  void cancelDownloadBook();
  void resumeDownloadBook();
  void selectAllBooks();
  // The selected books of the shown mode, in list order.
  BookList SelectedBooks() const;
  lt::library::StretchView* shelfView() const { return m_stretchView.get(); }
  lt::library::BookProperty* bookProperty();
  GtkWidget* addBookPanel() const { return m_addBookPanel; }
  GtkEntry* newBookURL() const { return m_newBookURL; }
  GtkEntry* newBookTitle() const { return m_newBookTitle; }
  // Runs the property panel; tests replace it to look at the book shown.
  void setPropertyPanelRunner(std::function<void(const InfoBook&)> runner) {
    m_propertyRunner = std::move(runner);
  }

 private:
  void BuildWindow();
  // The start's second half, once the library file is read.
  void LibraryLoaded(std::optional<LibraryData>& data, const LibraryLoadReport& report);
  void LoadOnWorker();
  void LoadHomePage();
  void LoadHomePageSoon();
  void ReloadOutline();
  void AddOutlineRows(GtkTreeIter* parent, const InfoCategory* category);
  bool FindRow(std::int32_t id, GtkTreeIter* iter) const;
  // Saves the library file when it changed since the last save, the main
  // loop turning meanwhile (the window takes no input); false with the
  // reason when it failed.
  bool SaveLibrary(std::string* why = nullptr);
  // Whether the library changed since it was loaded or last saved.
  bool LibraryChanged() const;
  void SavedNow(std::uint64_t revision, const SubscriptionList& subscriptions);
  // The periodic save's last step: the snapshot written on a worker.
  void WriteLibrarySoon(std::shared_ptr<LibrarySnapshot> snapshot);
  static gboolean OnSaveIdle(gpointer self);
  static std::string SaveFailureMessage(const std::string& why);
  int ShowAlert(const std::string& title, const std::string& message,
                const std::vector<std::string>& buttons, GtkWindow* parent, int destructive,
                int safe);
  void StoreViewSettings();
  bool AnyDownloadRunning() const;
  void StartCheckTimer();
  void Carry(const lt::library::RequestAction& action);
  void DeleteUnpackedCopy(const std::string& bookID);
  // A finished download that is no book: its file deleted, the book taken
  // out of the library, the user told.
  void RefuseDownload(const std::shared_ptr<InfoBook>& book, const std::string& path);
  lt::library::DownloadQueue* EnsureQueue();
  void DelayedCheckBooks();
  void ShowReadable(const std::vector<std::shared_ptr<InfoBook>>& books);
  void ShowDownloadable(const std::vector<lt::library::Downloadable>& offers);
  bool NotificationsFinished() const;
  void CheckThread();
  void BringWindowForward();
  void FetchCover(const std::shared_ptr<InfoBook>& book, const std::string& address,
                  lt::library::CoverKind kind);
  void OpenUrl(const std::string& url);
  void LaunchEnded(bool taken, const std::weak_ptr<InfoBook>& reading);
  void ShowBusy(bool busy);
  // The table's rows anew for the shown books: the first kFirstTableRows
  // at once, the rest a slice a turn (FillTable), so that a large shelf
  // never holds the window while the table lays out each row.
  void RefillTable();
  void FillTable(gint64 untilMonotonicUs);
  void PutCursorOnSelection();
  void BuildShelfView();
  void BuildAddBookPanel();
  void CloseAddBookPanel();
  void SortBooksInView();
  // The shown shelf's order of the book (its index in m_booksInCategory),
  // which orders books of equal sort values.
  std::size_t ShelfOrder(const InfoBook& book) const;
  // Where book's row goes among the shown books (it not among them);
  // newest: it is the shelf's last book.
  std::size_t RowFor(const InfoBook& book, bool newest) const;
  void InsertRow(std::size_t row, const std::shared_ptr<InfoBook>& book);
  void RemoveRow(std::size_t row);
  // The shelf view and the commands follow the shown books once the events
  // of this turn are done; moved: books came, went or changed places.
  void ViewsFollowSoon(bool moved);
  // The index of book among the shown books, or -1.
  std::ptrdiff_t RowOf(const InfoBook* book) const;
  bool DefaultShelfShown() const;
  void BuildOutline();
  void BuildBookTable();
  void BuildToolbar();
  void ApplyToolbar(const std::vector<std::string>& items, lt::library::toolbar::Display display);
  void ShowSearchForm();
  void FillCustomizeLists();
  void CustomizeAdd();
  void CustomizeRemove();
  void CustomizeMove(int delta);
  void BuildCommands();
  void BuildWallpaperPanel();
  void StartEditing(std::int32_t id);
  InfoCategory* SelectedCategory() const;
  void RunCommand(lt::library::booklist::Command command, GtkWidget* item);
  void SelectTableRowsFromBooks();
  void ShowTableMenu(GtkWidget* menu, const GdkEvent* event);
  std::shared_ptr<InfoBook> BookAt(int row) const;
  void MirrorTableSelection();
  void CancelSlowRename();
  // Whether a plain left press on a row of the table (-1: another press)
  // ends a double click; remembers the press.
  bool IsDoubleClick(GtkWidget* table, const GdkEventButton* e, int row);

  // Keeps a copy of the book's cover file beside the library and points
  // the book at it, so that clearing the temporary files loses no cover.
  static void KeepCover(InfoBook& book);
  // The file and cover check of one book; true when it loaded a cover.
  bool CheckBookFile(const std::shared_ptr<InfoBook>& book);
  // Ends the start's checks left for later: saving, sorting and the
  // download queue rely on what they decide.
  void FinishBookChecks();
  static gboolean OnBookCheckIdle(gpointer self);
  // Added packages are read on the few workers of lt::threads, in turn (in
  // AppControllerBooks.cpp); what they read is applied on the main thread.
  struct PackageInspections;
  void InspectAddedPackage(const std::string& path, const std::shared_ptr<InfoBook>& book,
                           const std::optional<std::string>& title);
  void ApplyInspectedPackages();
  // Waits, up to kInspectionWaitAtQuitMs, for the packages still waiting or
  // being read and applies what they gave.
  void FinishPackageInspections();
  // Checks the waiting books until none is left or the monotonic time end
  // has passed; redraws the shelf when a cover loaded.
  void CheckWaitingBooks(gint64 end);
  static gboolean OnSaveTimer(gpointer self);
  static gboolean OnCheckTimer(gpointer self);
  static gboolean OnDeleteEvent(GtkWidget* window, GdkEvent*, gpointer self);
  static void OnOutlineChanged(GtkTreeSelection*, gpointer self);

  GtkApplication* m_app;
  GtkWidget* m_firstWin = nullptr;
  GtkWidget* m_stack = nullptr;
  GtkWidget* m_libraryBox = nullptr;
  GtkWidget* m_webBox = nullptr;
  GtkWidget* m_webView = nullptr;
  GtkWidget* m_categoryView = nullptr;
  GtkTreeStore* m_categoryStore = nullptr;
  GtkWidget* m_bookTable = nullptr;
  GtkListStore* m_bookStore = nullptr;
  GtkWidget* m_shelfView = nullptr;
  GtkWidget* m_aboutPanel = nullptr;
  // The notice up now (see Notice).
  GtkWidget* m_notice = nullptr;
  GtkWidget* m_pageStack = nullptr;
  GtkWidget* m_shelfHeader = nullptr;
  GtkWidget* m_zoomSlider = nullptr;
  GtkWidget* m_tableScroll = nullptr;
  GtkWidget* m_toolbar = nullptr;
  GtkWidget* m_unlockedBar = nullptr;
  GtkWidget* m_searchField = nullptr;
  GtkWidget* m_searchItem = nullptr;
  GtkWidget* m_searchPanel = nullptr;
  GtkWidget* m_searchField2 = nullptr;
  GtkWidget* m_shelfToggle = nullptr;
  GtkWidget* m_listToggle = nullptr;
  GtkWidget* m_wallpaperPanel = nullptr;
  GtkEntry* m_wallpaperPath = nullptr;
  GtkCellRenderer* m_nameRenderer = nullptr;
  GdkPixbuf* m_iconOpen = nullptr;
  GdkPixbuf* m_iconClose = nullptr;
  GSimpleActionGroup* m_commands = nullptr;
  std::vector<std::pair<lt::library::booklist::Command, GtkWidget*>> m_toolItems;
  // The toolbar's items, made once and held while out of the toolbar.
  std::vector<GtkWidget*> m_ownedToolItems;
  std::vector<std::string> m_toolbarItems;
  lt::library::toolbar::Display m_toolbarDisplay = lt::library::toolbar::Display::IconAndLabel;
  GtkWidget* m_searchText = nullptr;
  GtkWidget* m_customizeDialog = nullptr;
  GtkWidget* m_availableList = nullptr;
  GtkWidget* m_shownList = nullptr;
  GtkWidget* m_showCombo = nullptr;
  std::unique_ptr<lt::library::ContextMenu> m_contextMenu;
  std::vector<int> m_draggedRows;
  // A plain press on one of several selected rows keeps the selection, so
  // that a drag takes them all; the row pressed, selected alone when the
  // button comes up without a drag.
  int m_keptSelectionRow = -1;
  // The row a Shift-click extends from.
  int m_anchorRow = -1;
  // A second click on the one selected row's title: the rename that starts
  // once no double click can follow.
  int m_renameRow = -1;
  guint m_renameTimer = 0;
  // The last plain left press on a row of the table, by event time: a second
  // press within the double-click time and distance makes a double click.
  struct TablePress {
    guint32 time = 0;
    double x = 0, y = 0;
    int row = -1;
    bool secondOfDouble = false;
  } m_lastTablePress;
  GtkTreeViewColumn* m_titleColumn = nullptr;
  GtkCellRenderer* m_titleCell = nullptr;
  // A shelf name is being edited: the outline's selection stays.
  bool m_editingShelf = false;
  guint m_shelfEditEnd = 0;
  std::string m_lastKeyword;
  // The direction switches of the main menu's sort items, by key.
  std::vector<std::pair<std::string, int>> m_menuSortTags;
  bool m_fillingOutline = false;
  bool m_fillingTable = false;
  // The table's rows are those of the first m_tableRows shown books; the
  // rest come a slice a turn, by m_tableFillIdle.
  std::size_t m_tableRows = 0;
  guint m_tableFillIdle = 0;
  bool m_switching = false;
  guint m_endDownloadIdle = 0, m_editIdle = 0;
  // The books whose size cell found their downloads complete.
  std::vector<std::weak_ptr<InfoBook>> m_endingDownloads;
  guint m_refillSource = 0, m_progressSource = 0, m_viewsIdle = 0;
  bool m_shelfViewMoved = false;
  gint64 m_lastRefillUs = 0;
  int m_listFills = 0;
  std::int32_t m_editShelf = -1;

 public:
  enum ShelfColumn { kShelfName, kShelfId, kShelfColumns };

 private:
  BookList m_booksInView, m_booksInCategory;
  // The shown books are a title search's result (in shelf order).
  bool m_viewIsSearch = false;
  std::string m_orderBy;
  bool m_ascendOption = false;
  std::string m_compareMethod;
  float m_zoomValue = 1.8f;
  bool m_isListMode = false;
  bool m_checkInProgress = false;
  guint m_saveChangeTrigger = 0;
  guint m_checkBookTrigger = 0;
  guint m_homeIdle = 0;
  // The books whose start checks are left for later, in library order, and
  // the unpacked-copies folder those checks look in.
  std::deque<std::weak_ptr<InfoBook>> m_uncheckedBooks;
  std::string m_checkUnpacked;
  guint m_bookCheckIdle = 0;
  guint m_delayedCheck = 0, m_checkMultiThread = 0, m_closeNoBook = 0;
  unsigned m_checkIntervalSeconds = 0;

  std::shared_ptr<InfoCategory> m_rootCategory;
  SubscriptionList m_subscriptionList;
  std::unique_ptr<lt::library::DownloadQueue> m_downloadDelegate;
  std::unique_ptr<lt::library::DownloadNotification> m_notification;
  std::string m_aeURL;
  std::optional<std::string> m_aeParamData;

  AlertHandler m_alert;
  UrlOpener m_openUrl;
  QueueFactory m_queueFactory;
  std::function<void()> m_checkBooks;
  std::function<void(const std::string&)> m_inspectionHook;
  std::shared_ptr<PackageInspections> m_inspections;
  std::optional<std::string> m_viewerProgram;
  std::unique_ptr<lt::library::StretchView> m_stretchView;
  std::unique_ptr<lt::library::BookProperty> m_bookProperty;
  std::unique_ptr<PreferenceController> m_preferenceController;
  std::function<void(const InfoBook&)> m_propertyRunner;
  GtkWidget* m_addBookPanel = nullptr;
  GtkEntry* m_newBookURL = nullptr;
  GtkEntry* m_newBookTitle = nullptr;
  bool m_addBookOpen = false;
  bool m_endingRuns = false;
  // Saves keep the backup, which the start could not load; the user has
  // been told of the failed periodic save.
  bool m_keepBackup = false;
  bool m_saveFailureShown = false;
  // The alert about a download that is no book is up.
  bool m_refusalShown = false;
  // The model's revision and the subscriptions the library file holds (as
  // loaded or last saved): saves write only after a change.
  std::uint64_t m_savedRevision = 0;
  SubscriptionList m_savedSubscriptions;
  // A periodic save under way: its snapshot, taken a slice a turn, and
  // whether that is being written on a worker.
  std::unique_ptr<LibrarySnapshotTaker> m_saveTaker;
  guint m_saveIdle = 0;
  bool m_saveWriting = false;
  // A quit is asking the user (a download running, a failed save).
  bool m_askingToQuit = false;
  int m_viewerWaitMs = kViewerWaitMs;
  int m_launchesWaiting = 0;
  // Shared with pending cover fetches, which drop their result once the
  // controller is gone.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
  // The library file is being read on a worker; what was handed to the
  // program meanwhile (getUrl's items and hints) is opened after.
  bool m_loading = false;
  std::vector<std::pair<std::vector<std::string>, std::string>> m_urlsWhileLoading;
};
