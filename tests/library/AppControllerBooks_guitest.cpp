// The controller's work on books as the user does it: adding files through
// the add-book panel, removing books with the alerts' answers, taking books
// off a shelf, the property panel, and a book added from a file that shows
// as a cover and opens in the viewer on a double click.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/BookProperty.h"
#include "library/app/LibrarySettings.h"
#include "library/app/PreferenceController.h"
#include "library/app/StretchView.h"
#include "platform/Preferences.h"
#include "platform/threads/OffThread.h"
#include "tests/library/LibraryHome.h"
#include "tests/support/GdkInput.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;
using lt::library::BoxedFlag;
using lt::library::LibrarySettings;
using lt::test::WriteFileBytes;

namespace {

// A small PNG picture.
std::string Png() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 30, 40);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.2, 0.6, 0.2);
  cairo_paint(cr);
  cairo_destroy(cr);
  std::string out;
  cairo_surface_write_to_png_stream(
      s,
      [](void* closure, const unsigned char* data, unsigned int n) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  cairo_surface_destroy(s);
  return out;
}

// Holds the reading of added packages (on whatever thread it runs) until it
// is released or the hold's deadline has passed.
class HeldReading {
 public:
  explicit HeldReading(std::chrono::milliseconds hold) : m_hold(hold) {}
  static std::function<void(const std::string&)> Hook(const std::shared_ptr<HeldReading>& held) {
    return [held](const std::string&) {
      std::unique_lock<std::mutex> lock(held->m_mutex);
      ++held->m_entered;
      held->m_mostInside = std::max(held->m_mostInside, ++held->m_inside);
      if (!held->m_changed.wait_for(lock, held->m_hold, [&] { return held->m_released; }))
        held->m_timedOut = true;
      --held->m_inside;
    };
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
  }
  int Entered() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entered;
  }
  // The most readings held at once so far.
  int MostInside() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mostInside;
  }
  bool TimedOut() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_timedOut;
  }

 private:
  const std::chrono::milliseconds m_hold;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_entered = 0, m_inside = 0, m_mostInside = 0;
  bool m_released = false, m_timedOut = false;
};

// Answers the controller's real alerts in turn, as a user at the keyboard
// does: each answer presses a key (Return once none is left) or clicks the
// button labelled so. Each alert's buttons are kept as shown, left to
// right, with the default one and those marked destructive.
class KeyedAlerts {
 public:
  struct Answer {
    guint key = 0;
    std::string click;
  };
  static Answer Key(guint key) { return Answer{key, ""}; }
  static Answer Click(std::string label) { return Answer{0, std::move(label)}; }
  struct Seen {
    std::vector<std::string> buttons, destructive;
    std::string byDefault;
  };

  explicit KeyedAlerts(std::deque<Answer> answers) : m_answers(std::move(answers)) {
    m_source = g_timeout_add(50, &KeyedAlerts::Tick, this);
  }
  ~KeyedAlerts() { g_source_remove(m_source); }
  KeyedAlerts(const KeyedAlerts&) = delete;
  KeyedAlerts& operator=(const KeyedAlerts&) = delete;

  std::vector<Seen> seen;

 private:
  static gboolean Tick(gpointer self) {
    auto* me = static_cast<KeyedAlerts*>(self);
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
      GtkWidget* dialog = GTK_WIDGET(l->data);
      if (!GTK_IS_MESSAGE_DIALOG(dialog) || !gtk_widget_get_mapped(dialog)) continue;
      if (g_object_get_data(G_OBJECT(dialog), "answered")) {
        // A key that did not end the alert: closed after a while, so that
        // the test goes on to fail on what it expected.
        if (g_get_monotonic_time() - me->m_answeredAt > 3 * G_USEC_PER_SEC)
          gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
        continue;
      }
      g_object_set_data(G_OBJECT(dialog), "answered", dialog);
      me->m_answeredAt = g_get_monotonic_time();
      Seen seen;
      GtkWidget* clicked = nullptr;
      Answer answer;
      if (!me->m_answers.empty()) {
        answer = me->m_answers.front();
        me->m_answers.pop_front();
      } else {
        answer.key = GDK_KEY_Return;
      }
      GtkWidget* any = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), 0);
      GList* buttons =
          any ? gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(any))) : nullptr;
      for (GList* b = buttons; b; b = b->next) {
        if (!GTK_IS_BUTTON(b->data)) continue;
        const std::string label = gtk_button_get_label(GTK_BUTTON(b->data));
        seen.buttons.push_back(label);
        if (gtk_widget_has_default(GTK_WIDGET(b->data))) seen.byDefault = label;
        if (gtk_style_context_has_class(gtk_widget_get_style_context(GTK_WIDGET(b->data)),
                                        "destructive-action"))
          seen.destructive.push_back(label);
        if (label == answer.click) clicked = GTK_WIDGET(b->data);
      }
      g_list_free(buttons);
      me->seen.push_back(seen);
      if (clicked)
        gtk_button_clicked(GTK_BUTTON(clicked));
      else
        lt::test::TypeKey(dialog, answer.key);
      break;
    }
    g_list_free(all);
    return G_SOURCE_CONTINUE;
  }

  std::deque<Answer> m_answers;
  gint64 m_answeredAt = 0;
  guint m_source = 0;
};

class BooksTest : public lt::test::LibraryHomeTest {
 protected:
  // The controller with the default shelf shown and, below it, shelf "A"
  // holding the given books as well.
  AppController& Start(const std::vector<std::shared_ptr<InfoBook>>& books = {}) {
    return StartOnShelves([&](InfoCategory& def, InfoCategory& a) {
      shelfA = *a.uuid();
      for (const auto& book : books) {
        book->setOneCategory(*def.uuid());
        def.addBook(book);
        book->setOneCategory(shelfA);
        a.addBook(book);
      }
    });
  }

  std::shared_ptr<InfoBook> Book(const std::string& title, const std::string& path) {
    auto book = InfoBook::initWithUUID(InfoBook::bookUUIDCount() + 1);
    InfoBook::setBookUUIDCount(*book->uuid());
    book->setTitle(title);
    book->setPath(path);
    book->setIsOnline(BoxedFlag::Int(0));
    book->setIsSelected(BoxedFlag::Int(0));
    return book;
  }

  // Types the address and title into the add-book panel and presses "Add";
  // a panel still open after that (an alert) is cancelled.
  void AddThroughPanel(const std::string& url, const std::string& title = "") {
    struct Typing {
      AppController* c;
      std::string url, title;
    };
    g_idle_add(
        [](gpointer p) -> gboolean {
          auto* t = static_cast<Typing*>(p);
          gtk_entry_set_text(t->c->newBookURL(), t->url.c_str());
          gtk_entry_set_text(t->c->newBookTitle(), t->title.c_str());
          gtk_dialog_response(GTK_DIALOG(t->c->addBookPanel()), 1);
          g_idle_add(
              [](gpointer p2) -> gboolean {
                auto* c = static_cast<AppController*>(p2);
                if (gtk_widget_get_visible(c->addBookPanel()))
                  gtk_dialog_response(GTK_DIALOG(c->addBookPanel()), GTK_RESPONSE_CANCEL);
                return G_SOURCE_REMOVE;
              },
              t->c);
          delete t;
          return G_SOURCE_REMOVE;
        },
        new Typing{controller.get(), url, title});
    controller->openAddBookPanel();
    // The cancelling idle has nothing left to do.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_FALSE(gtk_widget_get_visible(controller->addBookPanel()));
  }

  static std::shared_ptr<InfoBook> FindTitle(AppController& c, const std::string& title) {
    for (const auto& b : c.defaultCategory()->getAllBook())
      if (b->title() == title) return b;
    return nullptr;
  }

  std::shared_ptr<InfoBook> FindByUrl(const std::string& url) {
    for (const auto& b : controller->defaultCategory()->getAllBook())
      if (b->url() == url) return b;
    return nullptr;
  }

  std::int32_t shelfA = 0;
};

TEST_F(BooksTest, AddingLocalPackagesNamesThemFromTheirFiles) {
  lt::test::OpzWriter w;
  w.bookFolder = "mybook";
  w.thumbnailName = "thumb.png";
  w.Add("thumb.png", Png());
  w.Add("book.opf", "<package/>");
  w.WriteFile(docs + "/my.book.opz");
  w.WriteFile(docs + "/a@x.opz");
  w.WriteFile(std::string(g_get_home_dir()) + "/home.opz");
  AppController& c = Start();

  AddThroughPanel(docs + "/my.book.opz  \n", "typed");
  auto book = FindByUrl(docs + "/my.book.opz");
  ASSERT_TRUE(book);
  EXPECT_EQ(book->title(), "my.book");
  EXPECT_EQ(book->path(), docs + "/my.book.opz");
  EXPECT_EQ(book->fileName(), "my.book.opz");
  EXPECT_EQ(book->isFileFound()->value, 1);
  EXPECT_EQ(book->isOnline()->value, 0);
  EXPECT_EQ(book->size(), static_cast<std::int64_t>(fs::file_size(docs + "/my.book.opz")));
  // The package is read beside the window; its facts follow.
  ASSERT_TRUE(lt::test::WaitUntil([&] { return book->bookID() == "mybook"; }));
  EXPECT_TRUE(book->tempThumbnail());
  EXPECT_TRUE(book->coverPath());

  // The name before "@", whatever was typed; the newest book comes first.
  AddThroughPanel(docs + "/./a@x.opz", "typed");
  auto at = FindByUrl(docs + "/./a@x.opz");
  ASSERT_TRUE(at);
  EXPECT_EQ(at->title(), "a");
  EXPECT_EQ(at->path(), docs + "/a@x.opz");
  ASSERT_EQ(c.booksInView().size(), 2u);
  EXPECT_EQ(c.booksInView()[0], at);
  EXPECT_EQ(c.shelfView()->booksInView()[0], at);

  // "~" is expanded for every test, and the expanded path is kept.
  AddThroughPanel("~/home.opz", "Home");
  auto home = FindByUrl("~/home.opz");
  ASSERT_TRUE(home);
  EXPECT_EQ(home->path(), std::string(g_get_home_dir()) + "/home.opz");
  EXPECT_EQ(home->title(), "home");
  EXPECT_TRUE(alerts.empty());

  // A damaged package is added with no cover.
  WriteFileBytes(docs + "/broken.opz", w.Build().substr(0, 900));
  AddThroughPanel(docs + "/broken.opz");
  auto broken = FindByUrl(docs + "/broken.opz");
  ASSERT_TRUE(broken);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return broken->bookID() == "mybook"; }));
  EXPECT_FALSE(broken->tempThumbnail());
}

TEST_F(BooksTest, AddingTellsMissingAndKnownBooks) {
  fs::create_directories(docs + "/opf/images");
  WriteFileBytes(docs + "/opf/book.opf", "<package><thumbnail image=\"images\\c.png\"/></package>");
  WriteFileBytes(docs + "/opf/images/c.png", Png());
  WriteFileBytes(docs + "/escape.opf", "<package><thumbnail image=\"../secret.png\"/></package>");
  WriteFileBytes(data + "/secret.png", Png());
  Start();

  AddThroughPanel(docs + "/nothing.opz");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].title, "Notification");
  EXPECT_EQ(alerts[0].message, "Pagefold does not exist. Please select again.");

  AddThroughPanel(docs + "/opf/book.opf", "Opf");
  auto opf = FindByUrl(docs + "/opf/book.opf");
  ASSERT_TRUE(opf);
  EXPECT_EQ(opf->title(), "Opf");
  ASSERT_TRUE(opf->thumbnail());
  EXPECT_EQ(*opf->thumbnail(), Png());
  // The same document again, named another way.
  AddThroughPanel(docs + "/opf/../opf/book.opf");
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].message, "The selected book already exists in the library.");
  EXPECT_EQ(controller->defaultCategory()->getAllBook().size(), 1u);

  // A cover outside the document's folder is not read.
  AddThroughPanel(docs + "/escape.opf");
  ASSERT_TRUE(FindByUrl(docs + "/escape.opf"));
  EXPECT_FALSE(FindByUrl(docs + "/escape.opf")->thumbnail());

  // Paths are compared byte for byte: two files whose names differ in case
  // are two books.
  for (const char* name : {"/Case.opf", "/case.opf"}) {
    WriteFileBytes(docs + name, "<package/>");
    AddThroughPanel(docs + name);
    EXPECT_TRUE(FindByUrl(docs + name)) << name;
  }
  EXPECT_EQ(alerts.size(), 2u);

  // Without a typed title, a document shows its own title once read.
  WriteFileBytes(docs + "/titled.opf",
                 "<package><metadata><dc:title>Its &amp; Title</dc:title></metadata></package>");
  AddThroughPanel(docs + "/titled.opf");
  auto titled = FindByUrl(docs + "/titled.opf");
  ASSERT_TRUE(titled);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return titled->title() == "Its & Title"; }))
      << titled->title().value_or("");
  EXPECT_EQ(opf->title(), "Opf");
}

TEST_F(BooksTest, RemovingAsksAndDeletesOnlyTheBooksOwnFiles) {
  std::vector<std::shared_ptr<InfoBook>> books;
  for (const char* name : {"a.opz", "b.opz", "c.opz"}) {
    WriteFileBytes(docs + "/" + name, "x");
    books.push_back(Book(name, docs + "/" + name));
  }
  WriteFileBytes(docs + "/target.opz", "t");
  fs::create_symlink(docs + "/target.opz", docs + "/link.opz");
  books.push_back(Book("link", docs + "/link.opz"));
  AppController& c = Start(books);
  auto selectAll = [&] {
    for (const auto& b : c.booksInView()) b->setIsSelected(BoxedFlag::Int(1));
  };
  auto inLibrary = [&] { return c.defaultCategory()->getAllBook().size(); };

  // Nothing selected: nothing asked.
  c.removeBook();
  EXPECT_TRUE(alerts.empty());

  // "Permanently Delete", then "Cancel": nothing goes.
  selectAll();
  answers = {0, 1};
  c.removeBook();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[0].title, "Deleting Pagefold(s)");
  EXPECT_EQ(alerts[1].title, "Permanently Delete Pagefold(s)");
  EXPECT_EQ(inLibrary(), 4u);
  EXPECT_TRUE(fs::exists(docs + "/a.opz"));

  // Closing the first alert (its last button) cancels too.
  selectAll();
  answers = {static_cast<int>(alerts[0].buttons.size()) - 1};
  c.removeBook();
  EXPECT_EQ(alerts.back().buttons.back(), "Cancel");
  EXPECT_EQ(inLibrary(), 4u);

  // Off a shelf other than the default one: no question, files and library
  // untouched.
  c.selectShelf(shelfA);
  selectAll();
  alerts.clear();
  c.removeBook();
  EXPECT_TRUE(alerts.empty());
  EXPECT_TRUE(c.booksInView().empty());
  EXPECT_EQ(inLibrary(), 4u);
  c.selectShelf(c.defaultCategory()->uuid());

  // "Remove From LTL" on three books keeps their files, where they were.
  for (std::size_t i = 0; i < c.booksInView().size(); ++i)
    c.booksInView()[i]->setIsSelected(
        BoxedFlag::Int(c.booksInView()[i]->title() != "link" ? 1 : 0));
  answers = {1};
  c.removeBook();
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].title, "Remove from Leafturner Library");
  EXPECT_NE(alerts[1].message.find("where they were"), std::string::npos);
  EXPECT_EQ(inLibrary(), 1u);
  for (const char* name : {"a.opz", "b.opz", "c.opz"}) EXPECT_TRUE(fs::exists(docs + "/" + name));

  // Deleting a book whose path is a symbolic link removes neither the link
  // nor its target.
  selectAll();
  answers = {0, 0};
  c.removeBook();
  EXPECT_EQ(inLibrary(), 0u);
  EXPECT_TRUE(fs::is_symlink(docs + "/link.opz"));
  EXPECT_TRUE(fs::exists(docs + "/target.opz"));
}

TEST_F(BooksTest, PermanentDeleteRemovesTheRegularFile) {
  WriteFileBytes(docs + "/a.opz", "x");
  fs::create_directories(docs + "/folder.opz");
  AppController& c = Start({Book("a", docs + "/a.opz"), Book("folder", docs + "/folder.opz")});
  for (const auto& b : c.booksInView()) b->setIsSelected(BoxedFlag::Int(1));
  answers = {0, 0};
  c.removeBook();
  EXPECT_FALSE(fs::exists(docs + "/a.opz"));
  EXPECT_TRUE(fs::is_directory(docs + "/folder.opz"));
  EXPECT_TRUE(c.booksInView().empty());
}

// A file is deleted only by choosing the destructive button twice: Return
// and Escape answer Cancel, which comes first and is the default.
TEST_F(BooksTest, DeleteAlertsAnswerReturnAndEscapeSafely) {
  WriteFileBytes(docs + "/a.opz", "x");
  AppController& c = Start({Book("a", docs + "/a.opz")});
  c.setAlertHandler(nullptr);
  using A = KeyedAlerts::Answer;
  const std::vector<std::deque<A>> kept = {
      {KeyedAlerts::Key(GDK_KEY_Return)},
      {KeyedAlerts::Key(GDK_KEY_Escape)},
      {KeyedAlerts::Click("Permanently Delete"), KeyedAlerts::Key(GDK_KEY_Return)},
      {KeyedAlerts::Click("Permanently Delete"), KeyedAlerts::Key(GDK_KEY_Escape)},
  };
  for (const auto& answers : kept) {
    SCOPED_TRACE(answers.back().key == GDK_KEY_Return ? "Return" : "Escape");
    for (const auto& b : c.booksInView()) b->setIsSelected(BoxedFlag::Int(1));
    KeyedAlerts keys(answers);
    c.removeBook();
    ASSERT_EQ(keys.seen.size(), answers.size());
    EXPECT_EQ(keys.seen[0].buttons,
              (std::vector<std::string>{"Cancel", "Permanently Delete", "Remove From LTL"}));
    EXPECT_EQ(keys.seen[0].byDefault, "Cancel");
    EXPECT_EQ(keys.seen[0].destructive, std::vector<std::string>{"Permanently Delete"});
    if (keys.seen.size() > 1) {
      EXPECT_EQ(keys.seen[1].buttons, (std::vector<std::string>{"Cancel", "Yes"}));
      EXPECT_EQ(keys.seen[1].byDefault, "Cancel");
      EXPECT_EQ(keys.seen[1].destructive, std::vector<std::string>{"Yes"});
    }
    EXPECT_TRUE(fs::exists(docs + "/a.opz"));
    EXPECT_EQ(c.defaultCategory()->getAllBook().size(), 1u);
  }
  // Removing a shelf: Return keeps it.
  c.selectShelf(shelfA);
  {
    KeyedAlerts keys({KeyedAlerts::Key(GDK_KEY_Return)});
    c.removeCategory();
    ASSERT_EQ(keys.seen.size(), 1u);
    EXPECT_EQ(keys.seen[0].byDefault, "Cancel");
  }
  EXPECT_TRUE(c.rootCategory()->searchCategoryWithID(shelfA));
  c.selectShelf(c.defaultCategory()->uuid());
  // Resetting the library from the preferences: Return keeps it.
  c.showPreferencePanel();
  ASSERT_TRUE(c.preferenceController());
  {
    KeyedAlerts keys({KeyedAlerts::Key(GDK_KEY_Return)});
    c.preferenceController()->deleteAllFiles();
    ASSERT_EQ(keys.seen.size(), 1u);
    EXPECT_EQ(keys.seen[0].buttons, (std::vector<std::string>{"No", "Yes"}));
    EXPECT_EQ(keys.seen[0].byDefault, "No");
    EXPECT_EQ(keys.seen[0].destructive, std::vector<std::string>{"Yes"});
  }
  EXPECT_EQ(c.defaultCategory()->getAllBook().size(), 1u);
  EXPECT_TRUE(c.rootCategory()->searchCategoryWithID(shelfA));
  gtk_widget_hide(c.preferenceController()->preferencePanel());

  // The destructive buttons themselves still delete.
  for (const auto& b : c.booksInView()) b->setIsSelected(BoxedFlag::Int(1));
  KeyedAlerts keys({KeyedAlerts::Click("Permanently Delete"), KeyedAlerts::Click("Yes")});
  c.removeBook();
  EXPECT_FALSE(fs::exists(docs + "/a.opz"));
  EXPECT_TRUE(c.defaultCategory()->getAllBook().empty());
}

// Two books may point to one file (an old library, the same file added
// under two names, through a linked folder or a link to the file): deleting
// one keeps the file the other still uses.
TEST_F(BooksTest, PermanentDeleteKeepsAFileAnotherBookUses) {
  fs::create_directories(docs + "/real");
  fs::create_directory_symlink("real", docs + "/linked");
  fs::create_symlink("real/shared.opz", docs + "/alias.opz");
  const std::string file = docs + "/real/shared.opz";
  struct Case {
    const char* deleted;  // the path of the book deleted
    const char* kept;     // the path of the book that stays
  };
  for (const Case& k :
       {Case{"/real/shared.opz", "/real/shared.opz"},
        Case{"/linked/shared.opz", "/real/shared.opz"}, Case{"/real/shared.opz", "/alias.opz"}}) {
    SCOPED_TRACE(std::string(k.deleted) + " beside " + k.kept);
    WriteFileBytes(file, "x");
    auto first = Book("first", docs + k.deleted);
    auto second = Book("second", docs + k.kept);
    AppController& c = Start({first, second});
    first = FindTitle(c, "first");
    second = FindTitle(c, "second");
    ASSERT_TRUE(first && second);
    first->setIsSelected(BoxedFlag::Int(1));
    answers = {0, 0};
    c.removeBook();
    EXPECT_EQ(c.defaultCategory()->getAllBook(), (InfoCategory::BookList{second}));
    EXPECT_TRUE(fs::exists(file));
    // The last one: its file goes, but a link is never followed.
    second->setIsSelected(BoxedFlag::Int(1));
    answers = {0, 0};
    c.removeBook();
    EXPECT_EQ(fs::exists(file), std::string(k.kept) == "/alias.opz");
    controller.reset();
  }
}

// After "Remove From LTL" the message names the download folder only when
// the files lie there.
TEST_F(BooksTest, RemoveFromLtlTellsWhereTheFilesAre) {
  const std::string folder = LibrarySettings::Text(lt::library::MLVDownloadPath);
  fs::create_directories(folder);
  AppController& c = Start({Book("downloaded", folder + "d.opz"), Book("own", docs + "/o.opz"),
                            Book("both1", folder + "e.opz"), Book("both2", docs + "/p.opz")});
  const struct {
    std::vector<std::string> titles;
    bool namesFolder;
  } cases[] = {{{"downloaded"}, true}, {{"own"}, false}, {{"both1", "both2"}, false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.titles.front());
    for (const auto& title : k.titles) FindTitle(c, title)->setIsSelected(BoxedFlag::Int(1));
    alerts.clear();
    answers = {1};
    c.removeBook();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1].title, "Remove from Leafturner Library");
    EXPECT_EQ(alerts[1].message.find(folder) != std::string::npos, k.namesFolder)
        << alerts[1].message;
    if (!k.namesFolder) {
      EXPECT_NE(alerts[1].message.find("where they were"), std::string::npos) << alerts[1].message;
    }
  }
}

TEST_F(BooksTest, PropertyPanelShowsTheFirstSelectedBook) {
  auto a = Book("a", docs + "/a.opz");
  auto b = Book("b", docs + "/b.opz");
  AppController& c = Start({a, b});
  std::vector<std::string> shown;
  c.setPropertyPanelRunner([&](const InfoBook& book) { shown.push_back(*book.title()); });
  c.openPropertyPanel();
  EXPECT_TRUE(shown.empty());
  for (const auto& book : c.booksInView())
    if (book->title() == "b") book->setIsSelected(BoxedFlag::Int(1));
  c.openPropertyPanel();
  EXPECT_EQ(shown, std::vector<std::string>{"b"});

  // The panel itself: label and value rows in order, values selectable.
  b->setSize(1500000);
  lt::library::BookProperty panel;
  GtkWidget* dialog = panel.buildPanel(*b, nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "b");
  GtkWidget* grid = nullptr;
  GList* kids =
      gtk_container_get_children(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))));
  for (GList* l = kids; l; l = l->next)
    if (GTK_IS_GRID(l->data)) grid = GTK_WIDGET(l->data);
  g_list_free(kids);
  ASSERT_TRUE(grid);
  std::vector<std::string> labels, values;
  for (int row = 0; row < 7; ++row) {
    GtkWidget* l = gtk_grid_get_child_at(GTK_GRID(grid), 0, row);
    GtkWidget* v = gtk_grid_get_child_at(GTK_GRID(grid), 1, row);
    if (!v || !GTK_IS_LABEL(l)) continue;
    labels.push_back(gtk_label_get_text(GTK_LABEL(l)));
    values.push_back(gtk_label_get_text(GTK_LABEL(v)));
    EXPECT_TRUE(gtk_label_get_selectable(GTK_LABEL(v)));
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Author", "Title", "Pagefold Type", "Location",
                                              "Size", "Received"}));
  EXPECT_EQ(values[0], "-");
  EXPECT_EQ(values[3], docs + "/b.opz");
  EXPECT_EQ(values[4], "1500 KB");
  // A second opening replaces the first panel.
  GtkWidget* again = panel.buildPanel(*a, nullptr);
  EXPECT_EQ(panel.propertyPanel(), again);
}

// From a file to the viewer: the book added through the panel shows as a
// cover on the shelf, and a double click on it opens it in the viewer.
TEST_F(BooksTest, AddedBookShowsAsACoverAndOpensOnDoubleClick) {
  lt::test::OpzWriter w;
  w.bookFolder = "cover";
  w.thumbnailName = "thumb.png";
  w.Add("thumb.png", Png());
  w.Add("book.opf", "<package/>");
  w.WriteFile(docs + "/Covered.opz");
  AppController& c = Start();
  gtk_window_resize(GTK_WINDOW(c.firstWin()), 1000, 600);
  gtk_widget_show(c.firstWin());
  lt::library::StretchView* view = c.shelfView();
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    return gtk_widget_get_allocated_width(view->widget()) > 200 &&
           gtk_layout_get_bin_window(GTK_LAYOUT(view->widget()));
  }));
  AddThroughPanel(docs + "/Covered.opz");
  ASSERT_EQ(view->booksInView().size(), 1u);
  const auto r = view->BookRect(0);
  ASSERT_GT(r.w, 0);
  // Its cover was decoded and kept with the book.
  ASSERT_TRUE(lt::test::WaitUntil([&] { return bool(view->booksInView()[0]->tempThumbnail()); }));

  lt::test::StandInViewer viewer;
  GdkWindow* bin = gtk_layout_get_bin_window(GTK_LAYOUT(view->widget()));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE, GDK_BUTTON_PRESS,
                            GDK_2BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* ev = gdk_event_new(type);
    ev->button.window = GDK_WINDOW(g_object_ref(bin));
    ev->button.x = r.x + r.w / 2;
    ev->button.y = r.y + r.h / 2;
    ev->button.button = 1;
    gdk_event_set_device(
        ev, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
  }
  // Read once the viewer has taken it.
  ASSERT_TRUE(lt::test::Pump(
      [&] { return !viewer.opened.empty() && c.booksInView()[0]->readStatus()->value == 1; }));
  EXPECT_EQ(viewer.opened[0], docs + "/Covered.opz");
}

// A file the viewer cannot open is refused when it is added, and nothing
// is added.
TEST_F(BooksTest, AddingRefusesFilesThatAreNoBooks) {
  lt::test::OpzWriter w;
  w.bookFolder = "real";
  w.Add("book.opf", "<package/>");
  WriteFileBytes(docs + "/text.opz", "not a package, only text of some length");
  WriteFileBytes(docs + "/short.opz", w.Build().substr(0, 100));
  WriteFileBytes(docs + "/notes.txt", "notes");
  WriteFileBytes(docs + "/picture.opf", "\x89PNG\r\n");
  WriteFileBytes(docs + "/empty.opf", "");
  fs::create_directories(docs + "/folder.opz");
  Start();
  for (const char* name :
       {"text.opz", "short.opz", "notes.txt", "picture.opf", "empty.opf", "folder.opz"}) {
    SCOPED_TRACE(name);
    alerts.clear();
    AddThroughPanel(docs + "/" + name);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].message.find("is not a book"), std::string::npos) << alerts[0].message;
  }
  EXPECT_TRUE(controller->defaultCategory()->getAllBook().empty());

  // Packages and documents are added.
  alerts.clear();
  w.WriteFile(docs + "/real.opz");
  WriteFileBytes(docs + "/doc.opf", "\xEF\xBB\xBF\n  <?xml version=\"1.0\"?><package/>");
  AddThroughPanel(docs + "/real.opz");
  AddThroughPanel(docs + "/doc.opf");
  EXPECT_TRUE(alerts.empty());
  EXPECT_EQ(controller->defaultCategory()->getAllBook().size(), 2u);
}

// A package's cover is kept beside the library: clearing the temporary
// files (where the package gives it up) loses none, and a cover already
// lost from there is read again from the package.
TEST_F(BooksTest, CoversOutliveTheTemporaryFiles) {
  lt::test::OpzWriter w;
  w.bookFolder = "kept";
  w.thumbnailName = "thumb.png";
  w.Add("thumb.png", Png());
  w.Add("book.opf", "<package/>");
  w.WriteFile(docs + "/kept.opz");
  w.WriteFile(docs + "/lost.opz");
  // A book of an earlier run whose cover was in the temporary files only.
  auto lost = Book("lost", docs + "/lost.opz");
  lost->setIsFileFound(BoxedFlag::Int(1));
  lost->setCoverPath(docs + "/.tmp/QuillMark/OPZ/kept/Thumbnail/gone.png");
  AppController& c = Start({lost});
  AddThroughPanel(docs + "/kept.opz");
  const auto kept = FindByUrl(docs + "/kept.opz");
  ASSERT_TRUE(kept);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return bool(kept->coverPath()); }));

  fs::remove_all(docs + "/.tmp/QuillMark/OPZ");
  ASSERT_TRUE(c.applicationShouldTerminate());
  StartController();
  // The start's checks are over once a save has run.
  ASSERT_TRUE(controller->applicationShouldTerminate());
  std::vector<std::string> covers;
  for (const auto& book : controller->defaultCategory()->getAllBook()) {
    SCOPED_TRACE(book->title().value_or(""));
    ASSERT_TRUE(book->coverPath());
    EXPECT_TRUE(LTLibraryDataManager::IsKeptCover(*book->coverPath())) << *book->coverPath();
    EXPECT_EQ(lt::test::ReadFileBytes(*book->coverPath()), Png());
    covers.push_back(*book->coverPath());
  }
  ASSERT_EQ(covers.size(), 2u);
  EXPECT_NE(covers[0], covers[1]);

  // A kept cover lost in turn (a removal that was never saved, the folder
  // cleared by hand) is read again from the package at the next start.
  fs::remove(covers[0]);
  StartController();
  ASSERT_TRUE(controller->applicationShouldTerminate());
  for (const auto& book : controller->defaultCategory()->getAllBook()) {
    SCOPED_TRACE(book->title().value_or(""));
    ASSERT_TRUE(book->coverPath());
    EXPECT_TRUE(LTLibraryDataManager::IsKeptCover(*book->coverPath())) << *book->coverPath();
    ASSERT_TRUE(fs::exists(*book->coverPath())) << *book->coverPath();
    EXPECT_EQ(lt::test::ReadFileBytes(*book->coverPath()), Png());
  }

  // A book that leaves the library takes its cover along.
  for (const auto& b : controller->booksInView()) b->setIsSelected(BoxedFlag::Int(1));
  answers = {1, 0};
  controller->removeBook();
  EXPECT_TRUE(controller->defaultCategory()->getAllBook().empty());
  for (const auto& cover : covers) EXPECT_FALSE(fs::exists(cover)) << cover;
}

// A package is read beside the window: while its reading is held, the main
// loop goes on turning (one of its turns releases the reading), and the
// facts reach the book afterwards.
TEST_F(BooksTest, AnAddedPackageIsReadWhileTheWindowAnswers) {
  lt::test::OpzWriter w;
  w.bookFolder = "mybook";
  w.thumbnailName = "thumb.png";
  w.Add("thumb.png", Png());
  w.WriteFile(docs + "/slow.opz");
  AppController& c = Start();
  auto held = std::make_shared<HeldReading>(std::chrono::seconds(10));
  c.setPackageInspectionHook(HeldReading::Hook(held));

  AddThroughPanel(docs + "/slow.opz");
  const auto book = FindByUrl(docs + "/slow.opz");
  ASSERT_TRUE(book);
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    if (held->Entered()) held->Release();
    return book->bookID() == "mybook";
  }));
  EXPECT_FALSE(held->TimedOut()) << "the package was read on the main thread";
  EXPECT_TRUE(book->tempThumbnail());
}

// Many packages added at once are read a few at a time, in turn, and every
// one of them reaches its book.
TEST_F(BooksTest, ManyAddedPackagesAreReadAFewAtATime) {
  constexpr int kPackages = 200;
  lt::test::OpzWriter w;
  w.bookFolder = "many";
  for (int i = 0; i < kPackages; ++i) w.WriteFile(docs + "/p" + std::to_string(i) + ".opz");
  AppController& c = Start();
  auto held = std::make_shared<HeldReading>(std::chrono::seconds(60));
  c.setPackageInspectionHook(HeldReading::Hook(held));
  for (int i = 0; i < kPackages; ++i) AddThroughPanel(docs + "/p" + std::to_string(i) + ".opz");
  ASSERT_TRUE(lt::test::WaitUntil([&] { return held->Entered() >= lt::threads::kMaxWorkers; }));
  held->Release();
  ASSERT_TRUE(lt::test::WaitUntil([&] {
    const auto books = controller->defaultCategory()->getAllBook();
    return books.size() == kPackages && std::all_of(books.begin(), books.end(), [](const auto& b) {
             return b->bookID() == "many";
           });
  }));
  EXPECT_EQ(held->Entered(), kPackages);
  EXPECT_LE(held->MostInside(), lt::threads::kMaxWorkers);
}

// A quit right after adding a package saves the cover and facts still being
// read; one whose reading takes longer than the quit waits for does not hold
// the quit, and its book is saved with its name.
TEST_F(BooksTest, AQuitKeepsWhatPackagesStillBeingReadGive) {
  lt::test::OpzWriter w;
  w.bookFolder = "mybook";
  w.thumbnailName = "thumb.png";
  w.Add("thumb.png", Png());
  w.WriteFile(docs + "/late.opz");
  w.bookFolder = "stuck";
  w.WriteFile(docs + "/stuck.opz");
  const std::string file = *LTLibraryDataManager::GetMacLTLibXMLPath();
  auto saved = [&](const std::string& path) -> std::shared_ptr<InfoBook> {
    auto data = LTLibraryDataManager::ParseLibrary(lt::test::ReadFileBytes(file));
    if (data && data->category)
      for (const auto& b : data->category->getAllBook())
        if (b->path() == path) return b;
    return nullptr;
  };

  AppController& c = Start();
  auto held = std::make_shared<HeldReading>(std::chrono::seconds(60));
  c.setPackageInspectionHook(HeldReading::Hook(held));
  AddThroughPanel(docs + "/late.opz");
  ASSERT_TRUE(lt::test::WaitUntil([&] { return held->Entered() == 1; }));
  // Released with no turn of the main loop before the quit.
  held->Release();
  ASSERT_TRUE(c.applicationShouldTerminate(false));
  auto late = saved(docs + "/late.opz");
  ASSERT_TRUE(late);
  EXPECT_EQ(late->bookID(), "mybook");
  ASSERT_TRUE(late->coverPath());
  EXPECT_TRUE(LTLibraryDataManager::IsKeptCover(*late->coverPath())) << *late->coverPath();

  StartController();
  auto stuck = std::make_shared<HeldReading>(std::chrono::seconds(60));
  controller->setPackageInspectionHook(HeldReading::Hook(stuck));
  AddThroughPanel(docs + "/stuck.opz");
  ASSERT_TRUE(lt::test::WaitUntil([&] { return stuck->Entered() == 1; }));
  ASSERT_TRUE(controller->applicationShouldTerminate(false));
  EXPECT_FALSE(stuck->TimedOut()) << "the quit waited for the reading to end";
  stuck->Release();
  EXPECT_TRUE(saved(docs + "/stuck.opz"));
  EXPECT_TRUE(saved(docs + "/late.opz"));
}

}  // namespace
