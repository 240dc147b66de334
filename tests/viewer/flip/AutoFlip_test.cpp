// Automatic flipping without a book view: the steps through a page range
// with each end action, manual mode, the interval texts, the timer delays,
// and one process with one timer however often flipping starts.
#include "viewer/package/Autoflip.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

#include "tests/support/Wait.h"
#include "viewer/flip/AtFpInterface.h"
#include "viewer/flip/AutoFlipProc.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"

namespace {

TAutoFlipRecord Record(int current, TDirectionMode direction, TActionMode action) {
  TAutoFlipRecord r;
  r.firstPage = 0;
  r.lastPage = 9;
  r.currentPage = current;
  r.direction = direction;
  r.action = action;
  return r;
}

// The pages the next `steps` steps ask for (-1: nothing happens).
std::vector<int> Steps(CAutoFlipProc& proc, int steps, bool towardsRight = false) {
  std::vector<int> pages;
  for (int i = 0; i < steps; ++i) pages.push_back(proc.NextPage(towardsRight));
  return pages;
}

// A book document whose automatic-flipping setting holds these texts.
class Book {
 public:
  Book(const char* direction, const char* interval, const char* atEnd) : m_Opf(new CCustomOpf) {
    m_Opf->Hold();
    CAutoflip* a = m_Opf->getFlipdoc()->getBookAttribute()->m_pAutoflip;
    a->setEnabled(true);
    a->setFlipDirection(PPx::CFString(direction));
    a->setFlipInterval(PPx::CFString(interval));
    a->setAtend(PPx::CFString(atEnd));
  }
  ~Book() { m_Opf->Release(); }
  CFlipdoc* doc() { return m_Opf->getFlipdoc(); }

 private:
  CCustomOpf* m_Opf;
};

TEST(AutoFlipSteps, EachEndActionOverPages0To9) {
  struct Case {
    const char* name;
    int current;
    TDirectionMode direction;
    TActionMode action;
    std::vector<int> pages;
  } cases[] = {
      {"forward, stop", 4, kAutoFlipForward, kAutoFlipStop, {5, 7, 9, -1, -1}},
      {"forward, reverse: back to the start and on again",
       4,
       kAutoFlipForward,
       kAutoFlipReverse,
       {5, 7, 9, 7, 6, 4, 2, 0, 2, 3}},
      {"forward, repeat", 4, kAutoFlipForward, kAutoFlipRepeat, {5, 7, 9, 0, 1}},
      {"backward, repeat: on from the last page", 2, kAutoFlipBackward, kAutoFlipRepeat, {0, 9, 8}},
      {"backward, stop", 2, kAutoFlipBackward, kAutoFlipStop, {0, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CAutoFlipProc proc(nullptr, 3000, Record(c.current, c.direction, c.action));
    EXPECT_EQ(Steps(proc, int(c.pages.size())), c.pages);
  }
  // The counters of the first case: 6, 8, 10, then 12 past the end.
  CAutoFlipProc proc(nullptr, 3000, Record(4, kAutoFlipForward, kAutoFlipRepeat));
  proc.NextPage(false);
  EXPECT_EQ(proc.GetRecord().currentPage, 6);
  // Backward at the start with repeat: the counter goes past the last page.
  CAutoFlipProc back(nullptr, 3000, Record(2, kAutoFlipBackward, kAutoFlipRepeat));
  Steps(back, 2);
  EXPECT_EQ(back.GetRecord().currentPage, 10);
}

TEST(AutoFlipSteps, ManualModeFollowsTheSideAndHoldsAtTheEnds) {
  CAutoFlipProc proc(nullptr, 3000, Record(6, kAutoFlipManual, kAutoFlipRepeat));
  EXPECT_EQ(proc.NextPage(true), 7);
  EXPECT_EQ(proc.NextPage(false), 6);
  EXPECT_EQ(proc.NextPage(true), 7);
  EXPECT_EQ(proc.NextPage(true), 9);
  // At the end any action but stop asks for page 0, and the counter stays.
  EXPECT_EQ(proc.NextPage(true), 0);
  EXPECT_EQ(proc.GetRecord().currentPage, 10);
  EXPECT_EQ(proc.GetRecord().direction, kAutoFlipManual);

  CAutoFlipProc stop(nullptr, 3000, Record(0, kAutoFlipManual, kAutoFlipStop));
  EXPECT_EQ(stop.NextPage(false), -1);
  EXPECT_EQ(stop.GetRecord().currentPage, 0);
}

TEST(AutoFlipOptions, IntervalTexts) {
  struct Case {
    const char* text;
    int ms;
  } cases[] = {
      {"2500ms", 2500},   {" 2500 MS ", 2500},
      {"\t3000\n", 3000}, {"12abc", 12},
      {"abc", 0},         {"", 0},
      {"ms", 0},          {"-5", 0},
      {"1000mS", 1000},   {"99999999999999999999", INT_MAX},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CAtFpInterface::ParseInterval(PPx::CFString(c.text)), c.ms) << '"' << c.text << '"';
}

TEST(AutoFlipOptions, WordsOfTheBookSettings) {
  struct Case {
    const char *direction, *atEnd;
    TDirectionMode wantDirection;
    TActionMode wantAction;
  } cases[] = {
      {"manual", "stop", kAutoFlipManual, kAutoFlipStop},
      {"backward", "reverse", kAutoFlipBackward, kAutoFlipReverse},
      {"forward", "repeat", kAutoFlipForward, kAutoFlipRepeat},
      {"Backward", "Stop", kAutoFlipForward, kAutoFlipRepeat},  // exact words only
      {"", "", kAutoFlipForward, kAutoFlipRepeat},
  };
  CAtFpInterface flipping;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    Book book(c.direction, "1500ms", c.atEnd);
    TDirectionMode direction = kAutoFlipBackward;
    TActionMode action = kAutoFlipStop;
    int interval = -7;
    flipping.GetAutoFlipOpts(book.doc(), direction, action, interval);
    EXPECT_EQ(direction, c.wantDirection);
    EXPECT_EQ(action, c.wantAction);
    EXPECT_EQ(interval, 1500);
  }
  // Without a document nothing changes.
  TDirectionMode direction = kAutoFlipManual;
  TActionMode action = kAutoFlipStop;
  int interval = 42;
  flipping.GetAutoFlipOpts(nullptr, direction, action, interval);
  EXPECT_EQ(direction, kAutoFlipManual);
  EXPECT_EQ(action, kAutoFlipStop);
  EXPECT_EQ(interval, 42);
}

TEST(AutoFlipOptions, TimerDelayInWholeSeconds) {
  struct Case {
    int ms, seconds;
  } cases[] = {{3000, 3}, {2500, 2}, {1500, 1}, {999, 0}, {0, 0}, {-1, 0}};
  for (const Case& c : cases) EXPECT_EQ(CAutoFlipProc::DelaySeconds(c.ms), c.seconds) << c.ms;
}

// Started twice, the interface keeps one process; Play arms one timer, which
// makes one step and is removed; an odd current page counts as the next even.
TEST(AutoFlipInterface, OneProcessAndOneTimer) {
  auto flipping = std::make_unique<CAtFpInterface>();
  flipping->ExecAutoFlip(nullptr, nullptr, 0, 9, 4);
  CAutoFlipProc* first = flipping->GetProcess();
  ASSERT_TRUE(first);
  flipping->ExecAutoFlip(nullptr, nullptr, 0, 9, 5);
  CAutoFlipProc* proc = flipping->GetProcess();
  ASSERT_TRUE(proc);
  // Without options: forward and repeat; 5 counts as 6, the first step made 8.
  EXPECT_EQ(proc->GetRecord().currentPage, 8);

  flipping->SetInterval(999);  // an immediate timer
  EXPECT_EQ(proc->GetInterval(), 999);
  flipping->Play();
  flipping->Play();
  ASSERT_TRUE(proc->IsInstalled());
  ASSERT_TRUE(lt::test::Pump([&] { return !proc->IsInstalled(); }));
  lt::test::PumpFor(50);
  EXPECT_EQ(proc->GetRecord().currentPage, 10) << "one step, from one timer";

  flipping->Stop();
  EXPECT_EQ(flipping->GetProcess(), proc) << "Stop keeps the process";
  flipping->Trigger();
  EXPECT_EQ(proc->GetRecord().currentPage, 0) << "repeat: back to the first page";

  // A timer pending when the interface goes never fires.
  flipping->Play();
  flipping.reset();
  lt::test::PumpFor(50);
}

TEST(AutoFlipInterface, StoppedAtAnEndTheFiredTimerStays) {
  Book book("forward", "0", "stop");
  CAtFpInterface flipping;
  flipping.ExecAutoFlip(nullptr, book.doc(), 0, 3, 2);  // first step: page 3
  CAutoFlipProc* proc = flipping.GetProcess();
  ASSERT_TRUE(proc);
  EXPECT_EQ(proc->GetInterval(), 0);
  flipping.Play();
  ASSERT_TRUE(lt::test::Pump([&] { return proc->GetRecord().currentPage == 6; }));
  lt::test::PumpFor(50);
  EXPECT_TRUE(proc->IsInstalled()) << "nothing happened: the fired timer is kept";
  flipping.Play();
  lt::test::PumpFor(50);
  EXPECT_EQ(proc->GetRecord().currentPage, 6) << "so later Play requests do nothing";
  flipping.StopAutoFlip();
  EXPECT_EQ(flipping.GetProcess(), nullptr);
}

}  // namespace
