// The library controller's tests run on a session bus of their own, with
// fresh settings, data and documents folders, and a controller that ends
// with the test; its alerts are recorded and answered as the test says.
#pragma once
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryPrefs.h"
#include "library/app/AppController.h"
#include "library/app/LibrarySettings.h"
#include "platform/Preferences.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace lt::test {

// A periodic save, waited for to its end (it writes on a worker); false
// when it did not end in time.
inline bool PeriodicSave(AppController& c) {
  c.saveChangePeriodical();
  return Pump([&] { return !c.saveUnderWay(); });
}

struct LibraryAlert {
  std::string title, message;
  std::vector<std::string> buttons;
};

class LibraryHomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bus.Ok());
    // Each test starts without settings or a library.
    ::unlink(lt::prefs::DomainFile(lt::library::kLibraryDomain).c_str());
    data = MakeTempDir("data");
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    docs = MakeTempDir("docs");
    setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
    setenv("LT_LIBRARY_HOST", "http://127.0.0.1:9", 1);
    std::filesystem::create_directories(docs + "/.tmp/QuillMark/OPZ");
  }

  void TearDown() override {
    controller.reset();
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  // A controller over the library saved so far, awake: its alerts recorded
  // and answered from `answers` (0 once none is left), web pages opened
  // nowhere, and no viewer installed.
  AppController& StartController() {
    controller = std::make_unique<AppController>(nullptr);
    controller->setAlertHandler(
        [this](const std::string& t, const std::string& m, const std::vector<std::string>& b) {
          alerts.push_back({t, m, b});
          if (answers.empty()) return 0;
          const int answer = answers.front();
          answers.pop_front();
          return answer;
        });
    controller->setUrlOpener([](const std::string&) {});
    controller->setViewerProgram(std::string());
    controller->awakeFromNib();
    return *controller;
  }

  // StartController over a saved library whose default shelf "My Pagefolds"
  // holds shelf "A" and is the one shown; fill adds to the two shelves
  // before the library is saved.
  AppController& StartOnShelves(
      const std::function<void(InfoCategory& def, InfoCategory& a)>& fill) {
    LibraryData lib;
    lib.category = InfoCategory::createRootCategory("");
    auto def = InfoCategory::initWithName("My Pagefolds", lib.category.get());
    def->setIsDefault(true);
    auto a = InfoCategory::initWithName("A", def.get());
    fill(*def, *a);
    EXPECT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
    lt::library::LibrarySettings::SetInteger(lt::library::MLVLastShelf, *def->uuid());
    return StartController();
  }

  PrivateBus bus;
  std::string data, docs;
  std::unique_ptr<AppController> controller;
  std::vector<LibraryAlert> alerts;
  std::deque<int> answers;
};

// A stand-in viewer on the bus: records every open request, the item (its
// path, or its URI when it has none) and the hint that came with it.
struct StandInViewer {
  GApplication* app = g_application_new(lt::library::kViewerAppId, G_APPLICATION_HANDLES_OPEN);
  std::vector<std::string> opened, hints;

  StandInViewer() {
    g_signal_connect(app, "open",
                     G_CALLBACK(+[](GApplication*, GFile** files, gint n, gchar* hint, gpointer d) {
                       auto* me = static_cast<StandInViewer*>(d);
                       for (gint i = 0; i < n; ++i) {
                         gchar* p = g_file_get_path(files[i]);
                         gchar* u = p ? p : g_file_get_uri(files[i]);
                         me->opened.emplace_back(u);
                         me->hints.emplace_back(hint ? hint : "");
                         g_free(u);
                       }
                     }),
                     this);
    g_application_register(app, nullptr, nullptr);
  }
  ~StandInViewer() { g_object_unref(app); }
};

// A library of one book on the default shelf, shown, whose reading the
// tests ask for as the Read command does.
class OneBookTest : public LibraryHomeTest {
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
    book->setIsOnline(lt::library::BoxedFlag::Int(0));
    book->setIsFileFound(lt::library::BoxedFlag::Int(1));
    EXPECT_TRUE(LTLibraryDataManager::saveLibraryData(&lib));
    lt::library::LibrarySettings::SetInteger(lt::library::MLVLastShelf, *def->uuid());
    StartController();
    book = controller->defaultCategory()->books().at(0);
    return *controller;
  }

  void Read() {
    book->setIsSelected(lt::library::BoxedFlag::Int(1));
    controller->readBook();
  }

  bool IsRead() const { return book->readStatus() && book->readStatus()->value == 1; }

  std::shared_ptr<InfoBook> book;
};

}  // namespace lt::test
