// CLoadScheduler: the queue of items waiting to be loaded. At every idle tick
// it hands the first queued item that does not load by itself to the loading
// thread when that thread is idle, or, with nothing to load, runs one active
// idle handler in round-robin order (the prestreamer's read-ahead is one). An item that
// finishes loading by itself between two steps asks for the next hand-over
// at once rather than at the next tick.
#pragma once
#include <glib.h>

#include <functional>
#include <vector>

#include "viewer/core/ThreadObList.h"
#include "viewer/pages/ILoadAgent.h"
#include "viewer/pages/IdlingClient.h"

class CIdlingServer;
class CLoadThread;

// An idle handler: a member function of an object, called with the
// scheduler and a did-something flag it sets when it did some work.
struct IdleHandler {
  CObject* object = nullptr;
  void (CObject::*function)(CObject* scheduler, unsigned char& didSomething) = nullptr;
};

// One registered idle handler.
class HandlerRecord : public CObject {
 public:
  HandlerRecord(unsigned long id, IdleHandler handler, int value)
      : m_Id(id), m_Handler(handler), m_Value(value) {}
  ~HandlerRecord() override = default;

  unsigned long m_Id;
  IdleHandler m_Handler;
  int m_Value;  // kept, not used by the scheduler
  bool m_Active = false;
  // Its last pass did nothing; cleared when it is activated again.
  bool m_Spent = false;
  unsigned char m_Reserved = 0;
};

class CLoadScheduler : public CIdlingClient {
 public:
  // Registers with the server, makes the queue and starts the loading thread.
  explicit CLoadScheduler(CIdlingServer* server);
  // Shuts the loading thread down; deletes the handler records.
  ~CLoadScheduler() override;

  // Queues the agent (once): a listened agent goes before the first queued
  // agent that is not listened, any other at the tail; then NotifyQueued.
  void Enqueue(ILoadAgent* agent);
  // When queued: NotifyDequeued, then out of the queue.
  void Dequeue(ILoadAgent* agent);

  // The idle tick: see the class comment.
  void Wakeup() override;
  // A queued item that was partly loaded finished by itself: from the main
  // loop's next turn the thread is handed that item (the head of the queue
  // when agent is null or no longer queued), unless idle work is preempted
  // or skipped, or the item is not the one served while paused (the tick
  // serves it then). Asked while the thread runs a step, it comes once that
  // step has ended.
  void WakeupSoon(ILoadAgent* agent = nullptr);
  // The loading thread ended a step and is about to suspend.
  void StepEnded();

  // While paused, wake-ups hand no new item to the loading thread.
  void Pause() { m_Paused = true; }
  // Resuming starts the idle ticks again: what waited is handed over.
  void Resume();
  bool IsPaused() const { return m_Paused; }
  // The one agent that is still handed to the loading thread while paused,
  // and kept queued though nobody listens for its image: the page a caller
  // waits for. Null for none.
  void ServeWhilePaused(ILoadAgent* agent) { m_ServedWhilePaused = agent; }

  // Stops the loading thread's item, then empties the queue from the head,
  // telling each item NotifyDequeued.
  void TmpStopLoading();
  // True when a listened item is queued.
  bool HasHighPriorityWaits();
  // True while the idle ticks have something to serve: a queued item, the
  // loading thread in a step, a hand-over asked for, or an active idle
  // handler that has not yet reported a pass with nothing done.
  bool HasWork();

  // Appends an inactive handler; returns its id (from 1).
  unsigned long RegisterIdleHandler(IdleHandler handler, int value);
  void UnregisterIdleHandler(unsigned long id);
  void ActivateIdleLoad(unsigned long id, bool active);

  CLoadThread* getLoadThread() const { return m_LoadThread; }
  // The queue; lock it around every access.
  CThreadObList& getQueue() { return m_Queue; }
  int GetRoundRobinCounter() const { return m_RoundRobin; }

 private:
  HandlerRecord* ChooseOneIdleHandler();
  HandlerRecord* FindHandler(unsigned long id) const;
  static gboolean OnWakeupSoon(gpointer self);
  void PostWakeup();

  CThreadObList m_Queue;
  CLoadThread* m_LoadThread = nullptr;
  ILoadAgent* m_ServedWhilePaused = nullptr;
  // Dequeued once the loading thread's current step ends (TmpStopLoading).
  ILoadAgent* m_DequeueAfterStep = nullptr;
  CObList* m_IdleHandlers;
  unsigned long m_LastId = 0;
  int m_RoundRobin = 0;
  bool m_Paused = false;
  bool m_WakeupWanted = false;
  // Items to hand over before the head, in the order they finished; checked
  // against the queue before use (an item may have left it since).
  std::vector<ILoadAgent*> m_Ready;
  guint m_WakeupSource = 0;
};
