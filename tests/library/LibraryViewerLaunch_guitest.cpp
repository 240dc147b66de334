// Reading a book starts the viewer when it does not run: the book opens when
// the viewer takes it, however late the viewer starts, and is read only
// then; a viewer that never starts is told.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/LibrarySettings.h"
#include "tests/library/LibraryHome.h"
#include "tests/support/OpzWriter.h"
#include "tests/support/Wait.h"

namespace fs = std::filesystem;
using lt::library::BoxedFlag;
using lt::library::LibrarySettings;
using lt::test::WriteFileBytes;

namespace {

// A stand-in viewer on the bus: records the paths it is asked to open.
struct FakeViewer {
  GApplication* app = g_application_new(lt::library::kViewerAppId, G_APPLICATION_HANDLES_OPEN);
  std::vector<std::string> opened;

  FakeViewer() {
    g_signal_connect(app, "open",
                     G_CALLBACK(+[](GApplication*, GFile** files, gint n, gchar*, gpointer d) {
                       auto* me = static_cast<FakeViewer*>(d);
                       for (gint i = 0; i < n; ++i) {
                         gchar* p = g_file_get_path(files[i]);
                         me->opened.emplace_back(p ? p : "");
                         g_free(p);
                       }
                     }),
                     this);
    g_application_register(app, nullptr, nullptr);
  }
  ~FakeViewer() { g_object_unref(app); }
};

class ViewerLaunchTest : public lt::test::LibraryHomeTest {
 protected:
  // The default shelf with one book at path, shown; the controller started.
  AppController& StartWith(const std::string& path) {
    LibraryData lib;
    lib.category = InfoCategory::createRootCategory("");
    auto def = InfoCategory::initWithName("My Pagefolds", lib.category.get());
    def->setIsDefault(true);
    book = InfoBook::initWithCategoryUUID(def->uuid());
    def->addBook(book);
    book->setTitle("Book");
    book->setPath(path);
    book->setIsOnline(BoxedFlag::Int(0));
    book->setIsFileFound(BoxedFlag::Int(1));
    EXPECT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
    LibrarySettings::SetInteger(lt::library::MLVLastShelf, *def->uuid());
    StartController();
    book = controller->defaultCategory()->books().at(0);
    return *controller;
  }

  void Read() {
    book->setIsSelected(BoxedFlag::Int(1));
    controller->readBook();
  }

  bool IsRead() const { return book->readStatus() && book->readStatus()->value == 1; }

  std::shared_ptr<InfoBook> book;
};

TEST_F(ViewerLaunchTest, ABookIsReadOnceAViewerStartingLateTakesIt) {
  WriteFileBytes(docs + "/late.opz", "opz");
  // The viewer's program starts but takes its name on the bus only after
  // longer than a start used to be given.
  const std::string program = data + "/slow-viewer";
  WriteFileBytes(program, "#!/bin/sh\nexec sleep 8 >/dev/null 2>&1\n");
  fs::permissions(program, fs::perms::owner_all);
  AppController& c = StartWith(docs + "/late.opz");
  c.setViewerProgram(program);
  Read();
  EXPECT_FALSE(IsRead());

  std::unique_ptr<FakeViewer> viewer;
  guint later = g_timeout_add(
      6000,
      [](gpointer p) -> gboolean {
        static_cast<std::unique_ptr<FakeViewer>*>(p)->reset(new FakeViewer);
        return G_SOURCE_REMOVE;
      },
      &viewer);
  ASSERT_TRUE(lt::test::Pump([&] { return viewer && !viewer->opened.empty() && IsRead(); },
                             std::chrono::seconds(40)));
  EXPECT_EQ(viewer->opened, std::vector<std::string>{docs + "/late.opz"});
  EXPECT_TRUE(alerts.empty());
  if (!viewer) g_source_remove(later);
}

TEST_F(ViewerLaunchTest, AViewerThatNeverStartsIsTold) {
  WriteFileBytes(docs + "/b.opz", "opz");
  const std::string program = data + "/no-viewer";
  WriteFileBytes(program, "#!/bin/sh\nexit 0\n");
  fs::permissions(program, fs::perms::owner_all);
  AppController& c = StartWith(docs + "/b.opz");
  c.setViewerProgram(program);
  c.setViewerWaitMs(300);
  Read();
  ASSERT_TRUE(lt::test::Pump([&] { return !alerts.empty(); }));
  EXPECT_NE(alerts[0].message.find("did not start"), std::string::npos) << alerts[0].message;
  EXPECT_FALSE(IsRead());
}

// The table keeps its selection when the book read is marked.
TEST_F(ViewerLaunchTest, TheTableKeepsItsSelectionWhenTheBookIsMarkedRead) {
  WriteFileBytes(docs + "/b.opz", "opz");
  AppController& c = StartWith(docs + "/b.opz");
  FakeViewer viewer;
  c.showList();
  c.selectRows({0});
  c.readBook();
  ASSERT_TRUE(lt::test::Pump([&] { return !viewer.opened.empty() && IsRead(); }));
  EXPECT_EQ(c.SelectedBooks(), AppController::BookList{book});
}

}  // namespace
