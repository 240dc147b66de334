// Modal waits entered from inside event handlers, and main-thread calls
// whose posting thread is deleted while they run.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"
#include "platform/events/Timer.h"
#include "tests/support/AppWorker.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/core/AppThread.h"
#include "viewer/core/Application.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/AuthorizationDlg.h"

namespace {
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

constexpr OSType kTestClass = FourCC("tMOD");
constexpr std::uint32_t kOpenKind = 1, kCommandKind = 2;

using Worker = lt::test::AppWorker;

// A call target that counts its living instances.
class Counted : public CObject {
 public:
  static inline int alive = 0;
  std::function<void()> body;
  Counted() { ++alive; }
  ~Counted() override { --alive; }
  void Call(void*) {
    if (body) body();
  }
};
const auto kCountedCall = static_cast<void (CObject::*)(void*)>(&Counted::Call);

class ModalLoopTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Freed memory is overwritten, so that a use after free shows at once.
    mallopt(M_PERTURB, 0xa5);
    app = new DocumentApp;
  }
  static void TearDownTestSuite() {
    delete app;
    app = nullptr;
    mallopt(M_PERTURB, 0);
  }
  void TearDown() override { lt::event::FlushEvents(kTestClass, kCommandKind); }

  // Runs the modal loop until pred holds or limit seconds pass.
  template <class P>
  bool PumpUntil(P pred, double limit = 20.0) {
    auto t0 = Clock::now();
    bool done = false;
    PPx::FunctionTimer check([&] { done = pred() || Seconds(t0) > limit; });
    check.Install(0, 0.005);
    app->ProcessDialogEvents(&done);
    return pred();
  }

  static DocumentApp* app;
};
DocumentApp* ModalLoopTest::app = nullptr;

// A handler of a posted event runs a modal loop: events posted meanwhile
// (a menu command) are dispatched inside it, and the 'QLDB' event ends it.
TEST_F(ModalLoopTest, ModalLoopInsideAPostedEventsHandlerDispatchesAndEnds) {
  PPx::EventTarget& target = app->SysEventTarget();
  int commands = 0;
  bool endedByQLDB = false, handlerDone = false;
  auto id =
      target.InstallHandler({{kTestClass, kOpenKind}, {kTestClass, kCommandKind}},
                            [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
                              if (e.GetKind() == kCommandKind) {
                                if (++commands == 1) {
                                  PPx::SysCarbonEvent end(kEventClassQLDB, kEventQLDBEndModal);
                                  lt::event::PostEvent(end);
                                }
                                return noErr;
                              }
                              lt::event::PostEvent(PPx::SysCarbonEvent(kTestClass, kCommandKind));
                              // The way out when posted events never arrive: a deadline.
                              bool giveUp = false;
                              auto t0 = Clock::now();
                              PPx::FunctionTimer deadline([&] { giveUp = Seconds(t0) > 20.0; });
                              deadline.Install(0.05, 0.05);
                              app->ProcessDialogEvents(&giveUp);
                              endedByQLDB = !giveUp;
                              handlerDone = true;
                              return noErr;
                            });
  lt::event::PostEvent(PPx::SysCarbonEvent(kTestClass, kOpenKind));
  EXPECT_TRUE(PumpUntil([&] { return handlerDone; }));
  target.RemoveHandler(id);
  EXPECT_TRUE(endedByQLDB) << "the nested loop never saw the 'QLDB' event";
  EXPECT_EQ(commands, 1);
}

// The login asked from a posted event's handler (an open of a protected
// address) is answered with the dialog's OK button, and returns.
TEST_F(ModalLoopTest, LoginAskedInsideAPostedHandlerIsAnswered) {
  CAuthorizationDlg* dlg = CAuthorizationDlg::GetAuthorizationDlg();
  PPx::EventTarget& target = app->SysEventTarget();
  bool asked = false, ok = false;
  LoginAnswer answer;
  auto id = target.InstallHandler({{kTestClass, kOpenKind}},
                                  [&](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) {
                                    LoginQuestion q;
                                    q.host = "books.example";
                                    ok = AskForLoginWithDialog(q, answer);
                                    asked = true;
                                    return noErr;
                                  });
  bool clicked = false;
  PPx::FunctionTimer answerIt([&] {
    if (clicked || !dlg->IsVisible()) return;
    clicked = true;
    dlg->FindControl("EditUnicodeText2")->SetText("reader");
    gtk_button_clicked(GTK_BUTTON(dlg->FindControl("PushButton1")->GetSysView()));
  });
  answerIt.Install(0.05, 0.05);
  lt::event::PostEvent(PPx::SysCarbonEvent(kTestClass, kOpenKind));
  EXPECT_TRUE(PumpUntil([&] { return asked; }));
  target.RemoveHandler(id);
  EXPECT_TRUE(ok);
  EXPECT_EQ(answer.userName, "reader");
}

// The poster of a main-thread call is deleted while the call runs: the call
// keeps its shared target alive to its end and wakes nobody.
TEST_F(ModalLoopTest, WorkerDeletedDuringItsCall) {
  Worker* worker = nullptr;
  int aliveAfterDelete = -1;
  bool ran = false;
  worker = new Worker([&](Worker& self) {
    auto target = std::make_shared<Counted>();
    target->body = [&] {
      delete worker;  // unwinds the worker's stack while its call runs
      worker = nullptr;
      aliveAfterDelete = Counted::alive;
      ran = true;
    };
    self.Synchonize(target, kCountedCall);
    ADD_FAILURE() << "a deleted worker went on";
  });
  worker->Resume();
  EXPECT_TRUE(PumpUntil([&] { return ran; }));
  EXPECT_EQ(aliveAfterDelete, 1) << "the call's target went with the worker's stack";
  EXPECT_EQ(Counted::alive, 0);

  // The pending-call machinery still works for the next worker.
  bool second = false;
  Counted plain;
  plain.body = [&] { second = true; };
  Worker next([&](Worker& self) { self.Synchonize(&plain, kCountedCall); });
  next.Resume();
  EXPECT_TRUE(PumpUntil([&] { return second && next.IsDone(); }));
}

// The same with the login dialog: the worker that asked is deleted while
// the dialog is up, then the user answers.
TEST_F(ModalLoopTest, WorkerDeletedWhileItsLoginDialogIsUp) {
  CAuthorizationDlg* dlg = CAuthorizationDlg::GetAuthorizationDlg();
  Worker* worker = new Worker([](Worker&) {
    LoginQuestion q;
    q.host = "books.example";
    LoginAnswer a;
    AskForLoginWithDialog(q, a);
    ADD_FAILURE() << "a deleted worker went on";
  });
  bool answered = false;
  PPx::FunctionTimer answerIt([&] {
    if (answered || !dlg->IsVisible()) return;
    delete worker;
    worker = nullptr;
    dlg->FindControl("EditUnicodeText2")->SetText("reader");
    gtk_button_clicked(GTK_BUTTON(dlg->FindControl("PushButton1")->GetSysView()));
    answered = true;
  });
  answerIt.Install(0.05, 0.05);
  worker->Resume();
  EXPECT_TRUE(PumpUntil([&] { return answered && !dlg->IsVisible(); }));
  // The idle pass that ran the call has ended and nothing is left pending.
  EXPECT_TRUE(PumpUntil([] {
    bool empty = CApplication::SynObList.Lock()->IsEmpty();
    CApplication::SynObList.Unlock();
    return empty;
  }));
}

}  // namespace
