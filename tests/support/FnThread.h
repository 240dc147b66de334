// A cooperative thread that runs one function, for tests that need a second
// thread beside the main one. Its result (stored through `result` when given)
// is the thread itself; `died` counts the calls of ThreadDied.
#pragma once
#include <functional>
#include <utility>

#include "platform/threads/Thread.h"

namespace lt::test {

class FnThread : public LThread {
 public:
  explicit FnThread(std::function<void()> fn, void** result = nullptr)
      : LThread(false, 0, threadOption_Default, result), m_fn(std::move(fn)) {}
  int died = 0;

 protected:
  void* Run() override {
    m_fn();
    return this;
  }
  void ThreadDied() override { ++died; }

 private:
  std::function<void()> m_fn;
};

}  // namespace lt::test
