// ILoadAgent: what the load scheduler queues and the loading thread loads, one
// step at a time (a page). ILoadThread: what a load step sees of the thread
// that runs it. ELoadStatus: the result of one load step.
#pragma once
#include <cstdint>

#include "viewer/core/ObList.h"

enum ELoadStatus : std::int32_t {
  eLoadNotLoaded = 0,  // nothing loaded: handed over again at a later wake-up
  eLoadLoaded = 1,     // loaded: end notice, leaves the queue
  eLoadAsync = 2,      // goes on asynchronously: the thread waits for the completion event
  eLoadPartial = 3,    // partly loaded: end notice, stays queued for another step
};

class ILoadThread {
 public:
  // True when other requests wait for the thread, so that a long step stops
  // after its current unit of work and returns eLoadPartial.
  virtual bool AnyRequestWaiting(int) = 0;
  virtual ~ILoadThread() = default;
};

class ILoadAgent : public CObject {
 public:
  ~ILoadAgent() override = default;

  // One load step, on the loading thread.
  virtual ELoadStatus ThreadedLoad(ILoadThread* thread) = 0;
  // Cancels the step in progress.
  virtual void StopLoading() = 0;
  // The loading thread was resumed asynchronously during the step.
  virtual void LoadingInProgress(void*) = 0;
  // True when nobody waits for the item any more.
  virtual bool NoLongerNeedToLoad() = 0;
  // True when a view waits for the item's image: it goes before the others.
  virtual bool IsImageListening() = 0;
  virtual void NotifyQueued() = 0;
  virtual void NotifyDequeued() = 0;
  // The load step ended with an exception.
  virtual void NotifyUnloadable() = 0;
  // A step ended with a status other than eLoadNotLoaded.
  virtual void NotifyLoadEnded(bool ok, ELoadStatus status) = 0;
  // True while a load left partly done goes on by itself and reports its own
  // end (it asks to be handed over again): another step would do nothing,
  // so the items behind it, and the idle work, go first.
  virtual bool LoadsByItself() { return false; }
  // True when a load going on by itself is wanted by nobody at all: no view
  // waits for it and nothing else holds what it loads. It is stopped and
  // dequeued rather than left to run on.
  virtual bool Abandoned() { return false; }
};
