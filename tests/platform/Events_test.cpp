// Event records, handler chains, the posted queue and event-loop timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/events/CarbonEvent.h"
#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"
#include "platform/events/Timer.h"
#include "tests/support/Wait.h"

namespace {
using PPx::EventHandlerCall;
using PPx::EventTarget;
using PPx::SysCarbonEvent;

constexpr OSType kTest = FourCC("TEST");

// Takes turns that do not wait until the posted queue is empty, and fails the test at the
// deadline. It cannot finish while an interceptor holds events back.
void Drain() {
  ASSERT_TRUE(lt::test::WaitUntil([] { return lt::event::PendingEvents() == 0; },
                                  lt::test::kWaitDeadline, [] { lt::event::RunLoopTurn(0); }));
}

TEST(Events, TypedParametersByName) {
  SysCarbonEvent e(FourCC("QLMF"), 41);
  EXPECT_EQ(e.GetClass(), FourCC("QLMF"));
  EXPECT_EQ(e.GetKind(), 41u);
  CGPoint p{3, 4};
  e.SetParameter(FourCC("mloc"), FourCC("hipt"), p);
  CGPoint out{};
  EXPECT_EQ(e.GetParameter(FourCC("mloc"), FourCC("hipt"), out), noErr);
  EXPECT_EQ(out, p);
  // Wrong type code, wrong C++ type and missing name leave out unchanged.
  CGPoint untouched{9, 9};
  EXPECT_EQ(e.GetParameter(FourCC("mloc"), FourCC("long"), untouched), eventParameterNotFoundErr);
  int wrongType = 7;
  EXPECT_EQ(e.GetParameter(FourCC("mloc"), FourCC("hipt"), wrongType), eventParameterNotFoundErr);
  EXPECT_EQ(e.GetParameter(FourCC("none"), FourCC("hipt"), untouched), eventParameterNotFoundErr);
  EXPECT_EQ(untouched, (CGPoint{9, 9}));
  EXPECT_EQ(wrongType, 7);
  // Copies share the record.
  SysCarbonEvent copy = e;
  copy.SetParameter(FourCC("numb"), FourCC("long"), 5L);
  EXPECT_TRUE(e.HasParameter(FourCC("numb")));
}

TEST(Events, ChainNewestFirstNotHandledPassesOn) {
  EventTarget parent, target;
  target.SetParent(&parent);
  std::string log;
  target.InstallHandler({{kTest, 1}}, [&](EventHandlerCall&, SysCarbonEvent&) {
    log += "old";
    return noErr;
  });
  // Installed last, so asked first. Its answer passes kind 1 on to the older handler, and kind 2
  // to the parent, as the target has no other handler for it.
  target.InstallHandler({{kTest, 1}, {kTest, 2}}, [&](EventHandlerCall&, SysCarbonEvent&) {
    log += "new,";
    return eventNotHandledErr;
  });
  parent.InstallHandler({{kTest, 2}}, [&](EventHandlerCall&, SysCarbonEvent&) {
    log += "parent";
    return OSStatus(7);
  });
  SysCarbonEvent e1(kTest, 1), e2(kTest, 2), e3(kTest, 3);
  EXPECT_EQ(target.SendEvent(e1), noErr);
  EXPECT_EQ(log, "new,old");
  log.clear();
  // The parent's status comes back to the sender unchanged.
  EXPECT_EQ(target.SendEvent(e2), 7);
  EXPECT_EQ(log, "new,parent");
  EXPECT_EQ(target.SendEvent(e3), eventNotHandledErr);
}

TEST(Events, CallNextRunsTheRestOnceAndRemovalDuringDispatch) {
  EventTarget t;
  int inner = 0;
  EventTarget::HandlerId first =
      t.InstallHandler({{kTest, 1}}, [&](EventHandlerCall&, SysCarbonEvent&) {
        ++inner;
        return eventNotHandledErr;
      });
  t.InstallHandler({{kTest, 1}}, [&](EventHandlerCall& next, SysCarbonEvent& e) {
    // The older handler runs inside this call. Were the chain to go on after the return as well,
    // inner would be 2.
    OSStatus r = next.CallNext(e);
    // The second send comes here again with an id that is already removed, so removing it twice
    // must do no harm.
    t.RemoveHandler(first);
    return r;  // not handled, but next was already called: the chain ends here
  });
  SysCarbonEvent e(kTest, 1);
  EXPECT_EQ(t.SendEvent(e), eventNotHandledErr);
  EXPECT_EQ(inner, 1);
  t.SendEvent(e);
  EXPECT_EQ(inner, 1) << "removed handler is not called again";
}

TEST(Events, ThrowingHandlerReportsInternalError) {
  EventTarget t;
  // The return type is spelled out because a body that only throws would make it void.
  t.InstallHandler({{kTest, 1}}, [](EventHandlerCall&, SysCarbonEvent&) -> OSStatus {
    throw std::runtime_error("x");
  });
  SysCarbonEvent e(kTest, 1);
  // The exception must not leave SendEvent; the sender gets a status instead.
  EXPECT_EQ(t.SendEvent(e), eventInternalErr);
}

TEST(Events, PostedHighPriorityGoesFirstAndPostTargetRoutes) {
  EventTarget window;
  std::vector<int> order;
  window.InstallHandler({{kTest, 1}, {kTest, 2}, {kTest, 3}},
                        [&](EventHandlerCall&, SysCarbonEvent& e) {
                          order.push_back(int(e.GetKind()));
                          return noErr;
                        });
  for (int k : {1, 2, 3}) {
    SysCarbonEvent e(kTest, std::uint32_t(k));
    // The target travels in the event as a parameter. An event posted without one goes to the
    // application's target.
    e.SetParameter(kEventParamPostTarget, typeEventTargetRef, window.GetRef());
    lt::event::PostEvent(e, k == 3 ? kEventPriorityHigh : kEventPriorityStandard);
  }
  // Posting only queues: no handler has run yet.
  EXPECT_EQ(lt::event::PendingEvents(), 3u);
  Drain();
  // Kind 3 was posted last but overtakes the others, while 1 and 2 have equal priority and keep
  // their order.
  EXPECT_EQ(order, (std::vector<int>{3, 1, 2}));
}

TEST(Events, EventForAGoneTargetIsDroppedAndOthersGoToTheApplication) {
  int appSeen = 0;
  auto id = PPx::GetApplicationEventTarget().InstallHandler(
      {{kTest, 9}}, [&](EventHandlerCall&, SysCarbonEvent&) {
        ++appSeen;
        return noErr;
      });
  {
    // The target dies at the end of this block, before the loop takes the event, so the queued
    // reference must neither keep it alive nor be followed blindly.
    auto gone = std::make_unique<EventTarget>();
    SysCarbonEvent e(kTest, 9);
    e.SetParameter(kEventParamPostTarget, typeEventTargetRef, gone->GetRef());
    lt::event::PostEvent(e);
  }
  lt::event::PostEvent(SysCarbonEvent(kTest, 9));
  Drain();
  // A count of 2 would mean that the dropped event had been passed to the application instead.
  EXPECT_EQ(appSeen, 1);
  // The application's target is shared with other tests, and the handler refers to a local of this
  // one.
  PPx::GetApplicationEventTarget().RemoveHandler(id);
}

TEST(Events, InterceptorTakesEventsAndHoldsTheQueue) {
  struct Stop : lt::event::Interceptor {
    bool closed = false;
    bool Intercept(const SysCarbonEvent& e) override {
      // The assignment closes the queue and also returns true, which keeps the event from its
      // target.
      if (e.GetClass() == kTest && e.GetKind() == 5) return closed = true;
      return false;
    }
    bool Holding() const override { return closed; }
  };
  EventTarget t;
  int seen = 0;
  t.InstallHandler({{kTest, 5}, {kTest, 6}}, [&](EventHandlerCall&, SysCarbonEvent&) {
    ++seen;
    return noErr;
  });
  auto post = [&](int kind) {
    SysCarbonEvent e(kTest, std::uint32_t(kind));
    e.SetParameter(kEventParamPostTarget, typeEventTargetRef, t.GetRef());
    lt::event::PostEvent(e);
  };
  {
    Stop stop;
    post(6);
    post(5);
    post(6);
    // A fixed number of turns, because the queue does not become empty while it is held.
    for (int i = 0; i < 5; ++i) lt::event::RunLoopTurn(0);
    EXPECT_TRUE(stop.closed);
    EXPECT_EQ(seen, 1) << "the event before went through; the one after waits";
    EXPECT_EQ(lt::event::PendingEvents(), 1u);
  }
  Drain();
  // The end of the block took the interceptor away, so the last event of kind 6 arrives. Kind 5
  // was taken and is never counted.
  EXPECT_EQ(seen, 2);
}

TEST(Events, TimerMayDeleteItselfWhileFiring) {
  bool fired = false;
  PPx::FunctionTimer* t = nullptr;
  t = new PPx::FunctionTimer([&] {
    fired = true;
    delete t;
  });
  // Due at once and then every 10 ms, so the deletion also has to stop a repeating timer.
  t->Install(0, 0.01);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return fired; }));
}

// A walk keeps the chain it started with: a handler installed meanwhile waits
// for the next event; one that removes itself, or deletes the target, still
// finishes; a deleted target's other handlers are skipped.
TEST(Events, ChangesDuringDispatchKeepTheWalkWhole) {
  auto* t = new EventTarget;
  std::string log;
  t->InstallHandler({{kTest, 1}}, [&](EventHandlerCall&, SysCarbonEvent&) {
    log += "oldest,";
    return eventNotHandledErr;
  });
  // Declared first because the handler refers to it before InstallHandler has returned the id.
  EventTarget::HandlerId self = 0;
  self = t->InstallHandler(
      {{kTest, 1}}, [&, big = std::string(64, 'x')](EventHandlerCall& next, SysCarbonEvent& e) {
        t->RemoveHandler(self);
        t->InstallHandler({{kTest, 1}}, [&](EventHandlerCall&, SysCarbonEvent&) {
          log += "added,";
          return eventNotHandledErr;
        });
        // Read after the handler has removed itself: its captures must live until it returns. 64
        // characters are normally too long to be stored inside the string object, so memory freed
        // too early is more likely to show.
        log += "self:" + std::to_string(big.size()) + ",";
        return next.CallNext(e);
      });
  SysCarbonEvent e(kTest, 1);
  EXPECT_EQ(t->SendEvent(e), eventNotHandledErr);
  EXPECT_EQ(log, "self:64,oldest,");
  log.clear();
  t->SendEvent(e);
  // The handler that removed itself is gone, and the one it added is newer than the oldest and
  // comes first.
  EXPECT_EQ(log, "added,oldest,");

  log.clear();
  t->InstallHandler({{kTest, 1}}, [&](EventHandlerCall& next, SysCarbonEvent& ev) {
    delete t;
    log += "deleting,";
    // The target is gone, but the call object must still work. It finds neither of the two older
    // handlers and reports the event as not handled.
    return next.CallNext(ev);
  });
  EXPECT_EQ(t->SendEvent(e), eventNotHandledErr);
  EXPECT_EQ(log, "deleting,");
}

}  // namespace
