// Image listeners: their bits, page masks and broadcasts.
#include "viewer/pages/ImageListeningMgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Counts the calls it gets. The manager is kept so that the listener can look up its own bit, and
// answer sets what it replies when asked for idle work.
class Listener : public IImageListener {
 public:
  explicit Listener(CImageListeningMgr& mgr) : m_mgr(mgr) {}
  void OnImageChange(CView* view) override {
    EXPECT_EQ(view, nullptr);
    ++changes;
  }
  // Asks the manager each time instead of storing the bit, so the value follows the current
  // registration.
  unsigned long ImageListenerHandle() override { return m_mgr.HandleOf(this); }
  bool DoHighPriorityIdleProcessing() override {
    ++asked;
    return answer;
  }
  void NotifyFree(CObject*) override {}

  CImageListeningMgr& m_mgr;
  int changes = 0;
  int asked = 0;
  bool answer = false;
};

TEST(ImageListeningMgr, MasksChangeOnlyForNewBits) {
  CImageListeningMgr mgr;
  Listener a(mgr), b(mgr), stranger(mgr);
  EXPECT_EQ(mgr.RegisterListener(&a), 1u);
  EXPECT_EQ(mgr.RegisterListener(&b), 2u);
  EXPECT_EQ(mgr.RegisterListener(&a), 1u) << "listed once, same bit";
  EXPECT_EQ(mgr.GetCount(), 2);

  unsigned long mask = 0;
  // The mask belongs to the caller, as a page's would, and the result says whether it changed: b's
  // bit turns 0 into 2, and a second call finds it set and returns false.
  EXPECT_TRUE(mgr.AddListener(mask, &b));
  EXPECT_EQ(mask, 2u);
  EXPECT_FALSE(mgr.AddListener(mask, &b));
  EXPECT_EQ(mask, 2u);
  EXPECT_FALSE(mgr.RemoveListener(mask, &a));
  // A listener that was never registered has no bit, so the mask stays as it is; null is treated
  // the same way.
  EXPECT_FALSE(mgr.AddListener(mask, &stranger));
  EXPECT_FALSE(mgr.AddListener(mask, nullptr));
  EXPECT_EQ(mask, 2u);
  EXPECT_TRUE(mgr.RemoveListener(mask, &b));
  EXPECT_EQ(mask, 0u);
}

TEST(ImageListeningMgr, BroadcastCallsTheListenersOfSetBits) {
  CImageListeningMgr mgr;
  // Held by pointer because the manager keeps the addresses, which must not move when the vector
  // grows.
  std::vector<std::unique_ptr<Listener>> ls;
  for (int i = 0; i < 3; ++i) {
    ls.push_back(std::make_unique<Listener>(mgr));
    mgr.RegisterListener(ls.back().get());
  }
  // Bits 0 and 2 are set, so the first and third listeners are called and the second is passed
  // over.
  mgr.Broadcast(0b101, nullptr, nullptr);
  EXPECT_EQ(ls[0]->changes, 1);
  EXPECT_EQ(ls[1]->changes, 0);
  EXPECT_EQ(ls[2]->changes, 1);
  // Bits with no listener, bit 31 included, are skipped.
  mgr.Broadcast(int(0x80000000u | 0b11010u), nullptr, nullptr);
  EXPECT_EQ(ls[0]->changes, 1);
  // 0b11010 sets bits 1, 3 and 4, and only bit 1 has a listener here, so this count alone goes up.
  EXPECT_EQ(ls[1]->changes, 1);
  EXPECT_EQ(ls[2]->changes, 1);
}

TEST(ImageListeningMgr, ClosingOneViewKeepsTheOthersBits) {
  CImageListeningMgr mgr;
  Listener first(mgr), second(mgr), third(mgr);
  mgr.RegisterListener(&first);
  mgr.RegisterListener(&second);
  mgr.RegisterListener(&third);
  unsigned long pageOfThird = 0;
  mgr.AddListener(pageOfThird, &third);

  mgr.UnregisterListener(&first);
  // The bits of the others must not move up when one leaves, because page masks store them: the
  // third keeps 4, which pageOfThird already holds.
  EXPECT_EQ(third.ImageListenerHandle(), 4u);
  mgr.Broadcast(int(pageOfThird), nullptr, nullptr);
  EXPECT_EQ(third.changes, 1) << "a later view still hears its pages";
  EXPECT_TRUE(mgr.RemoveListener(pageOfThird, &third));

  // A new view takes the freed bit.
  Listener fourth(mgr);
  EXPECT_EQ(mgr.RegisterListener(&fourth), 1u);
  mgr.UnregisterListener(&fourth);
  // Unregistering a listener that is no longer listed does nothing, so the second and third remain
  // counted.
  mgr.UnregisterListener(&fourth);
  EXPECT_EQ(mgr.GetCount(), 2);
}

TEST(ImageListeningMgr, AtMost32ListenersGetABit) {
  CImageListeningMgr mgr;
  std::vector<std::unique_ptr<Listener>> ls;
  for (int i = 0; i < 33; ++i) ls.push_back(std::make_unique<Listener>(mgr));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(mgr.RegisterListener(ls[size_t(i)].get()), 1ul << i);
  // All 32 bits are taken, so the 33rd listener gets 0, is not counted and hears no broadcast,
  // even with every bit set.
  EXPECT_EQ(mgr.RegisterListener(ls[32].get()), 0u);
  EXPECT_EQ(mgr.GetCount(), 32);
  mgr.Broadcast(-1, nullptr, nullptr);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(ls[size_t(i)]->changes, 1);
  EXPECT_EQ(ls[32]->changes, 0);
}

TEST(ImageListeningMgr, HighPriorityIdleStopsAtTheFirstThatIsDone) {
  CImageListeningMgr mgr;
  // With no listeners there is nothing left to do, which counts as done.
  EXPECT_TRUE(mgr.DoHighPriorityIdleProcessing());
  Listener a(mgr), b(mgr), c(mgr);
  mgr.RegisterListener(&a);
  mgr.RegisterListener(&b);
  mgr.RegisterListener(&c);
  EXPECT_FALSE(mgr.DoHighPriorityIdleProcessing());
  b.answer = true;
  EXPECT_TRUE(mgr.DoHighPriorityIdleProcessing());
  EXPECT_EQ(a.asked, 2);
  EXPECT_EQ(b.asked, 2);
  // The first round asks all three, as none says it is done. The second stops at b, so c is asked
  // only once.
  EXPECT_EQ(c.asked, 1);
}

}  // namespace
