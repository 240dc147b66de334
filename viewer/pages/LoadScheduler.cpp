#include "viewer/pages/LoadScheduler.h"

#include <glib.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "viewer/core/Application.h"
#include "viewer/pages/IdlingServer.h"
#include "viewer/pages/LoadThread.h"

CLoadScheduler::CLoadScheduler(CIdlingServer* server)
    : CIdlingClient(server), m_IdleHandlers(new CObList(10)) {
  m_LoadThread = new CLoadThread(this);
  // Its run loop suspends it at once.
  m_LoadThread->Resume();
}

CLoadScheduler::~CLoadScheduler() {
  if (m_WakeupSource) g_source_remove(m_WakeupSource);
  m_WakeupSource = 0;
  m_LoadThread->CloseDown();
  delete m_LoadThread;
  m_LoadThread = nullptr;
  for (POSITION pos = m_IdleHandlers->GetHeadPosition(); pos;)
    delete static_cast<HandlerRecord*>(m_IdleHandlers->GetNext(pos));
  m_IdleHandlers->RemoveAll();
  delete m_IdleHandlers;
  m_Queue.Lock()->RemoveAll();
  m_Queue.Unlock();
}

void CLoadScheduler::Enqueue(ILoadAgent* agent) {
  if (!agent) return;
  CObList* q = m_Queue.Lock();
  if (!q->Find(agent)) {
    POSITION before = 0;
    if (agent->IsImageListening()) {
      for (POSITION pos = q->GetHeadPosition(); pos;) {
        POSITION at = pos;
        if (!static_cast<ILoadAgent*>(q->GetNext(pos))->IsImageListening()) {
          before = at;
          break;
        }
      }
    }
    if (before)
      q->InsertBefore(before, agent);
    else
      q->AddTail(agent);
    agent->NotifyQueued();
  }
  m_Queue.Unlock();
  CApplication::WakeIdle();
}

void CLoadScheduler::Dequeue(ILoadAgent* agent) {
  CObList* q = m_Queue.Lock();
  if (POSITION pos = q->Find(agent)) {
    // Out of the queue first: the notice may free the agent.
    q->RemoveAt(pos);
    agent->NotifyDequeued();
  }
  m_Queue.Unlock();
}

void CLoadScheduler::Wakeup() {
  if (!m_LoadThread->Suspended()) return;  // busy with a step
  m_WakeupWanted = false;                  // whatever was asked for is served now

  CObList* q = m_Queue.Lock();
  // Loads going on by themselves that nobody wants any more go first: left
  // in front, they would run on until their time limit.
  for (POSITION pos = q->GetHeadPosition(); pos;) {
    const POSITION at = pos;
    auto* agent = static_cast<ILoadAgent*>(q->GetNext(pos));
    if (agent == m_ServedWhilePaused || !agent->LoadsByItself() || !agent->Abandoned()) continue;
    if (m_LoadThread->getAgent() == agent) m_LoadThread->setAgent(nullptr);
    q->RemoveAt(at);
    agent->NotifyDequeued();
  }
  // Items whose loads go on by themselves are passed over: the first item
  // after them counts as the head.
  POSITION head = q->GetHeadPosition();
  for (POSITION pos = head; pos;) {
    const POSITION at = pos;
    if (!static_cast<ILoadAgent*>(q->GetNext(pos))->LoadsByItself()) {
      head = at;
      break;
    }
  }
  bool anyStayed = false;
  for (POSITION pos = q->GetTailPosition(); pos;) {
    POSITION at = pos;
    auto* agent = static_cast<ILoadAgent*>(q->GetPrev(pos));
    // The head is tested only when an agent behind it stayed.
    if (at == head && !anyStayed) break;
    // A load going on by itself that something still holds goes on queued,
    // so that its end is served; once abandoned it is stopped above.
    if (agent->LoadsByItself()) continue;
    if (agent != m_ServedWhilePaused && agent->NoLongerNeedToLoad()) {
      if (m_LoadThread->getAgent() == agent) m_LoadThread->setAgent(nullptr);
      q->RemoveAt(at);
      agent->NotifyDequeued();
    } else {
      anyStayed = true;
    }
  }
  auto* first = q->IsEmpty() ? nullptr : static_cast<ILoadAgent*>(q->GetHead());
  // Nor do they hold up the items behind them or the idle work: each asks
  // for its turn when its load ends.
  ILoadAgent* served = nullptr;
  for (POSITION pos = q->GetHeadPosition(); pos && !served;) {
    auto* agent = static_cast<ILoadAgent*>(q->GetNext(pos));
    if (!agent->LoadsByItself()) served = agent;
  }
  if (m_Paused)
    served = m_ServedWhilePaused && q->Find(m_ServedWhilePaused) ? m_ServedWhilePaused : nullptr;
  else if (!served)
    first = nullptr;
  m_Queue.Unlock();

  if (first) {
    if (served) m_LoadThread->setAgent(served);
    m_LoadThread->Resume();
    return;
  }

  HandlerRecord* record = ChooseOneIdleHandler();
  if (!record || !record->m_Handler.object || !record->m_Handler.function) return;
  IdleHandler handler = record->m_Handler;  // the handler may unregister itself
  const unsigned long handler_id = record->m_Id;
  unsigned char didSomething = 0;
  try {
    (handler.object->*handler.function)(this, didSomething);
  } catch (const std::exception& e) {
    g_warning("idle handler threw: %s", e.what());
    didSomething = 0;
  } catch (...) {
    g_warning("idle handler threw");
    didSomething = 0;
  }
  if (HandlerRecord* ran = FindHandler(handler_id)) ran->m_Spent = !didSomething;
  if (didSomething && m_Server) m_Server->WakeupMainThread(this);
}

void CLoadScheduler::Resume() {
  m_Paused = false;
  // What waited is handed over from the loop's next turn, not a tick later.
  WakeupSoon();
  CApplication::WakeIdle();
}

void CLoadScheduler::WakeupSoon(ILoadAgent* agent) {
  if (agent && std::find(m_Ready.begin(), m_Ready.end(), agent) == m_Ready.end())
    m_Ready.push_back(agent);
  if (!agent) m_WakeupWanted = true;
  PostWakeup();
}

void CLoadScheduler::StepEnded() {
  if (ILoadAgent* agent = std::exchange(m_DequeueAfterStep, nullptr)) Dequeue(agent);
  if (m_WakeupWanted || !m_Ready.empty()) PostWakeup();
  // The queue may hold more: the ticks go on until it is served.
  CApplication::WakeIdle();
}

void CLoadScheduler::PostWakeup() {
  if (m_WakeupSource) return;
  m_WakeupSource =
      g_idle_add_full(G_PRIORITY_DEFAULT, &CLoadScheduler::OnWakeupSoon, this, nullptr);
}

gboolean CLoadScheduler::OnWakeupSoon(gpointer self) {
  auto* s = static_cast<CLoadScheduler*>(self);
  s->m_WakeupSource = 0;
  // A thread still in its step posts again when the step ends; idle work
  // preempted or skipped waits for the tick, as every hand-over does.
  if ((!s->m_WakeupWanted && s->m_Ready.empty()) || !s->m_LoadThread->Suspended())
    return G_SOURCE_REMOVE;
  if (s->m_Server && s->m_Server->GetPreemptCount() != 0) return G_SOURCE_REMOVE;
  if (CApplication* app = CApplication::getApp(); app && app->GetSkipOnIdle())
    return G_SOURCE_REMOVE;
  // The item that finished first and is still queued goes now, whatever its
  // place: its step only reports that it is loaded.
  CObList* q = s->m_Queue.Lock();
  ILoadAgent* ready = nullptr;
  for (auto it = s->m_Ready.begin(); it != s->m_Ready.end() && !ready;) {
    if (!q->Find(*it)) {
      it = s->m_Ready.erase(it);
    } else if (s->m_Paused && *it != s->m_ServedWhilePaused) {
      ++it;  // the tick serves it once loading resumes
    } else {
      ready = *it;
      s->m_Ready.erase(it);
    }
  }
  const bool queued = !q->IsEmpty();
  s->m_Queue.Unlock();
  if (ready) {
    s->m_LoadThread->setAgent(ready);
    s->m_LoadThread->Resume();
    return G_SOURCE_REMOVE;
  }
  if (!s->m_WakeupWanted) return G_SOURCE_REMOVE;
  // Only a hand-over is asked for: with nothing queued, the idle handlers
  // keep the tick's pace.
  if (!queued) {
    s->m_WakeupWanted = false;
    return G_SOURCE_REMOVE;
  }
  s->Wakeup();
  return G_SOURCE_REMOVE;
}

HandlerRecord* CLoadScheduler::ChooseOneIdleHandler() {
  int n = m_IdleHandlers->GetCount();
  if (n == 0) return nullptr;
  m_RoundRobin = (m_RoundRobin + 1) % 256;
  for (int i = 0; i < n; ++i) {
    auto* r = static_cast<HandlerRecord*>(
        m_IdleHandlers->GetAt(m_IdleHandlers->FindIndex((m_RoundRobin + i) % n)));
    if (r->m_Active) return r;
  }
  return nullptr;
}

void CLoadScheduler::TmpStopLoading() {
  // A step that would not stop still uses its item: the item keeps its
  // place, and the holds that come with it, until the step has ended.
  ILoadAgent* running = m_LoadThread->StopLoading() ? nullptr : m_LoadThread->StepAgent();
  CObList* q = m_Queue.Lock();
  while (!q->IsEmpty()) {
    auto* agent = static_cast<ILoadAgent*>(q->RemoveHead());
    if (agent != running) agent->NotifyDequeued();
  }
  if (running) {
    q->AddTail(running);
    m_DequeueAfterStep = running;
  }
  m_Queue.Unlock();
}

bool CLoadScheduler::HasHighPriorityWaits() {
  CObList* q = m_Queue.Lock();
  bool any = false;
  for (POSITION pos = q->GetHeadPosition(); pos && !any;)
    any = static_cast<ILoadAgent*>(q->GetNext(pos))->IsImageListening();
  m_Queue.Unlock();
  return any;
}

unsigned long CLoadScheduler::RegisterIdleHandler(IdleHandler handler, int value) {
  m_IdleHandlers->AddTail(new HandlerRecord(++m_LastId, handler, value));
  return m_LastId;
}

HandlerRecord* CLoadScheduler::FindHandler(unsigned long id) const {
  for (POSITION pos = m_IdleHandlers->GetHeadPosition(); pos;) {
    auto* r = static_cast<HandlerRecord*>(m_IdleHandlers->GetNext(pos));
    if (r->m_Id == id) return r;
  }
  return nullptr;
}

void CLoadScheduler::UnregisterIdleHandler(unsigned long id) {
  if (HandlerRecord* r = FindHandler(id)) {
    m_IdleHandlers->Take(static_cast<CObject*>(r));
    delete r;
  }
}

void CLoadScheduler::ActivateIdleLoad(unsigned long id, bool active) {
  if (HandlerRecord* r = FindHandler(id)) {
    r->m_Active = active;
    r->m_Spent = false;
  }
  if (active) CApplication::WakeIdle();
}

bool CLoadScheduler::HasWork() {
  if (!m_LoadThread) return false;
  if (!m_LoadThread->Suspended() || m_WakeupWanted || !m_Ready.empty()) return true;
  CObList* q = m_Queue.Lock();
  const bool queued = !q->IsEmpty();
  m_Queue.Unlock();
  if (queued) return true;
  for (POSITION pos = m_IdleHandlers->GetHeadPosition(); pos;) {
    auto* r = static_cast<HandlerRecord*>(m_IdleHandlers->GetNext(pos));
    if (r->m_Active && !r->m_Spent) return true;
  }
  return false;
}
