// The viewer program, on a display and session bus of its own, on a book of
// pictures that declare huge sizes in a few bytes (an SVG of 10000 x 10000
// used by 40 x 40 picture items, saved under a PNG name; a page that is a
// 10000 x 10000 JPEG; a page of twenty more such items): the first spread
// shows, and the program's peak memory stays within its budget.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/PrivateSession.h"
#include "tests/support/TestEnv.h"

namespace {

using lt::test::ScreenPixels;

// Peak memory allowed to the viewer on this book, in kB. Decoded at their
// full sizes these pictures would take gigabytes (each SVG 400 MB, the JPEG
// 400 MB); at the sizes shown, a few megabytes.
constexpr long kBudgetKb = 600 * 1024;

// The peak resident size of a process, in kB; -1 when unknown.
long PeakKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(HostilePictureProgram, ABookOfHugeDeclaredPicturesOpensWithinItsMemoryBudget) {
  lt::test::PrivateSession session;
  ASSERT_EQ(session.Error(), "");
  const std::string dir = lt::test::MakeTempDir("hostileprogram");
  const std::string book = dir + "/Hostile.opz";
  lt::test::WriteHostilePictureBook(book, "HostileBook");
  session.StartViewer({book});
  ASSERT_NE(session.Program(), nullptr);

  // The first spread: the three items' green on the left page, the large
  // JPEG's grey filling the right one.
  constexpr std::uint32_t kGreen = 0x00AA00, kGrey = 0x808080;
  ScreenPixels shot;
  const bool shown = session.WaitForSettledShot(
      shot, lt::test::CountOf(kGrey, 4),
      [&](const ScreenPixels& s) { return s.Count(kGreen) > 300 && s.Count(kGrey, 4) > 40000; },
      dir + "/hostile.png");
  EXPECT_TRUE(shown) << "green " << shot.Count(kGreen) << ", grey " << shot.Count(kGrey, 4)
                     << "; screenshot " << dir << "/hostile.png";
  ASSERT_TRUE(session.Program()->Running()) << "the viewer ended";
  const long peak = PeakKb(session.Program()->Pid());
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, kBudgetKb) << "peak memory " << peak / 1024 << " MB";
}

}  // namespace
