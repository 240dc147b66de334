// The controller keeps the user's library and tells when it cannot: a save
// that fails is told once and the quit asks what to do; a book whose path is
// no UTF-8 text still opens after a restart; a large library is read, and
// written at a quit, while the window answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/LibrarySettings.h"
#include "tests/library/LibraryHome.h"
#include "tests/support/LibraryStandin.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;
using lt::library::BoxedFlag;
using lt::library::LibrarySettings;
using lt::test::ReadFileBytes;
using lt::test::WriteFileBytes;

namespace {

class KeepingTest : public lt::test::OneBookTest {
 protected:
  std::string LibraryFile() const { return data + "/Mac LTLibrary/MacLTLib.plist"; }
};

void MakeReadOnly(const std::string& path, bool readOnly) {
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  readOnly ? fs::perm_options::remove : fs::perm_options::add);
}

TEST_F(KeepingTest, AFailedSaveIsToldOnceAndTheQuitAsks) {
  AppController& c = StartWith(docs + "/b.opz");
  const std::string file = LibraryFile();
  const std::string before = ReadFileBytes(file);
  InfoCategory::initWithName("Added", c.defaultCategory());
  MakeReadOnly(file, true);

  // The periodic saves fail: told once, not at every save.
  ASSERT_TRUE(lt::test::PeriodicSave(c));
  ASSERT_TRUE(lt::test::PeriodicSave(c));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].message.find("could not be saved"), std::string::npos) << alerts[0].message;
  EXPECT_EQ(ReadFileBytes(file), before);

  // Quitting asks; closing the alert (its last button) stays.
  answers = {2};
  EXPECT_FALSE(c.applicationShouldTerminate());
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_EQ(alerts[1].buttons,
            (std::vector<std::string>{"Try Again", "Quit Without Saving", "Cancel"}));
  // Quitting without saving leaves the file as it was.
  answers = {1};
  EXPECT_TRUE(c.applicationShouldTerminate());
  EXPECT_EQ(ReadFileBytes(file), before);
  // Ended from outside, nothing is asked.
  EXPECT_TRUE(c.applicationShouldTerminate(false));
  EXPECT_EQ(alerts.size(), 3u);

  // Trying again once the file can be written saves and quits.
  int asked = 0;
  c.setAlertHandler([&](const std::string&, const std::string&, const std::vector<std::string>&) {
    ++asked;
    MakeReadOnly(file, false);
    return 0;
  });
  EXPECT_TRUE(c.applicationShouldTerminate());
  EXPECT_EQ(asked, 1);
  EXPECT_NE(ReadFileBytes(file).find("Added"), std::string::npos);

  // After a save that worked, a new failure (of a save after a change) is
  // told again.
  MakeReadOnly(file, true);
  InfoCategory::initWithName("Later", c.defaultCategory());
  ASSERT_TRUE(lt::test::PeriodicSave(c));
  EXPECT_EQ(asked, 2);
  MakeReadOnly(file, false);
}

// While a quit asks about its failed save, a second quit (asked twice from
// the desktop) and a periodic save that fails add no alert on top of it.
TEST_F(KeepingTest, AQuitThatAsksIsAskedOnce) {
  AppController& c = StartWith(docs + "/b.opz");
  MakeReadOnly(LibraryFile(), true);
  int asked = 0;
  c.setAlertHandler([&](const std::string&, const std::string&, const std::vector<std::string>&) {
    if (++asked == 1) {
      EXPECT_FALSE(c.applicationShouldTerminate());
      EXPECT_TRUE(lt::test::PeriodicSave(c));
    }
    return 2;
  });
  EXPECT_FALSE(c.applicationShouldTerminate());
  EXPECT_EQ(asked, 1);
  // The quit asks again once the first has been answered.
  EXPECT_FALSE(c.applicationShouldTerminate());
  EXPECT_EQ(asked, 2);
  MakeReadOnly(LibraryFile(), false);
}

// The periodic save writes only after a change, and on a worker: the call
// returns before the file is replaced, and the previous save becomes the
// backup.
TEST_F(KeepingTest, ThePeriodicSaveWritesOnlyAfterAChange) {
  WriteFileBytes(docs + "/b.opz", "opz");
  AppController& c = StartWith(docs + "/b.opz");
  const std::string file = LibraryFile();
  auto identity = [&] {
    struct stat st {};
    ::stat(file.c_str(), &st);
    return std::pair<ino_t, long long>(st.st_ino,
                                       st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec);
  };
  ASSERT_TRUE(lt::test::PeriodicSave(c));
  const auto saved = identity();
  const std::string before = ReadFileBytes(file);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(lt::test::PeriodicSave(c));
  EXPECT_EQ(identity(), saved);

  book->setTitle("Changed");
  c.saveChangePeriodical();
  EXPECT_TRUE(c.saveUnderWay());
  EXPECT_EQ(ReadFileBytes(file), before);
  ASSERT_TRUE(lt::test::Pump([&] { return !c.saveUnderWay(); }));
  EXPECT_NE(ReadFileBytes(file).find("Changed"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(file + ".bak"), before);
  EXPECT_TRUE(alerts.empty());
}

// The quit's save is written on a worker while the main loop turns (a
// large library takes seconds to write): here the new file is a pipe, and
// its reader takes the bytes only once the loop has turned while the
// writer waits on the pipe.
TEST_F(KeepingTest, TheQuitsSaveIsWrittenWhileTheLoopTurns) {
  AppController& c = StartWith(docs + "/b.opz");
  // More than a pipe holds: the writer waits for the reader.
  book->setTitle(std::string(256 * 1024, 'x'));
  const std::string temp = LibraryFile() + ".tmp";
  ASSERT_EQ(0, ::mkfifo(temp.c_str(), 0600));
  struct Pipe {
    std::atomic<bool> writing{false}, loopTurned{false};
  } pipe;
  std::string written;
  std::thread reader([&] {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    pipe.writing = true;
    // Emptied once the loop turned, or at the deadline.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pipe.loopTurned && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    char block[65536];
    ssize_t n;
    while ((n = ::read(fd, block, sizeof block)) > 0)
      written.append(block, static_cast<std::size_t>(n));
    ::close(fd);
  });
  const guint watch = g_timeout_add(
      5,
      +[](gpointer d) -> gboolean {
        auto* p = static_cast<Pipe*>(d);
        if (p->writing) p->loopTurned = true;
        return G_SOURCE_CONTINUE;
      },
      &pipe);
  // A pipe cannot be synced: this save fails, and the quit, not asking,
  // goes on.
  EXPECT_TRUE(c.applicationShouldTerminate(false));
  g_source_remove(watch);
  reader.join();
  EXPECT_TRUE(pipe.loopTurned) << "the loop stood still while the file was written";
  EXPECT_NE(written.find("xxxx"), std::string::npos);
  EXPECT_FALSE(fs::exists(temp));
}

TEST_F(KeepingTest, ABookWhosePathIsNoTextOpensAfterARestart) {
  const std::string path = docs + "/caf\xe9 bell\x07.opz";
  WriteFileBytes(path, "opz");
  StartWith(path);
  ASSERT_TRUE(controller->applicationShouldTerminate());
  StartController();
  book = controller->defaultCategory()->books().at(0);
  EXPECT_EQ(book->path(), path);
  lt::test::StandInViewer viewer;
  Read();
  ASSERT_TRUE(lt::test::Pump([&] { return !viewer.opened.empty() && IsRead(); }));
  EXPECT_EQ(viewer.opened, std::vector<std::string>{path});
  EXPECT_TRUE(alerts.empty());
}

}  // namespace

namespace {

// A library file too large to read in place is read on a worker: the start
// returns at once with the window built but its library and toolbar taking
// no input; what is handed to the program meanwhile is taken once the
// library is read, not lost under it.
TEST_F(KeepingTest, ALargeLibraryIsReadWhileTheWindowAnswers) {
  constexpr int kBooks = 8000;
  AppController& c = StartOnShelves([](InfoCategory& def, InfoCategory&) {
    for (int i = 0; i < kBooks; ++i) {
      auto book = InfoBook::initWithCategoryUUID(def.uuid());
      book->setTitle("Book number " + std::to_string(i));
      book->setPath("/nowhere/books/book-with-a-longer-name-" + std::to_string(i) + ".opz");
      book->setUrl("http://books.example.com/library/book" + std::to_string(i) + ".opz");
      def.addBook(book);
    }
  });
  ASSERT_GT(fs::file_size(LibraryFile()), AppController::kLoadInPlaceBytes);
  ASSERT_TRUE(c.firstWin());
  EXPECT_TRUE(c.booksInView().empty()) << "the start waited for the library";
  EXPECT_FALSE(gtk_widget_is_sensitive(c.toolbar()));
  EXPECT_FALSE(c.validate(lt::library::booklist::Command::OpenAddBookPanel));
  c.getUrl({"/x"}, lt::test::Delimited("SubURL|pub, 12 ,http://h/new.csv"));

  ASSERT_TRUE(lt::test::Pump([&] { return !c.libraryLoading(); }));
  EXPECT_EQ(c.booksInView().size(), std::size_t{kBooks});
  EXPECT_TRUE(gtk_widget_is_sensitive(c.toolbar()));
  EXPECT_TRUE(c.validate(lt::library::booklist::Command::OpenAddBookPanel));
  ASSERT_EQ(c.subscriptionList().size(), 1u);
  EXPECT_EQ(c.subscriptionList()[0]->subscriptionURL(), "http://h/new.csv");
}

// The table of a large shelf takes its first rows at once and the rest a
// slice a turn: the rows still to come bring their books' selection, and
// books added, changed or removed meanwhile keep rows and books together.
TEST_F(KeepingTest, ALargeShelfsTableIsFilledASliceATurn) {
  constexpr int kBooks = 3 * static_cast<int>(AppController::kFirstTableRows);
  AppController& c = StartOnShelves([](InfoCategory& def, InfoCategory&) {
    for (int i = 0; i < kBooks; ++i) {
      auto book = InfoBook::initWithCategoryUUID(def.uuid());
      book->setTitle("Book " + std::to_string(i));
      def.addBook(book);
    }
  });
  ASSERT_TRUE(lt::test::Pump([&] { return !c.libraryLoading(); }));
  c.showList();
  auto* table = GTK_TREE_VIEW(c.bookTable());
  GtkTreeSelection* selection = gtk_tree_view_get_selection(table);
  auto rows = [&] {
    return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(table), nullptr);
  };
  ASSERT_TRUE(lt::test::Pump([&] { return rows() == kBooks; }));

  // The last shown book selected, another changed and one removed while
  // the rows come.
  const auto last = c.booksInView().back();
  last->setIsSelected(BoxedFlag::Int(1));
  c.filterBooks();
  EXPECT_EQ(rows(), static_cast<gint>(AppController::kFirstTableRows));
  const auto changed = c.booksInView()[2000];
  changed->setTitle("Book 0 changed");
  c.bookChanged(changed);
  const auto removed = c.booksInView()[2500];
  c.defaultCategory()->removeBook(removed);
  c.bookRemoved(removed);
  ASSERT_TRUE(lt::test::Pump([&] { return rows() == kBooks - 1; }));
  lt::test::PumpFor(50);
  EXPECT_EQ(rows(), kBooks - 1);
  EXPECT_EQ(c.booksInView().size(), std::size_t{kBooks - 1});
  EXPECT_EQ(c.SelectedBooks(), AppController::BookList{last});
  EXPECT_EQ(gtk_tree_selection_count_selected_rows(selection), 1);
  const auto at = std::find(c.booksInView().begin(), c.booksInView().end(), last);
  GtkTreePath* path =
      gtk_tree_path_new_from_indices(static_cast<gint>(at - c.booksInView().begin()), -1);
  EXPECT_TRUE(gtk_tree_selection_path_is_selected(selection, path));
  gtk_tree_path_free(path);
}

}  // namespace
