// The viewer program with GTK's real print dialog, on a display and session
// bus of its own: File ▸ Print, the file printer chosen in the dialog, and
// the job prints the book into the file the dialog names; a termination
// request afterwards still ends the viewer cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/Preferences.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ImageBook.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/PdfProbe.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::Shell;
using lt::test::WaitFor;

// The place (x, y) of a window on the screen; false when xdotool cannot tell.
bool WindowPlace(const std::string& window, int& x, int& y) {
  const std::string text = lt::test::ShellLine("timeout 5 xdotool getwindowgeometry " + window +
                                               " 2>/dev/null | sed -n 's/.*Position: //p'");
  return std::sscanf(text.c_str(), "%d,%d", &x, &y) == 2;
}

TEST(PrintProgram, TheRealDialogPrintsToFileOnceAndTheViewerStillEnds) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  lt::prefs::SetString("com.quillmark.macleafturner", "CheckForUpdates", "0");
  const std::string dir = lt::test::MakeTempDir("printprogram");
  const std::string book = dir + "/Printed.opz";
  constexpr int kPages = 6;
  lt::test::WriteImageBookArchive(book, "PrintedBook", kPages);
  // The file printer writes into the program's working folder: this test's.
  char former[4096];
  ASSERT_TRUE(getcwd(former, sizeof former));
  ASSERT_EQ(chdir(dir.c_str()), 0);
  session.StartViewer({book});
  ASSERT_EQ(chdir(former), 0);
  lt::test::Child& viewer = *session.Program();

  std::string window;
  ASSERT_TRUE(WaitFor([&] { return !(window = lt::test::FirstWindow("Printed")).empty(); }))
      << "no book window";
  // File ▸ Print, by its mnemonics, until the dialog shows (the menus
  // answer once the book is open).
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] {
    Shell("xdotool windowfocus --sync " + window + " key alt+f sleep 0.5 key p");
    for (int i = 0; i < 20 && dialog.empty(); ++i) {
      usleep(250 * 1000);
      dialog = lt::test::FirstWindow("Print");
    }
    return !dialog.empty();
  })) << "no print dialog";

  // The file printer, the list's only printer, is the first row under the
  // list's header: a double click on it prints.
  int x = 0, y = 0;
  ASSERT_TRUE(WindowPlace(dialog, x, y));
  ASSERT_TRUE(WaitFor([&] {
    if (lt::test::NoWindow("Print")) return true;
    Shell("xdotool mousemove " + std::to_string(x + 82) + " " + std::to_string(y + 86) +
          " click --repeat 2 --delay 80 1");
    usleep(1000 * 1000);
    return lt::test::NoWindow("Print");
  })) << "the dialog did not print";

  const std::string pdf = dir + "/output.pdf";
  int pages = 0;
  EXPECT_TRUE(WaitFor([&] {
    lt::test::PdfProbe probe(pdf);
    return (pages = probe.PageCount()) == kPages;
  })) << "pages printed into "
      << pdf << ": " << pages;
  if (pages == kPages) {
    lt::test::PdfProbe probe(pdf);
    EXPECT_TRUE(lt::test::NearPrinted(probe.CentreColour(1), lt::test::ImageBookColour(1)));
  }

  viewer.Signal(SIGTERM);
  EXPECT_EQ(viewer.Wait(), 0) << "the viewer did not end on the termination request";
}

}  // namespace
