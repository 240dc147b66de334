// XMutex between cooperative threads: ownership by thread, recursion, and
// what locked() answers to the holder and to the others.
#include "viewer/core/XMutex.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/events/EventQueue.h"
#include "platform/threads/Thread.h"
#include "tests/support/FnThread.h"
#include "tests/support/Wait.h"
#include "viewer/core/ThreadObList.h"

namespace {

using lt::test::FnThread;

void RunUntilDone(LThread& t) {
  ASSERT_TRUE(lt::test::WaitUntil([&] { return t.IsDone(); }));
}

TEST(XMutex, LockedAnswersTrueOnlyToOtherThreads) {
  XMutex m;
  bool holderSaw = true, mainSaw = false, mainSawAfter = true;
  bool release = false;
  FnThread holder([&] {
    m.lock();
    m.lock();  // recursive
    holderSaw = m.locked();
    while (!release) LThread::Yield();
    m.unlock();
    LThread::Yield();  // still held once
    m.unlock();
  });
  holder.Resume();
  // The holder has both levels.
  ASSERT_TRUE(lt::test::WaitUntil([&] { return !holderSaw; }));
  mainSaw = m.locked();
  m.unlock();  // not the holder: changes nothing
  EXPECT_TRUE(m.locked());
  release = true;
  RunUntilDone(holder);
  mainSawAfter = m.locked();
  EXPECT_FALSE(holderSaw);
  EXPECT_TRUE(mainSaw);
  EXPECT_FALSE(mainSawAfter);
  m.lock();  // free again: the main thread takes it at once
  EXPECT_FALSE(m.locked());
  m.unlock();
}

TEST(XMutex, ThreadListLockGuardsAcrossThreads) {
  CThreadObList list;
  CObject a, b;
  std::string order;
  FnThread worker([&] {
    CObList* l = list.Lock();  // waits (yielding) while the main thread holds it
    order += 'w';
    l->AddTail(&b);
    list.Unlock();
  });
  CObList* l = list.Lock();
  worker.Resume();
  for (int i = 0; i < 5; ++i) LThread::Yield();  // the worker runs and must wait
  order += 'm';
  l->AddTail(&a);
  list.Unlock();
  RunUntilDone(worker);
  EXPECT_EQ(order, "mw");
  EXPECT_EQ(list.GetHead(), &a);
  EXPECT_EQ(list.GetTail(), &b);
  list.RemoveAll();
}

}  // namespace
