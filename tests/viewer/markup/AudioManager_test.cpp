// The book's audio conductor without a window: book music by page range and
// book-wide, page audio of the facing pages taking turns, pause and resume,
// and the end notice request.
#include "viewer/markup/AudioManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/WarningCount.h"
#include "tests/viewer/markup/AudioFixture.h"
#include "viewer/package/AudioController.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/pages/Content.h"

namespace lt::test {
namespace {

// A book's main content with ten page contents, and its range list.
class AudioManagerTest : public AudioTest {
 protected:
  AudioManagerTest() : m_Root(new CContent("root", nullptr)), m_Ranges(10) {
    for (int i = 0; i < 10; ++i) {
      auto* page = new CContent(PPx::CFString(("p" + std::to_string(i)).c_str()), nullptr);
      m_Root->AddContent(page, false);
      page->_Release();
    }
  }
  ~AudioManagerTest() override {
    while (!m_Ranges.IsEmpty()) delete static_cast<bgaudio*>(m_Ranges.RemoveHead());
    m_Root->_Release();
  }

  IContentAttribute* Page(int index) { return m_Root->GetContent(index)->Attribute(); }
  void SetPageAudio(int index, std::vector<std::string> primary, bool primaryLoop,
                    std::vector<std::string> secondary = {}, bool secondaryLoop = true) {
    for (const std::string& s : primary) Page(index)->getPrimaryList()->AddTail(s.c_str());
    for (const std::string& s : secondary) Page(index)->getSecondaryList()->AddTail(s.c_str());
    Page(index)->setPrimaryLoop(primaryLoop);
    Page(index)->setSecondaryLoop(secondaryLoop);
  }
  bgaudio* AddRange(int start, int end, const std::string& song) {
    auto* range = new bgaudio();
    range->start = start;
    range->end = end;
    range->songs.AddTail(song.c_str());
    m_Ranges.AddTail(range);
    return range;
  }
  std::unique_ptr<CAudioManager> PageManager() {
    return std::make_unique<CAudioManager>(PPx::CFString(Dir().c_str()), m_Root, nullptr);
  }
  std::unique_ptr<CAudioManager> RangeManager() {
    return std::make_unique<CAudioManager>(PPx::CFString(Dir().c_str()), m_Root, &m_Ranges,
                                           nullptr);
  }
  static std::string Song(CAudioListPlayer* list) {
    CAudioPlayer* p = list ? list->GetCurrentPlayer() : nullptr;
    return p ? BaseName(p->GetPath().GetUtf8()) : "";
  }

  CContent* m_Root;
  CObList m_Ranges;
};

TEST_F(AudioManagerTest, RangeMusicChangesOnlyWhenTheLeftPageLeavesItsRange) {
  bgaudio* first = AddRange(0, 3, "one.wav");
  bgaudio* second = AddRange(4, 9, "two.wav");
  auto manager = RangeManager();
  manager->StartAllAudio(2, 3);
  EXPECT_EQ(manager->GetCurrentRange(), first);
  EXPECT_EQ(Song(manager->GetBookPlayer()), "one.wav");

  manager->StartAllAudio(4, 5);
  EXPECT_EQ(manager->GetCurrentRange(), second);
  CAudioListPlayer* playing = manager->GetBookPlayer();
  EXPECT_EQ(Song(playing), "two.wav");
  EXPECT_EQ(playing->GetSongCount(), 1);

  manager->StartAllAudio(6, 7);
  manager->StartAllAudio(-1, -1);
  EXPECT_EQ(manager->GetBookPlayer(), playing) << "the range's music goes on";
  EXPECT_EQ(playing->GetSongCount(), 1);

  manager->StopAllAudio();
  EXPECT_EQ(manager->GetBookPlayer(), nullptr);
  EXPECT_EQ(manager->GetCurrentRange(), nullptr);
}

TEST_F(AudioManagerTest, OverlappingRangesPreferTheCurrentOneThenFileOrder) {
  bgaudio* early = AddRange(0, 5, "early.wav");
  bgaudio* late = AddRange(3, 9, "late.wav");
  struct Step {
    int left, right;
    bgaudio* plays;
  };
  // The first range holding the left page wins; one that plays already goes
  // on while it holds the left page; without a left page in any range the
  // last one holding the right page plays.
  const std::vector<std::vector<Step>> walks = {
      {{3, 4, early}},
      {{6, 7, late}, {3, 4, late}},
      {{-1, 4, late}},
      {{10, 4, late}},
  };
  for (const auto& walk : walks) {
    auto manager = RangeManager();
    for (const Step& step : walk) {
      SCOPED_TRACE(std::to_string(step.left) + "/" + std::to_string(step.right));
      manager->StartAllAudio(step.left, step.right);
      EXPECT_EQ(manager->GetCurrentRange(), step.plays);
    }
  }
}

TEST_F(AudioManagerTest, ABookWideListPlaysOnAcrossAllPages) {
  CStringList book;
  book.AddTail("book.wav");
  CAudioManager manager(PPx::CFString(Dir().c_str()), m_Root, &book, nullptr);
  manager.StartAllAudio(0, 1);
  CAudioListPlayer* player = manager.GetBookPlayer();
  ASSERT_NE(player, nullptr);
  EXPECT_TRUE(player->GetLoop());
  for (int left : {2, 4, -1, 8}) manager.StartAllAudio(left, left + 1);
  EXPECT_EQ(manager.GetBookPlayer(), player);
  EXPECT_EQ(player->GetSongCount(), 1);
  EXPECT_FALSE(manager.SetNotifyWhenStopFlag(true)) << "book music gives no end notice";
}

TEST_F(AudioManagerTest, FacingPagesTakeTurnsInReadingOrder) {
  Tone("l.wav", 0.2);
  Tone("r.wav", 0.2, 660);
  struct Case {
    bool leftLoop, rightLoop;
    std::vector<std::string> songs;  // the first songs started, in order
    bool timerAfter;                 // the hand-over timer still runs
  } cases[] = {
      {false, false, {"L:l.wav", "R:r.wav"}, false},
      {true, true, {"L:l.wav", "R:r.wav", "L:l.wav", "R:r.wav", "L:l.wav"}, true},
      {false, true, {"L:l.wav", "R:r.wav", "R:r.wav", "R:r.wav"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("left loops ") + (c.leftLoop ? "yes" : "no") + ", right loops " +
                 (c.rightLoop ? "yes" : "no"));
    for (int i : {0, 1}) {
      Page(i)->getPrimaryList()->RemoveAll();
      SetPageAudio(i, {i == 0 ? "l.wav" : "r.wav"}, i == 0 ? c.leftLoop : c.rightLoop);
    }
    auto manager = PageManager();
    manager->StartAllAudio(0, 1);
    CAudioListPlayer* left = manager->GetPagePlayer(ePageAudioLeft, true);
    CAudioListPlayer* right = manager->GetPagePlayer(ePageAudioRight, true);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(manager->GetPlayingSide(), ePageAudioLeft);
    SongLog log;
    log.entries.push_back("L:" + Song(left));
    log.Watch("L", left);
    log.Watch("R", right);
    ASSERT_TRUE(log.WaitFor(c.songs.size()));
    if (!c.timerAfter) {
      // The turns have ended: the looping page plays alone, the others stay silent.
      ASSERT_TRUE(WaitUntil([&] {
        log.Poll();
        return !manager->IsInstalled();
      }));
      EXPECT_TRUE(left->IsStopped());
      EXPECT_EQ(right->IsStopped(), !c.rightLoop);
    }
    log.entries.resize(c.songs.size());
    EXPECT_EQ(log.entries, c.songs);
    EXPECT_EQ(manager->IsInstalled(), c.timerAfter);
  }
}

TEST_F(AudioManagerTest, PageAudioStartsOncePerSpreadAndACenterfoldPlaysAsTheLeftPage) {
  SetPageAudio(2, {"two.wav"}, true, {"under.wav"}, true);
  SetPageAudio(3, {"three.wav"}, true);
  Page(5)->setMusic("single.wav");
  auto manager = PageManager();
  EXPECT_FALSE(manager->SetNotifyWhenStopFlag(true));

  manager->StartAllAudio(2, 3);
  CAudioListPlayer* leftPrimary = manager->GetPagePlayer(ePageAudioLeft, true);
  CAudioListPlayer* leftSecondary = manager->GetPagePlayer(ePageAudioLeft, false);
  ASSERT_TRUE(leftPrimary && leftSecondary);
  EXPECT_EQ(leftPrimary->GetSeconder(), leftSecondary);
  EXPECT_EQ(Song(leftSecondary), "under.wav") << "both lists of a page play together";
  manager->StartAllAudio(2, 3);
  EXPECT_EQ(manager->GetPagePlayer(ePageAudioLeft, true), leftPrimary);
  EXPECT_EQ(leftPrimary->GetSongCount(), 1);

  // The notice goes to the page that plays last: the right one.
  EXPECT_TRUE(manager->SetNotifyWhenStopFlag(true));
  EXPECT_TRUE(manager->GetPagePlayer(ePageAudioRight, true)->GetNotifyWhenStopFlag());
  EXPECT_FALSE(leftPrimary->GetNotifyWhenStopFlag());

  manager->StartAllAudio(3, 3);
  EXPECT_EQ(manager->GetPlayingSide(), ePageAudioLeft);
  EXPECT_EQ(Song(manager->GetPagePlayer(ePageAudioLeft, true)), "three.wav");
  EXPECT_EQ(manager->GetPagePlayer(ePageAudioRight, true), nullptr);
  EXPECT_FALSE(manager->IsInstalled());

  // A page with one music file loops it.
  manager->StartAllAudio(4, 5);
  CAudioListPlayer* single = manager->GetPagePlayer(ePageAudioRight, true);
  ASSERT_NE(single, nullptr);
  EXPECT_TRUE(single->GetLoop());
  EXPECT_EQ(Song(single), "single.wav");
  EXPECT_EQ(manager->GetPlayingSide(), ePageAudioRight);

  manager->StartAllAudio(6, 7);
  EXPECT_EQ(manager->GetPlayingSide(), ePageAudioNone);
  EXPECT_EQ(manager->GetPagePlayer(ePageAudioRight, true), nullptr);
}

TEST_F(AudioManagerTest, PauseAndResumeKeepTheHandOverOnlyWhileThePagesTakeTurns) {
  Tone("long.wav", 3);
  SetPageAudio(0, {"long.wav"}, false);
  SetPageAudio(1, {"long.wav"}, false);
  SetPageAudio(2, {"long.wav"}, false);
  auto manager = PageManager();

  manager->StartAllAudio(0, 1);
  ASSERT_TRUE(manager->IsInstalled());
  CAudioListPlayer* left = manager->GetPagePlayer(ePageAudioLeft, true);
  manager->PauseAllAudio();
  EXPECT_FALSE(manager->IsInstalled());
  EXPECT_FALSE(left->IsInstalled());
  EXPECT_FALSE(left->IsStopped());
  manager->ResumeAllAudio();
  EXPECT_TRUE(manager->IsInstalled());
  EXPECT_TRUE(left->IsInstalled());

  manager->StartAllAudio(2, -1);
  ASSERT_EQ(manager->GetPlayingSide(), ePageAudioLeft);
  manager->PauseAllAudio();
  manager->ResumeAllAudio();
  EXPECT_FALSE(manager->IsInstalled());
  EXPECT_TRUE(manager->GetPagePlayer(ePageAudioLeft, true)->IsInstalled());
}

TEST_F(AudioManagerTest, ResumingAPageWhoseListHasEndedStillHandsOver) {
  // The left list ends between two ticks of the manager; a pause and resume
  // just then must not wake the ended list, or the right page never plays.
  Tone("short.wav", 0.2);
  SetPageAudio(0, {"short.wav"}, false);
  SetPageAudio(1, {"short.wav"}, false);
  auto manager = PageManager();
  manager->StartAllAudio(0, 1);
  CAudioListPlayer* left = manager->GetPagePlayer(ePageAudioLeft, true);
  CAudioListPlayer* right = manager->GetPagePlayer(ePageAudioRight, true);
  manager->RemoveTimer();  // hold the hand-over
  ASSERT_TRUE(WaitUntil([&] { return left->IsStopped(); }));
  manager->PauseAllAudio();
  manager->ResumeAllAudio();
  EXPECT_TRUE(left->IsStopped());
  ASSERT_TRUE(WaitUntil([&] { return right->GetSongCount() == 1; }));
}

// The conductor starts a page's lists again and again: the facing pages
// take turns for as long as both loop, and every round of a page's first
// list starts its second list anew. A song that cannot play is still tried,
// and warned about, once only.
TEST_F(AudioManagerTest, ASongThatCannotPlayIsTriedOnceHoweverOftenItsListStartsAgain) {
  Tone("short.wav", 0.2);
  const struct {
    const char* what;
    std::vector<std::string> left, leftUnder, right;
    int warnings;
  } cases[] = {
      {"facing pages, both looping, nothing playable", {"gone1.mp3"}, {}, {"gone2.mp3"}, 2},
      {"a looping page under which nothing plays", {"short.wav"}, {"gone3.mp3"}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int i : {0, 1}) {
      Page(i)->getPrimaryList()->RemoveAll();
      Page(i)->getSecondaryList()->RemoveAll();
    }
    SetPageAudio(0, c.left, true, c.leftUnder, true);
    if (!c.right.empty()) SetPageAudio(1, c.right, true);
    WarningCount warnings("gone");
    auto manager = PageManager();
    manager->StartAllAudio(0, 1);
    // Several rounds and turns of 0.2 s songs and 0.5 s polls.
    TurnFor(std::chrono::milliseconds(3000), LoopTurn);
    EXPECT_EQ(warnings.count, c.warnings);
    manager->StopAllAudio();
  }
}

}  // namespace
}  // namespace lt::test
