// A worker thread of the application base that runs one function, given the
// worker itself (to wait, yield or ask the main thread through Synchonize).
#pragma once
#include <functional>
#include <utility>

#include "platform/threads/Thread.h"
#include "viewer/core/AppThread.h"

namespace lt::test {

class AppWorker : public CAppThread {
 public:
  explicit AppWorker(std::function<void(AppWorker&)> fn)
      : CAppThread(false, 0, LThread::EThreadOption(4), nullptr), m_fn(std::move(fn)) {}
  // The run uses m_fn: it is unwound while m_fn still exists.
  ~AppWorker() override {
    if (!IsDone() && LThread::GetCurrentThread() != this) DeleteThread();
  }

 protected:
  void* Run() override {
    m_fn(*this);
    return nullptr;
  }

 private:
  std::function<void(AppWorker&)> m_fn;
};

}  // namespace lt::test
