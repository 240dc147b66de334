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

class ViewerLaunchTest : public lt::test::OneBookTest {};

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

  std::unique_ptr<lt::test::StandInViewer> viewer;
  guint later = g_timeout_add(
      6000,
      [](gpointer p) -> gboolean {
        static_cast<std::unique_ptr<lt::test::StandInViewer>*>(p)->reset(
            new lt::test::StandInViewer);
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

// A viewer that dies as it starts is told as soon as it has died, long
// before the wait for its name on the bus would end.
TEST_F(ViewerLaunchTest, AViewerThatDiesAtOnceIsToldAtOnce) {
  WriteFileBytes(docs + "/b.opz", "opz");
  const std::string program = data + "/crashing-viewer";
  WriteFileBytes(program, "#!/bin/sh\nkill -SEGV $$\n");
  fs::permissions(program, fs::perms::owner_all);
  AppController& c = StartWith(docs + "/b.opz");
  c.setViewerProgram(program);
  c.setViewerWaitMs(120000);
  Read();
  ASSERT_TRUE(lt::test::Pump([&] { return !alerts.empty(); }, std::chrono::seconds(20)));
  EXPECT_NE(alerts[0].message.find("did not start"), std::string::npos) << alerts[0].message;
  EXPECT_FALSE(IsRead());
}

// The table keeps its selection when the book read is marked.
TEST_F(ViewerLaunchTest, TheTableKeepsItsSelectionWhenTheBookIsMarkedRead) {
  WriteFileBytes(docs + "/b.opz", "opz");
  AppController& c = StartWith(docs + "/b.opz");
  lt::test::StandInViewer viewer;
  c.showList();
  c.selectRows({0});
  c.readBook();
  ASSERT_TRUE(lt::test::Pump([&] { return !viewer.opened.empty() && IsRead(); }));
  EXPECT_EQ(c.SelectedBooks(), AppController::BookList{book});
}

}  // namespace
