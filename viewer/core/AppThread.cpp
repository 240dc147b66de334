#include "viewer/core/AppThread.h"

#include <functional>

#include "viewer/core/Application.h"

CAppThread::CAppThread(bool mainThread, unsigned long stackSize, LThread::EThreadOption options,
                       void** result)
    : LThread(mainThread, stackSize, options, result), m_Event(new LEventSemaphore(true)) {}

CAppThread::~CAppThread() {
  // A thread deleted before its end unwinds now, while its members still live.
  if (!IsDone() && LThread::GetCurrentThread() != this) DeleteThread();
  // A call still pending for this thread would wake a deleted semaphore.
  CObList* list = CApplication::SynObList.Lock();
  POSITION pos = list->GetHeadPosition();
  while (pos) {
    POSITION at = pos;
    auto* call = static_cast<SynObject*>(list->GetNext(pos));
    if (call->m_thread == this) {
      list->RemoveAt(at);
      delete call;
    }
  }
  CApplication::SynObList.Unlock();
  CApplication::ForgetPoster(this);
  delete m_Event;
}

void CAppThread::PostThreadEvent(CObject* message) {
  auto* msg = dynamic_cast<CMsg*>(message);
  if (!msg) {
    delete message;
    return;
  }
  m_Queue.Lock()->AddTail(msg);
  m_Queue.Unlock();
}

bool CAppThread::PeekMessage(CMsg& out, long first, long last, bool remove) {
  CObList* q = m_Queue.Lock();
  bool found = false;
  if (!q->IsEmpty()) {
    auto* head = static_cast<CMsg*>(q->GetHead());
    if (head->m_id >= first && head->m_id <= last) {
      out = *head;
      if (remove) {
        q->RemoveHead();
        delete head;
      }
      found = true;
    }
  }
  m_Queue.Unlock();
  return found;
}

long CAppThread::Synchonize(CObject* target, void (CObject::*function)(void*)) {
  if (!target || !function) return SynchonizeCall({});
  return SynchonizeCall([target, function] { std::invoke(function, target, nullptr); });
}

long CAppThread::Synchonize(std::shared_ptr<CObject> target, void (CObject::*function)(void*)) {
  if (!target || !function) return SynchonizeCall({});
  return SynchonizeCall([target, function] { std::invoke(function, target.get(), nullptr); });
}

long CAppThread::SynchonizeCall(std::function<void()> call) {
  if (LThread::InMainThread()) {
    // The main thread would wait for itself: run the call here.
    if (call) call();
    return LSemaphore::kSemaphoreOK;
  }
  return Post(new SynObject(std::move(call), this));
}

long CAppThread::Post(SynObject* call) {
  CApplication::SynObList.Lock()->AddTail(call);
  CApplication::SynObList.Unlock();
  CApplication::CallPosted();
  m_Event->Reset();
  return m_Event->Wait(LSemaphore::semaphore_WaitForever);
}

void CAppThread::_RESUME() {
  if (CApplication* app = CApplication::getApp()) {
    // A count taken from an application that has gone went with it.
    if (m_PreemptedApp != app->getSerial()) m_Preemptions = 0;
    m_PreemptedApp = app->getSerial();
    ++m_Preemptions;
    app->Preempt();
  }
  Resume();
}

void CAppThread::GivePreemptionBack() {
  // Only to the application it was taken from, and only what was taken: a
  // thread that ends after its application held nothing of the next one,
  // whose idle work would otherwise stay stopped.
  CApplication* app = CApplication::getApp();
  if (!app || m_PreemptedApp != app->getSerial() || m_Preemptions == 0) return;
  --m_Preemptions;
  app->UnPreempt();
}

void CAppThread::_SUSPEND() {
  GivePreemptionBack();
  Suspend();
}

void CAppThread::_TERMINATED() { GivePreemptionBack(); }
